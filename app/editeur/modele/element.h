#pragma once

#include "enumerations.h"
#include "json_montage.h"
#include "style_texte.h"

#include <QSize>
#include <QString>

#include <optional>

// One clip. Times and lengths are seconds; positions are fractions of the canvas. The defaults
// are those of a clip read from an empty map; every creator sets the fields it means.
struct Element {
  QString id;
  TypeElement type = TypeElement::video;
  std::optional<QString> source;  // none for text clips
  QString nom;
  double debut = 0;        // start on the timeline
  double duree = 1;        // length on the timeline
  double entree = 0;       // in-point, in source seconds
  double dureeSource = 0;  // 0: not measured
  double vitesse = 1;
  double volume = 1;
  bool muet = false;
  bool boucle = false;
  double fonduEntree = 0;  // also the entry animation's length
  double fonduSortie = 0;  // also the exit animation's length
  double cx = 0.5;
  double cy = 0.5;
  double echelle = 1;
  double rotation = 0;  // degrees
  double opacite = 1;
  int quartTours = 0;  // 0..3
  bool miroirH = false;
  bool miroirV = false;
  bool audioDetache = false;
  bool sourceAAudio = false;
  int largeurSource = 0;  // 0: not measured
  int hauteurSource = 0;
  double cadenceSource = 0;  // 0: not measured
  std::optional<StyleTexte> texte;
  AnimationCalque animEntree = AnimationCalque::aucune;
  AnimationCalque animSortie = AnimationCalque::aucune;
  TypeTransition transition = TypeTransition::aucune;  // from the previous main-track clip
  double dureeTransition = 0.5;
  std::optional<QString> metadonnees;      // the recording's sidecar
  std::optional<QString> sourceOriginale;  // the untouched recording behind a click-effect render
  bool effetsClic = false;
  bool suivreSouris = false;

  void toJson(EcrivainJson& sortie) const;
  // Throws ErreurLectureProjet when a path is neither a text nor null.
  static Element fromJson(ValeurJson carte);
  // A copy under another id, made through the JSON form.
  Element copie(const QString& nouvelIdentifiant) const;

  // The source's size as shown, after the quarter turns.
  QSize tailleOrientee() const;
  // The clip's length is not bound by its source.
  bool dureeLibre() const;
  // The clip contributes sound.
  bool sonActif() const;

  bool operator==(const Element&) const = default;

 private:
  friend struct Piste;
  void ecrire(EcrivainJson& sortie, const QString& identifiant) const;
  // Reads into this clip, which a track has already allocated.
  void lire(ValeurJson carte);
};

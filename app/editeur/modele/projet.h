#pragma once

#include "element.h"
#include "enumerations.h"
#include "heure_locale.h"
#include "json_montage.h"
#include "piste.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// One editor project: an ordered list of tracks, the first of type `principale` being the main
// track, which every project has.
class Projet {
 public:
  // The values a project is made with; what is left out takes its default.
  struct Valeurs {
    QString nom = QStringLiteral("Sans titre");
    FormatProjet format = FormatProjet::original;
    std::int64_t couleurFond = 0xFF000000;
    std::optional<HeureLocale> creeLe;     // default: now
    std::optional<HeureLocale> modifieLe;  // default: now
    std::optional<std::vector<std::unique_ptr<Piste>>> pistes;
    QStringList medias;
  };

  // Without tracks the project gets one main track "principale"; tracks without a main one get it
  // inserted at the top.
  explicit Projet(QString identifiant);
  Projet(QString identifiant, QString nom);
  Projet(QString identifiant, Valeurs valeurs);
  Projet(Projet&&) = default;
  Projet& operator=(Projet&&) = default;

  QString id;
  QString nom;
  FormatProjet format;
  std::int64_t couleurFond;
  std::vector<std::unique_ptr<Piste>> pistes;
  QStringList medias;  // media files imported into the project's list
  HeureLocale creeLe;
  HeureLocale modifieLe;

  void toJson(EcrivainJson& sortie) const;
  // Throws ErreurLectureProjet on a value that is not an object or on the malformed shapes of the
  // read rules. Clips or tracks that share an id get fresh ones.
  static Projet fromJson(ValeurJson carte);
  // A deep copy through the JSON form, under the same id.
  Projet copie() const;

  // The project's compact JSON text, as stored and as kept by the undo history.
  QByteArray texteJson() const;
  // Throws ErreurLectureProjet on a text that is not JSON or not a project.
  static Projet depuisTexteJson(const QByteArray& texte);

  // The first track of type `principale`. Should it have been removed by hand, one is put back at
  // the top.
  Piste& principale();
  const Piste& principale() const;

  std::vector<Element*> tousLesElements();
  std::vector<const Element*> tousLesElements() const;
  // The largest end over all tracks, from 0.
  double duree() const;
  Piste* piste(const QString& identifiant);
  const Piste* piste(const QString& identifiant) const;
  Element* element(const QString& identifiant);
  const Element* element(const QString& identifiant) const;
  Piste* pisteDe(const QString& identifiantElement);
  const Piste* pisteDe(const QString& identifiantElement) const;

 private:
  void assurerPrincipale();
  void renouvelerDoublons();
};

#pragma once

// Clips and projects built in one expression, for the editor's tests and benchmarks.

#include <app/editeur/modele/edition.h>

#include <QString>

#include <vector>

// What the editor measured of a clip's file when it imported it; a zero is "not measured".
struct MesuresSource {
  double duree = 0;
  int largeur = 0;
  int hauteur = 0;
  double cadence = 0;
  bool son = false;
};

// Gives `clip` its file and what was measured of it.
void fixerSource(Element& clip, const QString& chemin, const MesuresSource& mesures);

// A clip with the fields a case names, every other one as read from an empty map:
//   Element a = FabriqueClip("a").de("/v/a.mp4", {.duree = 3, .son = true}).sur(0, 2);
class FabriqueClip {
 public:
  explicit FabriqueClip(const QString& id, TypeElement type = TypeElement::video);

  FabriqueClip& de(const QString& chemin, const MesuresSource& mesures = {});
  FabriqueClip& nomme(const QString& nom);
  FabriqueClip& sur(double debut, double duree);
  FabriqueClip& depuis(double entree);

  operator Element() const { return _clip; }

 private:
  Element _clip;
};

// `clip` at the end of `piste`, as it stands.
void poser(Piste& piste, Element clip);

// A project whose main track holds `principale` end to end, and whose free tracks hold
// `secondaires`, each at its own start, as the editor places them.
Projet projetAvec(std::vector<Element> principale, std::vector<Element> secondaires = {},
                  const QString& id = QStringLiteral("m"));

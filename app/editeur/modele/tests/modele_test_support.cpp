/*
 * Builds the clips and projects that tests start from. The chained setters fill the one clip held
 * by the factory, which is copied out when converted to an Element, and projetAvec passes finished
 * clips to the model's own insertion functions instead of filling the tracks itself.
 */
#include "modele_test_support.h"

#include <memory>

void fixerSource(Element& clip, const QString& chemin, const MesuresSource& mesures) {
  clip.source = chemin;
  clip.dureeSource = mesures.duree;
  clip.largeurSource = mesures.largeur;
  clip.hauteurSource = mesures.hauteur;
  clip.cadenceSource = mesures.cadence;
  clip.sourceAAudio = mesures.son;
}

FabriqueClip::FabriqueClip(const QString& id, TypeElement type) {
  _clip.id = id;
  _clip.type = type;
}

FabriqueClip& FabriqueClip::de(const QString& chemin, const MesuresSource& mesures) {
  fixerSource(_clip, chemin, mesures);
  return *this;
}

FabriqueClip& FabriqueClip::nomme(const QString& nom) {
  _clip.nom = nom;
  return *this;
}

FabriqueClip& FabriqueClip::sur(double debut, double duree) {
  _clip.debut = debut;
  _clip.duree = duree;
  return *this;
}

FabriqueClip& FabriqueClip::depuis(double entree) {
  _clip.entree = entree;
  return *this;
}

void poser(Piste& piste, Element clip) { piste.elements.push_back(std::make_unique<Element>(std::move(clip))); }

Projet projetAvec(std::vector<Element> principale, std::vector<Element> secondaires, const QString& id) {
  Projet projet(id);
  insererPrincipale(projet, std::move(principale));
  for (Element& clip : secondaires) {
    // Read before the move: the arguments of a call are evaluated in no fixed order, so clip.debut
    // must not be taken beside std::move(clip).
    const double debut = clip.debut;
    ajouterSecondaire(projet, std::move(clip), debut);
  }
  return projet;
}

/*
 * Offers two sliders for the fade lengths at a clip's start and end. Each value passes through
 * `longueur` before it is stored in the selection, and `actualiser` later shows the stored lengths
 * within limits taken from the clip's duration.
 */
#include "section_fondus.h"

#include "controles_reglage.h"
#include <app/editeur/controleur/controleur_montage.h>
#include <app/editeur/modele/formats.h>

#include <QVBoxLayout>

#include <algorithm>

// A 6 s clip allows 3 s and a 20 s clip 5 s; a clip under 0.2 s still gets a range of 0.1 s.
double SectionFondus::borne(double duree) { return std::max(0.1, std::min(5.0, duree / 2)); }

// 0.04 becomes 0, while 0.05 is kept as it is.
double SectionFondus::longueur(double valeur) { return valeur < 0.05 ? 0 : valeur; }

SectionFondus::SectionFondus(ControleurMontage& controleur, const Element& element, const QString& titre,
                             QWidget* parent)
    : QWidget(parent), _c(controleur), _id(element.id) {
  auto* pile = new QVBoxLayout(this);
  pile->setContentsMargins(0, 0, 0, 0);
  auto* groupe = new Groupe(titre, this);
  pile->addWidget(groupe);
  const double max = borne(element.duree);
  _entree = new Curseur(QStringLiteral("Entrée"), 0, max, 0,
                        [this](double v) {
                          _c.reglerSelection([v](Element& e) { e.fonduEntree = longueur(v); },
                                             QStringLiteral("fe-") + _id);
                        },
                        [this] { _c.finReglage(); }, groupe);
  groupe->ajouter(_entree);
  _sortie = new Curseur(QStringLiteral("Sortie"), 0, max, 0,
                        [this](double v) {
                          _c.reglerSelection([v](Element& e) { e.fonduSortie = longueur(v); },
                                             QStringLiteral("fs-") + _id);
                        },
                        [this] { _c.finReglage(); }, groupe);
  groupe->ajouter(_sortie);
  actualiser(element);
}

void SectionFondus::actualiser(const Element& e) {
  const double max = borne(e.duree);
  // The limits follow the clip's present duration and are set before the values, so that a handle
  // is placed on the new scale.
  _entree->borner(0, max);
  _sortie->borner(0, max);
  _entree->afficher(e.fonduEntree, formatSecondes(e.fonduEntree));
  _sortie->afficher(e.fonduSortie, formatSecondes(e.fonduSortie));
}

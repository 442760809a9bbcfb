/*
 * Shows one slider for a clip's length and turns each value it reports into a trim of the clip's
 * end. The edit goes through the controller, and `actualiser` sets the range and the displayed
 * length from the clip.
 */
#include "section_duree.h"

#include "controles_reglage.h"
#include <app/editeur/controleur/controleur_montage.h>
#include <app/editeur/modele/edition.h>
#include <app/editeur/modele/formats.h>

#include <QVBoxLayout>

#include <algorithm>

double SectionDuree::borne(double duree) { return std::max(30.0, duree); }

SectionDuree::SectionDuree(ControleurMontage& controleur, const Element& element, QWidget* parent)
    : QWidget(parent), _c(controleur), _id(element.id) {
  auto* pile = new QVBoxLayout(this);
  pile->setContentsMargins(0, 0, 0, 0);
  auto* groupe = new Groupe(QStringLiteral("Durée"), this);
  pile->addWidget(groupe);
  _curseur = new Curseur(QStringLiteral("Durée"), 0.1, borne(element.duree), 0,
                         [this](double v) {
                           const QString id = _id;
                           // `rognerFin` is given a difference, not a length: 8 on the slider for
                           // a 5 s clip passes 3, and 4 passes -1. The current length is read
                           // inside the edit.
                           _c.regler([v, id](Projet& p, Element& e) { rognerFin(p, id, v - e.duree); },
                                     QStringLiteral("duree-") + id);
                         },
                         [this] { _c.finReglage(); }, groupe);
  groupe->ajouter(_curseur);
  actualiser(element);
}

void SectionDuree::actualiser(const Element& e) {
  _curseur->borner(0.1, borne(e.duree));
  _curseur->afficher(e.duree, formatSecondes(e.duree));
}

/*
 * Edits the transition that joins a clip to the one before it: a list for the type and a slider
 * for the length. Choices go to the controller by clip id, and `actualiser` brings the stored
 * state back into the controls. The slider's upper limit depends on both clips, so it is worked
 * out again at each refresh.
 */
#include "section_transition.h"

#include <app/apparence/controles/hint.h>
#include "controles_reglage.h"
#include <app/editeur/controleur/controleur_montage.h>
#include <app/editeur/modele/edition.h>
#include <app/editeur/modele/formats.h>

#include <QComboBox>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

// Clips of 10 and 3 seconds allow 1.5; clips of 0.15 and 4 would allow 0.075 and get 0.1. That
// floor also keeps the upper bound from falling under the 0.1 lower bound that `std::clamp` is
// given in `actualiser`.
double SectionTransition::borne(double dureePrecedent, double duree) {
  return std::max(0.1, std::min(dureePrecedent, duree) / 2);
}

SectionTransition::SectionTransition(ControleurMontage& controleur, const Element& element, const Element& precedent,
                                     QWidget* parent)
    : QWidget(parent), _c(controleur), _id(element.id) {
  auto* pile = new QVBoxLayout(this);
  pile->setContentsMargins(0, 0, 0, 0);
  auto* groupe = new Groupe(QStringLiteral("Transition avec le clip précédent"), this);
  pile->addWidget(groupe);

  _type = listeDeroulante();
  for (TypeTransition t : {TypeTransition::aucune, TypeTransition::noir, TypeTransition::enchaine,
                           TypeTransition::glissement}) {
    _type->addItem(etiquette(t), int(t));
  }
  // `activated` comes from the user's choice and not from `setCurrentIndex`, so a refresh cannot
  // write back. The clip is looked up again by id because it may have left the project.
  connect(_type, &QComboBox::activated, this, [this](int i) {
    const Element* e = _c.projet().element(_id);
    if (e == nullptr || i < 0) return;
    _c.poserTransitionClip(_id, TypeTransition(_type->itemData(i).toInt()), e->dureeTransition);
  });
  groupe->ajouter(new Ligne(QStringLiteral("Type"), _type, groupe));

  _duree = new Curseur(QStringLiteral("Durée"), 0.1, borne(precedent.duree, element.duree), 0,
                       [this](double v) {
                         const QString id = _id;
                         // The type is read from the element when the change runs, so dragging the
                         // length keeps the type in force at that moment.
                         _c.regler([v, id](Projet& p, Element& e) { poserTransition(p, id, e.transition, v); },
                                   QStringLiteral("tr-") + id);
                       },
                       [this] { _c.finReglage(); }, groupe);
  groupe->ajouter(_duree);
  _chevauchement = new Hint(
      QStringLiteral("Les deux clips se chevauchent pendant la transition : le montage raccourcit d'autant."),
      std::nullopt, groupe);
  groupe->ajouter(_chevauchement);
  actualiser(element, precedent);
}

void SectionTransition::actualiser(const Element& e, const Element& precedent) {
  {
    const QSignalBlocker bloque(_type);
    _type->setCurrentIndex(_type->findData(int(e.transition)));
  }
  const double max = borne(precedent.duree, e.duree);
  // A stored length of 2 between clips of 3 and 10 seconds is shown as 1.5; the clip itself is not
  // changed. The range is set before the value so that the thumb is placed on the new scale.
  const double longueur = std::clamp(e.dureeTransition, 0.1, max);
  _duree->borner(0.1, max);
  _duree->afficher(longueur, formatSecondes(longueur));
  _duree->setVisible(e.transition != TypeTransition::aucune);
  _chevauchement->setVisible(e.transition == TypeTransition::enchaine || e.transition == TypeTransition::glissement);
}

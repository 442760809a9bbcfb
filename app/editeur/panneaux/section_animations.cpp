/*
 * Builds a panel with an entry and an exit animation, each a list with a length slider below it,
 * for one clip. A choice or a slider move goes to the controller as an edit of the selection, and
 * `actualiser` brings the clip's values back into the controls. The constructor ends with
 * `actualiser`, so the first display and later ones follow the same path. The list items carry the
 * enum value as data, which both directions use instead of the row number.
 */
#include "section_animations.h"

#include "controles_reglage.h"
#include <app/editeur/controleur/controleur_montage.h>
#include <app/editeur/modele/formats.h>

#include <QComboBox>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

// A 4 s clip gives 2 and a 10 s clip gives 3. The outer maximum keeps the result at 0.1 or more,
// which `actualiser` needs: `std::clamp` is undefined when its upper limit is below its lower one.
double SectionAnimations::borne(double duree) { return std::max(0.1, std::min(3.0, duree / 2)); }

std::vector<AnimationCalque> SectionAnimations::permises(TypeElement type) {
  using A = AnimationCalque;
  std::vector<A> liste = {A::aucune,        A::fondu,     A::glisserHaut, A::glisserBas, A::glisserGauche,
                          A::glisserDroite, A::zoomAvant, A::zoomArriere, A::rebond,     A::machine};
  const auto retirer = [&liste](std::initializer_list<A> retirees) {
    std::erase_if(liste, [&](A a) { return std::find(retirees.begin(), retirees.end(), a) != retirees.end(); });
  };
  // A video keeps six of the ten entries: none, the fade and the four slides.
  if (type == TypeElement::video) retirer({A::zoomAvant, A::zoomArriere, A::rebond, A::machine});
  if (type == TypeElement::image) retirer({A::machine});
  return liste;
}

SectionAnimations::SectionAnimations(ControleurMontage& controleur, const Element& element, QWidget* parent)
    : QWidget(parent), _c(controleur), _id(element.id) {
  auto* pile = new QVBoxLayout(this);
  pile->setContentsMargins(0, 0, 0, 0);
  auto* groupe = new Groupe(QStringLiteral("Animation"), this);
  pile->addWidget(groupe);
  _entree = _liste(true);
  for (AnimationCalque a : permises(element.type)) {
    _entree->addItem(etiquette(a), int(a));
  }
  groupe->ajouter(new Ligne(QStringLiteral("Entrée"), _entree, groupe));
  _dureeEntree = _curseur(true);
  groupe->ajouter(_dureeEntree);
  _sortie = _liste(false);
  for (AnimationCalque a : permises(element.type)) {
    _sortie->addItem(etiquette(a), int(a));
  }
  groupe->ajouter(new Ligne(QStringLiteral("Sortie"), _sortie, groupe));
  _dureeSortie = _curseur(false);
  groupe->ajouter(_dureeSortie);
  actualiser(element);
}

QComboBox* SectionAnimations::_liste(bool entree) {
  auto* liste = listeDeroulante();
  connect(liste, &QComboBox::activated, this, [this, liste, entree](int i) {
    if (i < 0) return;
    const auto choix = AnimationCalque(liste->itemData(i).toInt());
    _c.reglerSelection([choix, entree](Element& e) {
      (entree ? e.animEntree : e.animSortie) = choix;
      // The length sits in the clip's fade fields, the ones the sliders write. A length already
      // above 0 survives a change of animation; otherwise a 0.6 s clip gets 0.3 s and a 4 s clip
      // 0.5 s.
      double& longueur = entree ? e.fonduEntree : e.fonduSortie;
      // A first animation gets a length to be seen at all.
      if (choix != AnimationCalque::aucune && !(longueur > 0)) longueur = std::min(0.5, e.duree / 2);
    });
  });
  return liste;
}

Curseur* SectionAnimations::_curseur(bool entree) {
  return new Curseur(
      QStringLiteral("Durée"), 0.1, 3, 0,
      [this, entree](double v) {
        _c.reglerSelection([v, entree](Element& e) { (entree ? e.fonduEntree : e.fonduSortie) = v; },
                           (entree ? QStringLiteral("ae-") : QStringLiteral("as-")) + _id);
      },
      [this] { _c.finReglage(); });
}

void SectionAnimations::actualiser(const Element& e) {
  const double max = borne(e.duree);
  const auto montrer = [max](QComboBox* liste, Curseur* curseur, AnimationCalque a, double longueur) {
    {
      const QSignalBlocker bloque(liste);
      const int i = liste->findData(int(a));
      // The row of "none" stands in when this kind of clip does not offer the stored animation,
      // such as a bounce on a video. The clip itself is not changed.
      liste->setCurrentIndex(i >= 0 ? i : liste->findData(int(AnimationCalque::aucune)));
    }
    curseur->borner(0.1, max);
    // The handle is held within the range while the text gives the stored length: with 1.5 s
    // stored in a 2 s clip, the handle stands at 1 and the text is made from 1.5.
    curseur->afficher(std::clamp(longueur, 0.1, max), formatSecondes(longueur));
    // The stored value decides, also when the list cannot show it.
    curseur->setVisible(a != AnimationCalque::aucune);
  };
  montrer(_entree, _dureeEntree, e.animEntree, e.fonduEntree);
  montrer(_sortie, _dureeSortie, e.animSortie, e.fonduSortie);
}

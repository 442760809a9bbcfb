/*
 * Shows two switches for a recorded clip, or a hint in their place when the clip has no metadata.
 * Flipping one asks the controller for both effects together, and the controller's progress value
 * then drives the bar, the text and the waiting look of the switch. `actualiser` brings in the
 * clip's values and `_montrerProgression` the progress; each may come first, so the wait is worked
 * out again in both cases.
 */
#include "section_effets_clic.h"

#include "commande_detachee.h"
#include <app/apparence/controles/hint.h>
#include "controles_reglage.h"
#include <app/editeur/controleur/controleur_montage.h>

#include <QVBoxLayout>

SectionEffetsClic::SectionEffetsClic(ControleurMontage& controleur, const Element& element, QWidget* parent)
    : QWidget(parent), _c(controleur), _id(element.id) {
  auto* pile = new QVBoxLayout(this);
  pile->setContentsMargins(0, 0, 0, 0);
  _groupe = new Groupe(QStringLiteral("Effets de clic"), this);
  pile->addWidget(_groupe);

  _indisponible = new Hint(QStringLiteral("Disponible pour les vidéos enregistrées avec Orvane (le fichier des clics "
                                          "accompagne la prise)."),
                           std::nullopt, _groupe);
  _groupe->ajouter(_indisponible);

  _anneaux = new Interrupteur(element.effetsClic, [this](bool v) { _basculer(v, std::nullopt); });
  _ligneAnneaux = new Ligne(QStringLiteral("Anneaux aux clics"), _anneaux, _groupe);
  _groupe->ajouter(_ligneAnneaux);
  _suivre = new Interrupteur(element.suivreSouris, [this](bool v) { _basculer(std::nullopt, v); });
  _ligneSuivre = new Ligne(QStringLiteral("Suivre la souris (zoom)"), _suivre, _groupe);
  _groupe->ajouter(_ligneSuivre);

  _copie = new Hint(
      QStringLiteral("Le moteur d'Orvane prépare une copie du clip ; la vidéo d'origine n'est jamais modifiée."),
      std::nullopt, _groupe);
  _groupe->ajouter(_copie);

  _progression = new QWidget(_groupe);
  auto* pileProgression = new QVBoxLayout(_progression);
  pileProgression->setContentsMargins(0, 6, 0, 0);
  pileProgression->setSpacing(4);
  _barre = new BarreProgression(_progression);
  pileProgression->addWidget(_barre);
  _preparation = new Hint(QString(), std::nullopt, _progression);
  pileProgression->addWidget(_preparation);
  _groupe->ajouter(_progression);

  // Progress belongs to the controller, so this section also shows a preparation it did not start,
  // without a waiting switch.
  connect(&_c.progressionEffets, &SignalObservable::change, this, &SectionEffetsClic::_montrerProgression);
  actualiser(element);
}

void SectionEffetsClic::_basculer(std::optional<bool> anneaux, std::optional<bool> suivre) {
  // One preparation at a time: a switch flipped meanwhile is not taken.
  if (_c.progressionEffets.valeur()) return;
  const Element* e = _c.projet().element(_id);
  if (e == nullptr) return;
  // The switch flipped shows its wait while the copy is prepared.
  _demande = anneaux ? _anneaux : _suivre;
  // Exactly one of the two arguments is set by the switches' callbacks, so the fallback to false
  // only satisfies the type.
  _voulu = anneaux ? *anneaux : suivre.value_or(false);
  // The effect that was not flipped keeps the clip's value: turning the rings on for a clip that
  // does not follow the mouse asks for true and false.
  detacher(_c.appliquerEffetsClic(anneaux.value_or(e->effetsClic), suivre.value_or(e->suivreSouris)),
           "click effects");
  // Without a progress value at this point no preparation is under way, so no switch may be left
  // marked as waiting.
  if (!_c.progressionEffets.valeur()) _demande = nullptr;
}

void SectionEffetsClic::actualiser(const Element& e) {
  _enregistrement = e.metadonnees.has_value();
  _indisponible->setVisible(!_enregistrement);
  _ligneAnneaux->setVisible(_enregistrement);
  _ligneSuivre->setVisible(_enregistrement);
  _anneaux->fixer(e.effetsClic);
  _suivre->fixer(e.suivreSouris);
  // This comes last because it reads `_enregistrement` and the switch values set above.
  _montrerProgression();
}

void SectionEffetsClic::_montrerProgression() {
  // With the rings asked on, their switch waits while it still shows off. Once `actualiser` turns
  // it on the wait ends, even if the bar is still shown.
  const std::optional<double> fraction = _c.progressionEffets.valeur();
  if (!fraction) _demande = nullptr;
  // Until the clip has the value asked for: the copy may be in before the preparation is over.
  for (Interrupteur* i : {_anneaux, _suivre}) i->fixerEnAttente(_demande == i && i->valeur() != _voulu);
  _copie->setVisible(_enregistrement && !fraction);
  _progression->setVisible(_enregistrement && fraction.has_value());
  if (!fraction) return;
  _barre->fixer(*fraction);
  _preparation->setText(QStringLiteral("Préparation des effets : ") + pourcentEntier(*fraction));
}

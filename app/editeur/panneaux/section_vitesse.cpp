/*
 * Sets a clip's playing speed from two controls that meet in `_changer`: chips for fixed factors
 * and a slider for values between them. A chip sends its change without a merge key, while the
 * slider sends one built on the clip's id and ends the drag with `finReglage`. `actualiser` then
 * shows the resulting speed in both controls and the resulting length in the hint.
 */
#include "section_vitesse.h"

#include <app/apparence/controles/chip_choice.h>
#include <app/apparence/controles/hint.h>
#include "controles_reglage.h"
#include <app/editeur/controleur/controleur_montage.h>
#include <app/editeur/modele/edition.h>
#include <app/editeur/modele/formats.h>

#include <QVBoxLayout>

#include <cmath>

int SectionVitesse::indiceDe(double vitesse) {
  for (std::size_t i = 0; i < kFacteurs.size(); ++i) {
    // The tolerance absorbs rounding: 0.7504 still selects the 0.75 chip, whereas 1.1 selects
    // none. Factors lie at least 0.25 apart, so two can never match.
    if (std::abs(vitesse - kFacteurs[i]) < 0.001) return int(i);
  }
  return -1;
}

SectionVitesse::SectionVitesse(ControleurMontage& controleur, const Element& element, QWidget* parent)
    : QWidget(parent), _c(controleur), _id(element.id) {
  auto* pile = new QVBoxLayout(this);
  pile->setContentsMargins(0, 0, 0, 0);
  auto* groupe = new Groupe(QStringLiteral("Vitesse"), this);
  pile->addWidget(groupe);

  QList<ChipItem> items;
  // A chip carries its index, not its factor; the callback turns that index back into an entry of
  // `kFacteurs`.
  for (std::size_t i = 0; i < kFacteurs.size(); ++i) items.append({int(i), formatVitesse(kFacteurs[i]), QString()});
  // Every tap sets its factor, the selected one too: it brings a fine speed back to the factor.
  _puces = new ChipChoice(indiceDe(element.vitesse), items,
                          [this](const QVariant& v) { _changer(kFacteurs[std::size_t(v.toInt())], std::nullopt); },
                          groupe);
  groupe->ajouter(_puces);

  _precis = new Curseur(QStringLiteral("Précis"), 0.25, 4, 75,
                        [this](double v) { _changer(v, QStringLiteral("vitesse-") + _id); },
                        [this] { _c.finReglage(); }, groupe);
  groupe->ajouter(_precis);

  _indice = new Hint(QString(), std::nullopt, groupe);
  groupe->ajouter(_indice);
  actualiser(element);
}

void SectionVitesse::_changer(double vitesse, std::optional<QString> fusion) {
  _c.regler(
      [vitesse](Projet& p, Element& e) {
        // The speed changes first because the placing below must see the clip's new length.
        changerVitesse(e, vitesse);
        // Off the main track a longer clip may now overlap its neighbour: it is placed again.
        const Piste* piste = p.pisteDe(e.id);
        if (piste != nullptr && piste != &p.principale()) {
          // Both ids are copied so that `placer` does not work from strings held inside the
          // element and track of the project it is changing.
          const QString id = e.id;
          const QString pisteId = piste->id;
          placer(p, id, pisteId);
        }
      },
      std::move(fusion));
}

void SectionVitesse::actualiser(const Element& e) {
  _puces->setSelected(indiceDe(e.vitesse));
  _precis->afficher(e.vitesse, formatVitesse(e.vitesse));
  // `duree` is shown as stored: it already takes the speed into account and must not be divided by
  // it again.
  _indice->setText(QStringLiteral("Durée : ") + formatTemps(e.duree) +
                   QStringLiteral(". Le son garde sa hauteur (pas de voix accélérée)."));
}

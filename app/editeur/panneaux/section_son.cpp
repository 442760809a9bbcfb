/*
 * Builds the sound controls of one clip a single time, then fills and hides them from whatever
 * element `actualiser` is given. Changes leave through the controller: volume and mute as
 * functions run by `reglerSelection`, the loop through `regler` because it also needs the project,
 * the detaching as a plain command. The constructor ends by calling `actualiser`, so a new section
 * and a refreshed one obey the same visibility rules.
 */
#include "section_son.h"

#include <app/apparence/controles/hint.h>
#include "controles_reglage.h"
#include <app/editeur/controleur/controleur_montage.h>
#include <app/editeur/modele/edition.h>
#include <app/apparence/icones.h>

#include <QVBoxLayout>

#include <cmath>

SectionSon::SectionSon(ControleurMontage& controleur, const Element& element, QWidget* parent)
    : QWidget(parent), _c(controleur), _id(element.id) {
  auto* pile = new QVBoxLayout(this);
  pile->setContentsMargins(0, 0, 0, 0);
  _groupe = new Groupe(element.type == TypeElement::video ? QStringLiteral("Son d'origine") : QStringLiteral("Volume"),
                       this);
  pile->addWidget(_groupe);

  _sansSon = new Hint(QStringLiteral("Cette vidéo n'a pas de piste son."), std::nullopt, _groupe);
  _groupe->ajouter(_sansSon);
  _detache = new Hint(QStringLiteral("Le son de ce clip a été détaché : réglez-le sur sa piste audio."), std::nullopt,
                      _groupe);
  _groupe->ajouter(_detache);

  const QString id = _id;
  // The key joins the setting to the clip's id, so it stays the same for the whole drag and
  // differs from one clip to another. `finReglage` marks the end of that drag.
  _volume = new Curseur(QStringLiteral("Volume"), 0, 2, 40,
                        [this, id](double v) {
                          _c.reglerSelection([v](Element& e) { e.volume = v; }, QStringLiteral("volume-") + id);
                        },
                        [this] { _c.finReglage(); }, _groupe);
  _groupe->ajouter(_volume);

  _muet = new Interrupteur(element.muet, [this](bool v) { _c.reglerSelection([v](Element& e) { e.muet = v; }); });
  _ligneMuet = new Ligne(QStringLiteral("Muet"), _muet, _groupe);
  _groupe->ajouter(_ligneMuet);

  _boucle = new Interrupteur(element.boucle, [this, id](bool v) {
    _c.regler([v, id](Projet& p, Element& e) {
      e.boucle = v;
      if (v) return;
      // With a `dureeSource` of 5, an `entree` of 5 or 7 has nothing left to play and returns to
      // 0, while 4.9 stays. This comes before `rognerFin`, so the trim works from the corrected
      // start.
      if (e.entree >= e.dureeSource) e.entree = 0;
      // A clip longer than its source without the loop is brought back to the source's end.
      rognerFin(p, id, 0);
    });
  });
  _ligneBoucle = new Ligne(QStringLiteral("En boucle"), _boucle, _groupe);
  _groupe->ajouter(_ligneBoucle);

  _amplification = new Hint(
      QStringLiteral("Au-delà de 100 %, l'aperçu reste à 100 % ; le fichier exporté, lui, est amplifié."), std::nullopt,
      _groupe);
  _groupe->ajouter(_amplification);

  _espace = new QWidget(_groupe);
  _espace->setFixedHeight(6);
  _groupe->ajouter(_espace);
  _detacher = new BoutonAction(Icones::code(u"call_split"), QStringLiteral("Détacher l'audio"),
                               [this] { _c.detacherAudioSelection(); }, false, _groupe);
  _groupe->ajouter(_detacher);

  actualiser(element);
}

void SectionSon::actualiser(const Element& e) {
  const bool video = e.type == TypeElement::video;
  // The three states exclude one another and are decided in order: a video without a sound track
  // shows that hint even if `audioDetache` is set. An audio clip never counts as soundless here.
  const bool sansSon = video && !e.sourceAAudio;
  const bool detache = !sansSon && e.audioDetache;
  const bool reglages = !sansSon && !detache;
  _sansSon->setVisible(sansSon);
  _detache->setVisible(detache);
  _volume->setVisible(reglages);
  _ligneMuet->setVisible(reglages);
  // Looping needs a known source length, and a video never offers it.
  _ligneBoucle->setVisible(reglages && e.type == TypeElement::audio && e.dureeSource > 0);
  _amplification->setVisible(reglages && e.volume > 1);
  _espace->setVisible(reglages && video);
  _detacher->setVisible(reglages && video);
  // Values are set on hidden controls too, so they are already right when a later call shows them.
  _volume->afficher(e.volume, pourcentEntier(e.volume));
  _muet->fixer(e.muet);
  _boucle->fixer(e.boucle);
}

/*
 * Lays out the timeline's row of tools and keeps it in step with the controller. Clicks go out
 * through actions to the controller or to EtatTimeline; news comes back through three refreshers,
 * for the button states, the time text and the zoom slider. A project change refreshes the states
 * and the time, a playhead move the time alone, a zoom change the slider alone. The refreshers
 * find buttons by object name, so the names given at construction are keys.
 */
#include "barre_timeline.h"

#include <app/apparence/controles/menu_orvane.h>

#include <app/editeur/modele/formats.h>
#include <app/apparence/icones.h>
#include <app/apparence/polices.h>
#include <app/apparence/theme_orvane.h>
#include <app/apparence/controles/themed_text.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSlider>
#include <QSpacerItem>

#include <algorithm>
#include <cmath>

using namespace timeline;

BarreTimeline::BarreTimeline(EtatTimeline& etat, QWidget* parent) : QWidget(parent), _etat(etat) {
  setFixedHeight(int(kHauteurBarre));
  // A narrow timeline cuts its toolbar rather than widening the editor.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  ControleurMontage& c = etat.c();
  auto* rangee = new QHBoxLayout(this);
  // Down to the editor's smallest width every item keeps its whole size.
  rangee->setContentsMargins(6, 4, 6, 4);
  rangee->setSpacing(2);
  // The name passed here is what bouton() searches for. _majEtats uses the result without a null
  // check, so renaming a button means renaming it there too.
  auto ajouter = [&](const char* nom, const char* icone, const QString& texte, BoutonOutil::Action action) {
    auto* b = new BoutonOutil(QString::fromLatin1(icone), texte, std::move(action), false, this);
    b->setObjectName(QString::fromLatin1(nom));
    rangee->addWidget(b);
    return b;
  };
  // The editing buttons start with an empty action and get their real one from _majEtats, called
  // at the end of the constructor.
  ajouter("annuler", "undo", QStringLiteral("Annuler (Ctrl+Z)"), {});
  ajouter("retablir", "redo", QStringLiteral("Rétablir (Ctrl+Y)"), {});
  rangee->addWidget(new SeparateurOutils(this));
  ajouter("diviser", "content_cut", QStringLiteral("Diviser à la tête de lecture (S ou Ctrl+B)"), {});
  ajouter("supprimer", "delete", QStringLiteral("Supprimer (Suppr)"), {});
  ajouter("dupliquer", "content_copy", QStringLiteral("Dupliquer (Ctrl+D)"), {});
  ajouter("detacher", "call_split", QStringLiteral("Détacher l'audio"), {});
  rangee->addWidget(new SeparateurOutils(this));

  auto* piste = new BoutonLegende(QStringLiteral("add"), QStringLiteral("Piste"), this);
  piste->setObjectName(QStringLiteral("ajouterPiste"));
  piste->setToolTip(QStringLiteral("Ajouter une piste"));
  connect(piste, &QAbstractButton::clicked, this, [this] { _menuAjout(); });
  rangee->addWidget(piste);
  ajouter("aimantation", "link", QString(), [&c] { c.basculerAimantation(); });
  rangee->addStretch(1);

  _temps = new ThemedText(QString(), Polices::texte(12, QFont::DemiBold),
                          [] { return PaletteOrvane::courante().texte; }, this);
  _temps->setObjectName(QStringLiteral("temps"));
  rangee->addWidget(_temps);
  _ecartTemps = new QSpacerItem(0, 0);
  rangee->addSpacerItem(_ecartTemps);
  // 1 / 1.4 is the inverse of the zoom-in factor, so away from the limits one click each way comes
  // back to the same zoom.
  ajouter("dezoomer", "zoom_out", QStringLiteral("Dézoomer (Ctrl+molette)"), [this] { _etat.zoomer(1 / 1.4); });
  _curseur = new QSlider(Qt::Horizontal, this);
  _curseur->setObjectName(QStringLiteral("curseurZoom"));
  _curseur->setFixedWidth(110);
  _curseur->setRange(positionCurseur(kZoomMin), positionCurseur(kZoomMax));
  // valueChanged fires for setValue as well as for the user's drag, hence the flag test. zoomer
  // takes a factor, not a target: from zoom 100, position 5298 means about 200, so the factor is
  // about 2.
  connect(_curseur, &QSlider::valueChanged, this, [this](int position) {
    if (_curseurEnCours) return;
    _etat.zoomer(zoomCurseur(position) / _etat.zoom());
  });
  rangee->addWidget(_curseur);
  ajouter("zoomer", "zoom_in", QStringLiteral("Zoomer (Ctrl+molette)"), [this] { _etat.zoomer(1.4); });
  ajouter("ajuster", "fit_screen", QStringLiteral("Ajuster à l'écran"), [this] { _etat.ajuster(); });

  connect(&c, &ControleurMontage::change, this, [this] {
    _majEtats();
    _majTemps();
  });
  connect(&c.tete, &SignalObservable::change, this, [this] { _majTemps(); });
  connect(&c.pixelsParSeconde, &SignalObservable::change, this, [this] { _majCurseur(); });
  _majEtats();
  _majTemps();
  _majCurseur();
}

// The logarithm gives equal slider steps equal zoom ratios. Clamping first keeps zero and negative
// zooms away from the logarithm. Zoom 100 gives ln 100 = 4.60517, so position 4605.
int BarreTimeline::positionCurseur(double zoom) {
  return int(std::lround(std::log(std::clamp(zoom, kZoomMin, kZoomMax)) * 1000));
}

// Inverse of positionCurseur up to its rounding: 4605 gives back about 99.98, not 100.
double BarreTimeline::zoomCurseur(int position) { return std::exp(position / 1000.0); }

// Matches type and name together, so the add-track button, a BoutonLegende, is not found here and
// gives null.
BoutonOutil* BarreTimeline::bouton(const QString& nom) const { return findChild<BoutonOutil*>(nom); }

void BarreTimeline::_majEtats() {
  ControleurMontage& c = _etat.c();
  // A false condition yields an empty action, which is what greys a BoutonOutil. A null selection
  // counts as false.
  auto action = [](bool quand, BoutonOutil::Action faire) { return quand ? faire : BoutonOutil::Action{}; };
  const Element* choisi = c.elementSelectionne();
  bouton("annuler")->fixerAction(action(c.historique().peutAnnuler(), [&c] { c.annuler(); }));
  bouton("retablir")->fixerAction(action(c.historique().peutRetablir(), [&c] { c.retablir(); }));
  bouton("diviser")->fixerAction(action(c.projet().duree() > 0, [&c] { c.diviser(); }));
  bouton("supprimer")->fixerAction(action(choisi, [&c] { c.supprimerSelection(); }));
  bouton("dupliquer")->fixerAction(action(choisi, [&c] { c.dupliquerSelection(); }));
  // The null test comes first, as the later terms read the clip.
  const bool detachable = choisi && choisi->type == TypeElement::video && choisi->sourceAAudio && !choisi->audioDetache;
  bouton("detacher")->fixerAction(action(detachable, [&c] { c.detacherAudioSelection(); }));
  BoutonOutil* aimant = bouton("aimantation");
  aimant->fixerActif(c.aimantation());
  aimant->setToolTip(c.aimantation() ? QStringLiteral("Aimantation activée") : QStringLiteral("Aimantation désactivée"));
}

void BarreTimeline::_majTemps() {
  _temps->setText(formatTemps(_etat.c().tete.valeur()) + QStringLiteral(" / ") + formatTemps(_etat.c().projet().duree()));
}

// setValue emits valueChanged before it returns. Without the flag, the rounded position would be
// sent back as a new zoom and shift the value it came from.
void BarreTimeline::_majCurseur() {
  _curseurEnCours = true;
  _curseur->setValue(positionCurseur(_etat.zoom()));
  _curseurEnCours = false;
}

void BarreTimeline::_menuAjout() {
  MenuOrvane menu(this);
  const GenrePiste genres[] = {GenrePiste::principale, GenrePiste::incrustation, GenrePiste::image, GenrePiste::texte,
                               GenrePiste::audio};
  std::vector<std::pair<QAction*, GenrePiste>> actions;
  for (GenrePiste genre : genres) actions.emplace_back(menu.ajouter(texteGenre(genre), iconeGenre(genre)), genre);
  auto* source = findChild<BoutonLegende*>(QStringLiteral("ajouterPiste"));
  // Opens the menu at the button's bottom left corner. The result is compared with the actions
  // collected above, so a menu closed without a choice adds nothing.
  QAction* choisie = menu.exec(source->mapToGlobal(QPoint(0, source->height())));
  for (const auto& [action, genre] : actions)
    if (action == choisie && _etat.onAjouterPiste) _etat.onAjouterPiste(genre);
}

void BarreTimeline::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  const bool temps = width() >= kLargeurTemps;
  _temps->setVisible(temps);
  // The gap that sets the time apart goes with it.
  _ecartTemps->changeSize(temps ? 8 : 0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
  // Changing a spacer's size does not notify its layout, which would keep the old gap until
  // invalidated.
  layout()->invalidate();
  // Hides the slider alone; the zoom buttons around it are left as they are.
  _curseur->setVisible(width() >= kLargeurCurseur);
}

void BarreTimeline::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), CouleursTimeline::courantes().fondRegle);
}

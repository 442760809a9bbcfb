/*
 * Lays the montage timeline out as one column: a slot for contextual tools, the toolbar, the track
 * body and a horizontal scroll bar, with thin rules between the first three. The toolbar, the body
 * and the scroll bar share the one EtatTimeline built here on the caller's controller, so they
 * work on the same view state. The body is the only row with a stretch factor and so takes the
 * spare height.
 */
#include "timeline_montage.h"

#include "barre_timeline.h"
#include "corps_timeline.h"
#include "menu_timeline.h"
#include <app/apparence/theme_orvane.h>

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

QFrame* trait(QWidget* parent) {
  auto* ligne = new QFrame(parent);
  ligne->setFixedHeight(1);
  ligne->setStyleSheet(QStringLiteral("background: %1;").arg(PaletteOrvane::courante().separateur.name(QColor::HexArgb)));
  return ligne;
}

}  // namespace

TimelineMontage::TimelineMontage(ControleurMontage& controleur, MediasTimeline medias, QWidget* parent)
    : QWidget(parent), _medias(std::move(medias)), _etat(std::make_unique<EtatTimeline>(controleur)) {
  setObjectName(QStringLiteral("timelineMontage"));
  _etat->choisirDansMenu = montrerMenu;
  auto* colonne = new QVBoxLayout(this);
  colonne->setContentsMargins(0, 0, 0, 0);
  colonne->setSpacing(0);
  _outils = new QWidget(this);
  _outils->setObjectName(QStringLiteral("outilsContextuels"));
  auto* outils = new QVBoxLayout(_outils);
  outils->setContentsMargins(0, 0, 0, 0);
  colonne->addWidget(_outils);
  colonne->addWidget(trait(this));
  _barre = new BarreTimeline(*_etat, this);
  colonne->addWidget(_barre);
  colonne->addWidget(trait(this));
  _corps = new CorpsTimeline(*_etat, _medias, this);
  colonne->addWidget(_corps, 1);
  auto* bas = new QHBoxLayout;
  // The margin is as wide as the track headers, so the scroll bar starts where the tracks do.
  bas->setContentsMargins(int(timeline::kLargeurEntetes), 0, 0, 0);
  _defilement = new BarreDefilement(*_etat, Qt::Horizontal, this);
  bas->addWidget(_defilement);
  colonne->addLayout(bas);
  // The scroll bar repaints when the view state, the montage or the scale changes; qOverload<>()
  // picks the update() that takes no arguments.
  connect(_etat.get(), &EtatTimeline::aChange, _defilement, qOverload<>(&QWidget::update));
  connect(&controleur, &ControleurMontage::change, _defilement, qOverload<>(&QWidget::update));
  connect(&controleur.pixelsParSeconde, &SignalObservable::change, _defilement, qOverload<>(&QWidget::update));
}

TimelineMontage::~TimelineMontage() = default;

void TimelineMontage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), CouleursTimeline::courantes().fond);
}

/*
 * Shows a guided tour over a window, one card per step, and remembers in the settings that it was
 * seen. CoucheDecouverte lays a veil and a card over its area; montrerEtape fills the card, then
 * _placer finds the step's target, cuts the hole in the veil around it and moves the card with
 * placerCarte. The buttons only call onSuivant and onFin, so moving to the next step and closing
 * the tour are the owner's work. MemoireDecouverte stands apart and is not called by the overlay.
 */
#include "decouverte.h"
#include <app/apparence/controles/themed_text.h>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>
#include <algorithm>

#include "commun_montage.h"
#include <app/apparence/icones.h>
#include <app/apparence/polices.h>

namespace {

constexpr double kTailleTexte = 12.5;
constexpr double kInterligne = 1.4;  // of the text's size

}  // namespace

MemoireDecouverte::MemoireDecouverte(Preferences preferences) : _preferences(std::move(preferences)) {
  // Without a factory, the store is the application's default QSettings, opened anew at each call.
  if (!_preferences) _preferences = [] { return std::make_unique<QSettings>(); };
}

QCoro::Task<bool> MemoireDecouverte::dejaVue() const {
  try {
    std::unique_ptr<QSettings> reglages = _preferences();
    // A missing store or one in error answers seen; a readable one that lacks the key answers not
    // seen.
    if (!reglages || reglages->status() != QSettings::NoError) co_return true;
    if (!reglages->contains(kCle)) co_return false;
    const QVariant valeur = reglages->value(kCle);
    // The INI store gives back the text it wrote: only a boolean's own texts are booleans.
    if (valeur.typeId() == QMetaType::Bool) co_return valeur.toBool();
    const QString texte = valeur.toString();
    if (texte == QLatin1String("true")) co_return true;
    if (texte == QLatin1String("false")) co_return false;
    // A value of another kind still shows that the key was written, so the tour counts as seen.
    co_return true;
  } catch (...) {
    co_return true;
  }
}

QCoro::Task<> MemoireDecouverte::marquerVue() const {
  try {
    std::unique_ptr<QSettings> reglages = _preferences();
    if (!reglages) co_return;
    reglages->setValue(kCle, true);
    reglages->sync();
  } catch (...) {
    // The tour shows again next time: nothing else is lost.
  }
}

QPointF placerCarte(double largeur, double hauteur, const std::optional<QRectF>& cible) {
  // The card is 320 wide and taken as 160 high: 1000 × 800 without a target gives (340, 320).
  if (!cible) return {largeur / 2 - 160, hauteur / 2 - 80};
  // 332 is the card's 320 plus the margin of 12. The max keeps the bounds in order for std::clamp
  // when the overlay is narrow: 300 wide gives 12, not -32.
  const double maximum = std::max(12.0, largeur - 332);
  const double gauche = std::clamp(cible->center().x() - 160, 12.0, maximum);
  double haut = cible->bottom() + 12;
  // In a height of 800, a target from 660 to 700 would put the card at 712; 712 + 150 passes 800,
  // so it goes above, at 660 - 162 = 498.
  if (hauteur <= haut + 150) haut = std::max(12.0, cible->top() - 162);
  return {gauche, haut};
}

VoileDecouverte::VoileDecouverte(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("voile")); }

void VoileDecouverte::fixerTrou(std::optional<QRectF> trou) {
  if (trou == _trou) return;
  _trou = trou;
  update();
}

void VoileDecouverte::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath voile;
  // With the odd-even rule, the area inside both the rectangle and the hole is crossed twice and
  // stays unpainted.
  voile.setFillRule(Qt::OddEvenFill);
  voile.addRect(QRectF(rect()));
  QPainterPath trou;
  if (_trou) {
    trou.addRoundedRect(_trou->adjusted(-6, -6, 6, 6), 10, 10);
    voile.addPath(trou);
  }
  p.fillPath(voile, QColor(0, 0, 0, 0xA6));
  if (_trou) {
    p.setPen(QPen(CouleursMontage::accent(), 2));
    p.drawPath(trou);
  }
}

// Taps on the veil do nothing: the screen under the tour is not used meanwhile.
void VoileDecouverte::mousePressEvent(QMouseEvent* event) { event->accept(); }
void VoileDecouverte::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

CoucheDecouverte::CoucheDecouverte(std::vector<EtapeDecouverte> etapes, std::function<void()> onSuivant,
                                   std::function<void()> onFin, QWidget* parent)
    : QWidget(parent), _etapes(std::move(etapes)), _onSuivant(std::move(onSuivant)), _onFin(std::move(onFin)) {
  setObjectName(QStringLiteral("coucheDecouverte"));
  _voile = new VoileDecouverte(this);
  _carte = new QWidget(this);
  _carte->setObjectName(QStringLiteral("carteDecouverte"));
  _carte->setFixedWidth(320);
  _carte->setAttribute(Qt::WA_StyledBackground);
  auto* colonne = new QVBoxLayout(_carte);
  colonne->setContentsMargins(18, 16, 18, 14);
  colonne->setSpacing(6);
  _compteur = new QLabel(_carte);
  _compteur->setFont(Polices::texte(11, QFont::DemiBold));
  _titre = new QLabel(_carte);
  _titre->setObjectName(QStringLiteral("titreDecouverte"));
  _titre->setFont(Polices::texte(15, QFont::Bold));
  _titre->setWordWrap(true);
  _texte = new QLabel(_carte);
  _texte->setObjectName(QStringLiteral("texteDecouverte"));
  _texte->setFont(Polices::texte(kTailleTexte));
  _texte->setWordWrap(true);
  // Rich text, for the line height that a plain label cannot set; the step's text is escaped.
  _texte->setTextFormat(Qt::RichText);
  colonne->addWidget(_compteur);
  colonne->addWidget(_titre);
  colonne->addWidget(_texte);
  auto* rangee = new QHBoxLayout;
  rangee->setContentsMargins(0, 8, 0, 0);
  auto* passer = new QPushButton(QStringLiteral("Passer"), _carte);
  passer->setObjectName(QStringLiteral("passer"));
  passer->setFlat(true);
  passer->setCursor(Qt::PointingHandCursor);
  connect(passer, &QPushButton::clicked, this, [this] {
    if (_onFin) _onFin();
  });
  _passer = passer;
  // The empty action lasts until montrerEtape sets the real one.
  _suivant = new BoutonPanneau(0, QStringLiteral("Suivant"), [] {}, true, _carte);
  _suivant->setObjectName(QStringLiteral("suivant"));
  rangee->addWidget(passer);
  rangee->addStretch(1);
  rangee->addWidget(_suivant);
  colonne->addLayout(rangee);
  montrerEtape(0);
}

void CoucheDecouverte::montrerEtape(int index) {
  if (_etapes.empty()) return;
  // An index out of range shows the nearest step: 5 in a tour of three becomes 2, counted as 3 /
  // 3.
  _index = std::clamp(index, 0, static_cast<int>(_etapes.size()) - 1);
  const bool dernier = _index + 1 == static_cast<int>(_etapes.size());
  const EtapeDecouverte& etape = _etapes[static_cast<std::size_t>(_index)];
  _compteur->setText(QStringLiteral("%1 / %2").arg(_index + 1).arg(_etapes.size()));
  _titre->setText(frenchNoBreakSpaces(etape.titre));
  // Escaping comes before the line breaks are added, or the break tags would show as text. The
  // step's text goes in last, so a %1 of its own is not replaced. The line height is 12.5 × 1.4 =
  // 17.5 pixels.
  _texte->setText(QStringLiteral("<div style=\"line-height:%1px\">%2</div>")
                      .arg(kTailleTexte * kInterligne)
                      .arg(frenchNoBreakSpaces(etape.texte).toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"))));
  _passer->setVisible(!dernier);
  _suivant->fixerLibelle(dernier ? QStringLiteral("Compris") : QStringLiteral("Suivant"));
  // The last step's button ends the tour, and Passer, which does the same, is hidden.
  _suivant->fixerAction(dernier ? _onFin : _onSuivant);
  _carte->setStyleSheet(QStringLiteral("#carteDecouverte { background: %1; border-radius: 12px; }"
                                       "QLabel { color: %2; background: transparent; }"
                                       "QPushButton#passer { color: %3; border: none; padding: 6px 10px; }")
                            .arg(CouleursMontage::surface().name(), CouleursMontage::texte().name(),
                                 CouleursMontage::secondaire().name()));
  _carte->adjustSize();
  _placer();
}

void CoucheDecouverte::resizeEvent(QResizeEvent*) { _placer(); }

bool CoucheDecouverte::event(QEvent* event) {
  // The target moves with the screen's layout: follow it when this overlay is laid out again.
  if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show) _placer();
  return QWidget::event(event);
}

void CoucheDecouverte::_placer() {
  _voile->setGeometry(rect());
  std::optional<QRectF> cible;
  if (!_etapes.empty() && width() > 0 && height() > 0) {
    // cible is a QPointer: a control destroyed in the meantime reads as null, and the step is
    // shown centred, without a hole.
    QWidget* w = _etapes[static_cast<std::size_t>(_index)].cible;
    if (w != nullptr && w->isVisible() && w->width() > 0) {
      // Through global coordinates, since the target need not be a child of this overlay.
      cible = QRectF(QRect(mapFromGlobal(w->mapToGlobal(QPoint(0, 0))), w->size()));
    }
  }
  _voile->fixerTrou(cible);
  const QPointF coin = placerCarte(width(), height(), cible);
  _carte->move(coin.toPoint());
  _carte->raise();
}

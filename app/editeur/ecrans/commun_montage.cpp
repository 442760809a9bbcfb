/*
 * Provides the editor screens' colours, a button that follows its action, and a way to run
 * coroutines that nobody awaits. A detached task goes through garder, which counts it in enCours
 * while it runs and logs what it throws, so lancerDetache can drop its handle. The button's
 * enabled state is set from whether it holds an action, and its text is measured with the same
 * font in sizeHint and paintEvent.
 */
#include "commun_montage.h"

#include <QDebug>
#include <QPainter>
#include <QPainterPath>
#include <exception>

#include <app/apparence/controles/panel_colours.h>
#include <app/editeur/modele/formats.h>
#include <app/apparence/icones.h>
#include <app/apparence/polices.h>
#include <app/apparence/theme_orvane.h>

QColor CouleursMontage::accent() { return PanelColours::current().accent; }
QColor CouleursMontage::fond() { return themeClair() ? QColor(0xFFF2F3F7) : QColor(0xFF0E0E12); }
QColor CouleursMontage::surface() { return themeClair() ? QColor(0xFFFFFFFF) : QColor(0xFF17171D); }
QColor CouleursMontage::sureleve() { return themeClair() ? QColor(0xFFE6E8EE) : QColor(0xFF26262F); }
QColor CouleursMontage::ligne() { return PanelColours::current().lines; }
QColor CouleursMontage::texte() { return PanelColours::current().mainText; }
QColor CouleursMontage::secondaire() { return PanelColours::current().hintText; }
QColor CouleursMontage::erreur() { return themeClair() ? QColor(0xFFD70015) : QColor(0xFFFF453A); }
QColor CouleursMontage::avertissement() { return themeClair() ? QColor(0xFFD97800) : QColor(0xFFFF9F0A); }

namespace {

int enCours = 0;

// The task is taken by value so that it lives in this coroutine's frame; quoi is only a pointer
// and must outlive the run, as a string literal does.
QCoro::Task<> garder(QCoro::Task<> tache, const char* quoi) {
  ++enCours;
  // The destructor takes the count back on each way out, a caught exception included.
  struct Fin {
    ~Fin() { --enCours; }
  } fin;
  try {
    co_await std::move(tache);
  } catch (const std::exception& erreur) {
    qWarning().noquote() << quoi << ":" << erreur.what();
  } catch (...) {
    qWarning().noquote() << quoi << ": unknown failure";
  }
}

}  // namespace

void teinterAvertissement(QWidget& bandeau, int rayon) {
  bandeau.setAttribute(Qt::WA_StyledBackground);
  // The #%1 selector needs the object name to be set before this call; a strip named later keeps a
  // sheet that does not match it.
  bandeau.setStyleSheet(QStringLiteral("#%1 { background: %2; border-radius: %3px; } QLabel { color: %4; }")
                            .arg(bandeau.objectName(),
                                 withOpacity(CouleursMontage::avertissement(), 0.18).name(QColor::HexArgb))
                            .arg(rayon)
                            .arg(CouleursMontage::texte().name()));
}

// Dropping the returned task does not stop it: a QCoro task starts at once and its coroutine goes
// on without its handle.
void lancerDetache(QCoro::Task<> tache, const char* quoi) { garder(std::move(tache), quoi); }

int tachesDetacheesEnCours() { return enCours; }

BoutonPanneau::BoutonPanneau(char32_t icone, const QString& libelle, std::function<void()> action, bool accent,
                             QWidget* parent)
    : QAbstractButton(parent), _icone(icone), _accent(accent) {
  setText(libelle);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (_action) _action();
  });
  fixerAction(std::move(action));
}

void BoutonPanneau::fixerAction(std::function<void()> action) {
  _action = std::move(action);
  // An empty function disables the button, so actif and the enabled state change together here.
  setEnabled(static_cast<bool>(_action));
  update();
}

void BoutonPanneau::fixerLibelle(const QString& libelle) {
  if (libelle == text()) return;
  setText(libelle);
  updateGeometry();
  update();
}

QSize BoutonPanneau::sizeHint() const {
  const QFontMetricsF mesure(Polices::texte(12.5, QFont::DemiBold));
  // Text 50 wide gives 14 + 16 + (50 + 8) + 14 = 102; with no text the gap goes too, leaving 44.
  const double largeurTexte = text().isEmpty() ? 0 : mesure.horizontalAdvance(text()) + 8;
  return {static_cast<int>(std::ceil(14 + 16 + largeurTexte + 14)), 34};
}

void BoutonPanneau::enterEvent(QEnterEvent* event) {
  _survol = true;
  update();
  QAbstractButton::enterEvent(event);
}

void BoutonPanneau::leaveEvent(QEvent* event) {
  _survol = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void BoutonPanneau::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (!isEnabled()) p.setOpacity(0.4);
  QColor fond = _accent ? CouleursMontage::accent() : CouleursMontage::sureleve();
  // lighter takes a percentage: 96 darkens slightly on the light theme, 115 brightens on the dark
  // one.
  if (_survol && isEnabled()) fond = fond.lighter(themeClair() ? 96 : 115);
  const QColor contenu = _accent ? QColor(Qt::white) : CouleursMontage::texte();
  QPainterPath forme;
  forme.addRoundedRect(QRectF(rect()), 8, 8);
  p.fillPath(forme, fond);
  const QFont police = Polices::texte(12.5, QFont::DemiBold);
  const double largeurTexte = text().isEmpty() ? 0 : QFontMetricsF(police).horizontalAdvance(text()) + 8;
  const double largeurContenu = 16 + largeurTexte;
  double x = (width() - largeurContenu) / 2;
  p.drawPixmap(QPointF(x, (height() - 16) / 2.0),
               Icones::pixmap(_icone, 16, contenu, devicePixelRatioF()));
  if (!text().isEmpty()) {
    p.setFont(police);
    p.setPen(contenu);
    p.drawText(QRectF(x + 16 + 8, 0, largeurTexte, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
  }
}

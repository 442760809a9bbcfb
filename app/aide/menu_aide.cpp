/*
 * Fills a round tool button's menu with three entries and starts what each one does. The entries
 * are created once, but whatever depends on the theme is written by _preparer(), which runs at
 * construction and again before the menu shows. The chosen coroutines run with the button as
 * context and nothing waits for them.
 */
#include "menu_aide.h"

#include <QFocusEvent>
#include <QPainter>

#include "a_propos.h"
#include "comment_ca_marche.h"
#include <app/apparence/controles/menu_orvane.h>
#include <app/apparence/controles/panel_colours.h>
#include <app/apparence/controles/popup_placement.h>
#include <app/apparence/controles/round_icon_button.h>
#include <app/apparence/icones.h>
#include <app/apparence/theme_orvane.h>

MenuAide::MenuAide(QWidget* parent) : MenuAide(ThemeOrvane::instance(), parent) {}

// The theme is kept by reference and must outlive the button.
MenuAide::MenuAide(ThemeOrvane& theme, QWidget* parent) : QToolButton(parent), _theme(theme) {
  setObjectName(QStringLiteral("menuAide"));
  setToolTip(QStringLiteral("Aide"));
  setAccessibleName(QStringLiteral("Aide"));
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_Hover);
  setPopupMode(QToolButton::InstantPopup);
  setFixedSize(sizeHint());

  auto* menu = new MenuOrvane(this);
  menu->setObjectName(QStringLiteral("menuAideEntrees"));
  _aide = menu->ajouter(QStringLiteral("Comment ça marche"));
  _aide->setObjectName(QStringLiteral("aide"));
  // Empty for now: _preparer() writes the label, which names the mode a click would switch to.
  _basculeTheme = menu->ajouter(QString());
  _basculeTheme->setObjectName(QStringLiteral("theme"));
  _aPropos = menu->ajouter(QStringLiteral("À propos d'Orvane"));
  _aPropos->setObjectName(QStringLiteral("apropos"));
  setMenu(menu);
  new PopupInsideWindow(*menu, *this);  // owned by the menu

  connect(menu, &QMenu::aboutToShow, this, &MenuAide::_preparer);
  connect(_aide, &QAction::triggered, this, [this] { QCoro::connect(ouvrirCommentCaMarche(this), this, [] {}); });
  // The mode is decided at the click from what is displayed, so the entry leaves the "system" mode
  // for an explicit one: with a light system it chooses dark.
  connect(_basculeTheme, &QAction::triggered, this, [this] {
    QCoro::connect(_theme.choisir(_theme.clair() ? ModeTheme::sombre : ModeTheme::clair), this, [] {});
  });
  connect(_aPropos, &QAction::triggered, this, [this] { QCoro::connect(ouvrirAPropos(this), this, [] {}); });
  // Gives the entries their text and icons before the first opening.
  _preparer();
}

QSize MenuAide::sizeHint() const { return {38, 38}; }

// The icons are images in a fixed colour, so they must be made again after a theme change. The
// colour comes from _theme, which may be the caller's.
void MenuAide::_preparer() {
  const bool clair = _theme.clair();
  const QColor encre = PanelColours::of(clair).labelText;
  const auto icone = [&](const char16_t* nom) { return Icones::icone(Icones::code(nom), MenuOrvane::kIcone, encre); };
  _aide->setIcon(icone(u"help_outline"));
  _basculeTheme->setText(clair ? QStringLiteral("Mode sombre") : QStringLiteral("Mode clair"));
  _basculeTheme->setIcon(icone(clair ? u"dark_mode" : u"light_mode"));
  _aPropos->setIcon(icone(u"info"));
}

void MenuAide::paintEvent(QPaintEvent*) {
  paintRoundIconButton(*this, _focusClavier, PanelColours::current().labelText, Icones::code(u"more_vert"));
}

void MenuAide::focusInEvent(QFocusEvent* event) {
  _focusClavier = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
  QToolButton::focusInEvent(event);
}

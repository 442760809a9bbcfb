#include "menu_aide.h"

#include <QFocusEvent>
#include <QMenu>
#include <QPainter>

#include "a_propos.h"
#include "comment_ca_marche.h"
#include "controles/panel_colours.h"
#include "controles/popup_placement.h"
#include "controles/round_icon_button.h"
#include "icones.h"
#include "polices.h"
#include "theme_orvane.h"

MenuAide::MenuAide(QWidget* parent) : MenuAide(ThemeOrvane::instance(), parent) {}

MenuAide::MenuAide(ThemeOrvane& theme, QWidget* parent) : QToolButton(parent), _theme(theme) {
  setObjectName(QStringLiteral("menuAide"));
  setToolTip(QStringLiteral("Aide"));
  setAccessibleName(QStringLiteral("Aide"));
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_Hover);
  setPopupMode(QToolButton::InstantPopup);
  setFixedSize(sizeHint());

  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("menuAideEntrees"));
  menu->setFont(Polices::texte(13.5));
  _aide = menu->addAction(QStringLiteral("Comment ça marche"));
  _aide->setObjectName(QStringLiteral("aide"));
  _basculeTheme = menu->addAction(QString());
  _basculeTheme->setObjectName(QStringLiteral("theme"));
  _aPropos = menu->addAction(QStringLiteral("À propos d'Orvane"));
  _aPropos->setObjectName(QStringLiteral("apropos"));
  setMenu(menu);
  new PopupInsideWindow(*menu, *this);  // owned by the menu

  connect(menu, &QMenu::aboutToShow, this, &MenuAide::_preparer);
  connect(_aide, &QAction::triggered, this, [this] { QCoro::connect(ouvrirCommentCaMarche(this), this, [] {}); });
  connect(_basculeTheme, &QAction::triggered, this, [this] {
    QCoro::connect(_theme.choisir(_theme.clair() ? ModeTheme::sombre : ModeTheme::clair), this, [] {});
  });
  connect(_aPropos, &QAction::triggered, this, [this] { QCoro::connect(ouvrirAPropos(this), this, [] {}); });
  _preparer();
}

QSize MenuAide::sizeHint() const { return {38, 38}; }

void MenuAide::_preparer() {
  const bool clair = _theme.clair();
  const PanelColours couleurs = PanelColours::of(clair);
  const QColor encre = couleurs.labelText;
  _aide->setIcon(Icones::icone(Icones::code(u"help_outline"), 20, encre));
  _basculeTheme->setText(clair ? QStringLiteral("Mode sombre") : QStringLiteral("Mode clair"));
  _basculeTheme->setIcon(Icones::icone(Icones::code(clair ? u"dark_mode" : u"light_mode"), 20, encre));
  _aPropos->setIcon(Icones::icone(Icones::code(u"info"), 20, encre));

  // A pop-up is a window of its own: it takes the palette in effect here, not from the root.
  const PaletteOrvane& roles = clair ? PaletteOrvane::clair() : PaletteOrvane::sombre();
  QPalette palette = orvaneTheme();
  for (const auto groupe : {QPalette::Active, QPalette::Inactive}) {
    palette.setColor(groupe, QPalette::Window, roles.menu);
    palette.setColor(groupe, QPalette::Base, roles.menu);
    palette.setColor(groupe, QPalette::WindowText, roles.texte);
    palette.setColor(groupe, QPalette::Text, roles.texte);
    palette.setColor(groupe, QPalette::ButtonText, roles.texte);
    palette.setColor(groupe, QPalette::Highlight, withOpacity(roles.accent, 0.22));
    palette.setColor(groupe, QPalette::HighlightedText, roles.texte);
  }
  menu()->setPalette(palette);
}

void MenuAide::paintEvent(QPaintEvent*) {
  paintRoundIconButton(*this, _focusClavier, PanelColours::current().labelText, Icones::code(u"more_vert"));
}

void MenuAide::focusInEvent(QFocusEvent* event) {
  _focusClavier = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
  QToolButton::focusInEvent(event);
}

/*
 * One shared style sizes and paints the entries, while MenuOrvane makes the actions and keeps the
 * pop-up inside its parent's window. The menu asks sizeFromContents for the room of an entry, and
 * drawControl later paints in it: both count with the same margin, icon and gap, so a change to
 * one must be made in the other. Theme colours are read at each painting, but an entry's icon
 * takes its colour when the entry is added.
 */
#include "menu_orvane.h"

#include "panel_colours.h"
#include "popup_placement.h"
#include <app/apparence/icones.h>
#include <app/apparence/polices.h>
#include <app/apparence/theme_orvane.h>

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

namespace {

constexpr int kMarge = 12;          // left and right of an entry
constexpr int kEcartIcone = 10;     // between the icon and the text
constexpr int kEcartRaccourci = 24; // between the text and its shortcut

// The menus' one look. Shared by every MenuOrvane and owned by the application, since a widget may
// still ask its style for something while it is being destroyed.
class StyleMenu : public QProxyStyle {
 public:
  static StyleMenu* instance() {
    // Turns null when the application deletes the style, so a later call makes a new one instead
    // of returning a dead one.
    static QPointer<StyleMenu> style;
    if (!style) {
      style = new StyleMenu;
      style->setParent(qApp);
    }
    return style;
  }

  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                         const QWidget* widget) const override {
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (type != CT_MenuItem || !item) return QProxyStyle::sizeFromContents(type, option, contents, widget);
    if (item->menuItemType == QStyleOptionMenuItem::Separator) {
      // An empty size would leave the divider out.
      if (item->text.isEmpty()) return {kMarge, MenuOrvane::kHauteurSeparateur};
      // A header is drawn in the small font, so its width is measured in that font rather than
      // taken from `contents`.
      const QFontMetrics petit(Polices::texte(MenuOrvane::kPetitTexte));
      return {kMarge * 2 + petit.horizontalAdvance(item->text), MenuOrvane::kHauteurEntete};
    }
    const auto* menu = qobject_cast<const MenuOrvane*>(widget);
    const int hauteur = menu ? menu->hauteurEntree() : MenuOrvane::kHauteurEntree;
    // The menu adds the shortcut's width (measured in the entry's font) after this one.
    const int raccourci = item->reservedShortcutWidth > 0 ? kEcartRaccourci : 0;
    // A text 100 wide gives 12 + 16 + 10 + 100 + 12 = 150, or 174 with the gap before a shortcut.
    // The icon's room is kept even without an icon, so that the texts line up.
    return {kMarge + MenuOrvane::kIcone + kEcartIcone + contents.width() + raccourci + kMarge, hauteur};
  }

  void drawControl(ControlElement element, const QStyleOption* option, QPainter* p,
                   const QWidget* widget) const override {
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (element != CE_MenuItem || !item) return QProxyStyle::drawControl(element, option, p, widget);
    // The menu paints its entries with the same painter, so each way out below restores it.
    p->save();
    const PaletteOrvane& theme = PaletteOrvane::courante();
    const PanelColours couleurs = PanelColours::current();
    const QRect r = item->rect;
    if (item->menuItemType == QStyleOptionMenuItem::Separator) {
      if (item->text.isEmpty()) {
        // Inset by half the margin on each side: in an entry 200 wide, the line starts at 6 and is
        // 188 long.
        p->fillRect(QRect(r.left() + kMarge / 2, r.center().y(), r.width() - kMarge, 1), theme.separateur);
      } else {
        p->setFont(Polices::texte(MenuOrvane::kPetitTexte));
        p->setPen(couleurs.hintText);
        p->drawText(r.adjusted(kMarge, 0, -kMarge, 0), Qt::AlignLeft | Qt::AlignVCenter, item->text);
      }
      p->restore();
      return;
    }
    const bool actif = item->state & State_Enabled;
    // A disabled entry gets no highlight, even when the keyboard or the mouse selects it.
    if (actif && (item->state & State_Selected)) {
      p->setRenderHint(QPainter::Antialiasing);
      QPainterPath survol;
      survol.addRoundedRect(QRectF(r).adjusted(4, 1, -4, -1), 6, 6);
      p->fillPath(survol, withOpacity(theme.accent, 0.18));
    }
    const QColor texte = actif ? theme.texte : couleurs.hintText;
    const QRect icone(r.left() + kMarge, r.top() + (r.height() - MenuOrvane::kIcone) / 2, MenuOrvane::kIcone,
                      MenuOrvane::kIcone);
    // The tick takes the icon's place: a checked entry does not show its own icon.
    if (item->checked) {
      if (const char32_t coche = Icones::code(u"check"); coche && Icones::chargee())
        p->drawPixmap(icone, Icones::pixmap(coche, MenuOrvane::kIcone, actif ? theme.accent : texte, p->device()->devicePixelRatioF()));
    } else if (!item->icon.isNull()) {
      item->icon.paint(p, icone, Qt::AlignCenter, actif ? QIcon::Normal : QIcon::Disabled);
    }
    // right() is the icon's last pixel, hence the + 1: from a left edge at 0 the icon covers 12 to
    // 27 and the text starts at 38.
    const int debutTexte = icone.right() + 1 + kEcartIcone;
    const QRect zone(debutTexte, r.top(), r.right() - kMarge - debutTexte, r.height());
    // Without a tab this is -1, for which left() returns the whole text.
    const qsizetype tab = item->text.indexOf(u'\t');
    p->setFont(Polices::texte(MenuOrvane::kTexte));
    p->setPen(texte);
    p->drawText(zone, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, item->text.left(tab));
    if (tab >= 0) {
      p->setFont(Polices::texte(MenuOrvane::kPetitTexte));
      p->setPen(couleurs.hintText);
      // Drawn in the same zone as the text, from the other end: the gap added in sizeFromContents
      // keeps the two apart.
      p->drawText(zone, Qt::AlignRight | Qt::AlignVCenter, item->text.mid(tab + 1));
    }
    p->restore();
  }

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* p,
                     const QWidget* widget) const override {
    const auto* menu = qobject_cast<const MenuOrvane*>(widget);
    if (element == PE_PanelMenu && menu) {
      p->fillRect(option->rect, menu->fond());
      p->setPen(PaletteOrvane::courante().separateur);
      // The half pixel puts the pen on pixel centres, so the border stays within the menu.
      p->drawRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5));
      return;
    }
    // The panel above already has its border, so the base style's frame is left out.
    if (element == PE_FrameMenu && menu) return;
    QProxyStyle::drawPrimitive(element, option, p, widget);
  }
};

}  // namespace

MenuOrvane::MenuOrvane(QWidget* parent, int hauteurEntree, QColor fond)
    : QMenu(parent), _hauteurEntree(hauteurEntree), _fond(fond) {
  // A widget does not take ownership of the style it is given, so one instance can serve all the
  // menus.
  setStyle(StyleMenu::instance());
  setFont(Polices::texte(kTexte));
  // Headers and dividers are placed where the lists put them, first entries included.
  setSeparatorsCollapsible(false);
}

QAction* MenuOrvane::ajouter(const QString& texte, const QString& icone, const QString& raccourci) {
  // "text\tshortcut" shows the key at the right without binding it.
  QAction* action = addAction(raccourci.isEmpty() ? texte : texte + u'\t' + raccourci);
  if (const char32_t code = Icones::code(icone); !icone.isEmpty() && code && Icones::chargee())
    action->setIcon(Icones::icone(code, kIcone, PaletteOrvane::courante().texte));
  return action;
}

// A section is a separator with a text: the style tells a header from a divider by that text
// alone.
QAction* MenuOrvane::ajouterEntete(const QString& texte) { return addSection(texte); }

QColor MenuOrvane::fond() const { return _fond.isValid() ? _fond : PaletteOrvane::courante().menu; }

void MenuOrvane::showEvent(QShowEvent* event) {
  QMenu::showEvent(event);
  // A submenu is placed beside its menu by the toolkit; a menu without a parent has no window.
  const QWidget* fenetre = parentWidget() ? parentWidget()->window() : nullptr;
  // A parent whose window is a menu means that this one is a submenu.
  if (!fenetre || qobject_cast<const QMenu*>(fenetre)) return;
  // In global coordinates, like the geometry of a pop-up, so that the two can be compared.
  const QRect dedans(fenetre->mapToGlobal(QPoint(0, 0)), fenetre->size());
  if (dedans.contains(geometry())) return;
  // The empty rectangle stands for the point where the menu opened, from which the new position is
  // worked out.
  move(popupPositionInside(QRect(pos(), QSize(0, 0)), size(), dedans));
}

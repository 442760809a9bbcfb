#include "menus_champs_texte.h"

#include <QAbstractSpinBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "menu_orvane.h"

namespace {

// "Co&uper\tCtrl+X" as "Couper\tCtrl+X": the program's menus underline nothing.
QString sansMnemonique(const QString& texte) {
  QString sortie;
  sortie.reserve(texte.size());
  for (qsizetype i = 0; i < texte.size(); ++i) {
    if (texte[i] == u'&' && i + 1 < texte.size()) ++i;
    sortie += texte[i];
  }
  return sortie;
}

// The toolkit's menu for the field, which its entries are bound to; null for another widget.
QMenu* menuDuToolkit(QWidget& champ, QPoint point) {
  if (auto* ligne = qobject_cast<QLineEdit*>(&champ)) {
    // A spin box adds its own steps to its field's menu.
    if (qobject_cast<QAbstractSpinBox*>(ligne->parentWidget())) return nullptr;
    return ligne->createStandardContextMenu();
  }
  QWidget* parent = champ.parentWidget();
  if (auto* texte = qobject_cast<QTextEdit*>(parent); texte && texte->viewport() == &champ)
    return texte->createStandardContextMenu(point);
  if (auto* texte = qobject_cast<QPlainTextEdit*>(parent); texte && texte->viewport() == &champ)
    return texte->createStandardContextMenu(point);
  return nullptr;
}

}  // namespace

void MenusChampsTexte::install(QCoreApplication& application) {
  if (application.findChild<MenusChampsTexte*>(QString(), Qt::FindDirectChildrenOnly)) return;
  application.installEventFilter(new MenusChampsTexte(&application));
}

QMenu* MenusChampsTexte::menuPour(QWidget& champ, QPoint point) {
  QMenu* toolkit = menuDuToolkit(champ, point);
  if (!toolkit) return nullptr;
  QWidget* editeur = qobject_cast<QLineEdit*>(&champ) ? &champ : champ.parentWidget();
  auto* menu = new MenuOrvane(editeur);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // The entries stay the toolkit's actions, bound to the field: their menu goes with this one.
  QObject::connect(menu, &QObject::destroyed, toolkit, &QObject::deleteLater);
  for (QAction* action : toolkit->actions()) {
    if (action->isSeparator()) {
      menu->addSeparator();
      continue;
    }
    action->setText(sansMnemonique(action->text()));
    menu->addAction(action);
  }
  return menu;
}

bool MenusChampsTexte::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::ContextMenu || !watched->isWidgetType()) return false;
  auto* champ = static_cast<QWidget*>(watched);
  QWidget* editeur = qobject_cast<QLineEdit*>(champ) ? champ : champ->parentWidget();
  if (!editeur || editeur->contextMenuPolicy() != Qt::DefaultContextMenu) return false;
  const auto* clic = static_cast<QContextMenuEvent*>(event);
  QMenu* menu = menuPour(*champ, clic->pos());
  if (!menu) return false;
  menu->popup(clic->globalPos());
  return true;
}

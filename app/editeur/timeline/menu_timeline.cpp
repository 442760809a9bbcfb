#include "menu_timeline.h"

#include "icones.h"
#include "theme_orvane.h"

#include <QAction>
#include <QMenu>

std::optional<int> montrerMenu(const std::vector<EntreeMenu>& entrees, QPoint global) {
  QMenu menu;
  const PaletteOrvane& palette = PaletteOrvane::courante();
  std::vector<std::pair<QAction*, int>> actions;
  for (int i = 0; i < int(entrees.size()); ++i) {
    const EntreeMenu& e = entrees[i];
    switch (e.sorte) {
      case EntreeMenu::Sorte::separateur: menu.addSeparator(); break;
      case EntreeMenu::Sorte::entete: menu.addSection(e.texte); break;
      case EntreeMenu::Sorte::entree: {
        // "text\tshortcut" shows the key at the right without binding it.
        QAction* action = menu.addAction(e.raccourci.isEmpty() ? e.texte : e.texte + u'\t' + e.raccourci);
        if (const char32_t code = Icones::code(e.icone); code && Icones::chargee())
          action->setIcon(Icones::icone(code, 16, palette.texte));
        action->setEnabled(e.actif);
        action->setCheckable(e.cochable);
        action->setChecked(e.coche);
        actions.emplace_back(action, i);
      }
    }
  }
  QAction* choisie = menu.exec(global);
  for (const auto& [action, indice] : actions)
    if (action == choisie) return indice;
  return std::nullopt;
}

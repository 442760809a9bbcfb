/*
 * Turns the entry list into a MenuOrvane, runs it, and maps the returned action back to a position
 * in that list.
 */
#include "menu_timeline.h"

#include <app/apparence/controles/menu_orvane.h>

#include <QAction>

#include <algorithm>

std::optional<int> montrerMenu(const std::vector<EntreeMenu>& entrees, QPoint global) {
  // The tallest choosable entry sets the height given to the menu; separators and headings are
  // skipped because they carry the default 36, which would override a list of 34s.
  int hauteur = 0;
  for (const EntreeMenu& e : entrees)
    if (e.sorte == EntreeMenu::Sorte::entree) hauteur = std::max(hauteur, e.hauteur);
  MenuOrvane menu(nullptr, hauteur ? hauteur : MenuOrvane::kHauteurEntree);
  // Indices refer to the full list, so with a heading at 0 the first entry answers 1.
  std::vector<std::pair<QAction*, int>> actions;
  for (int i = 0; i < int(entrees.size()); ++i) {
    const EntreeMenu& e = entrees[i];
    switch (e.sorte) {
      case EntreeMenu::Sorte::separateur: menu.addSeparator(); break;
      case EntreeMenu::Sorte::entete: menu.ajouterEntete(e.texte); break;
      case EntreeMenu::Sorte::entree: {
        QAction* action = menu.ajouter(e.texte, e.icone, e.raccourci);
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

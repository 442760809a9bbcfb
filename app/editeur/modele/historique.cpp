/*
 * Undo and redo mirror each other: each pushes the caller's current state on the opposite stack,
 * then rebuilds a project from its own stack's newest text.
 */
#include "historique.h"

void Historique::memoriser(const Projet& projet) { memoriser(projet.texteJson()); }

void Historique::memoriser(QByteArray texte) {
  _annulation.push_back(std::move(texte));
  _retablissement.clear();
}

std::optional<Projet> Historique::annuler(const Projet& courant) {
  if (_annulation.empty()) return std::nullopt;
  _retablissement.push_back(courant.texteJson());
  // Moved out first because pop_back destroys the element the text came from.
  const QByteArray texte = std::move(_annulation.back());
  _annulation.pop_back();
  return Projet::depuisTexteJson(texte);
}

std::optional<Projet> Historique::retablir(const Projet& courant) {
  if (_retablissement.empty()) return std::nullopt;
  _annulation.push_back(courant.texteJson());
  const QByteArray texte = std::move(_retablissement.back());
  _retablissement.pop_back();
  return Projet::depuisTexteJson(texte);
}

void Historique::oublierDernier() {
  // pop_back on an empty vector is undefined.
  if (!_annulation.empty()) _annulation.pop_back();
}

#pragma once

#include "projet.h"

#include <QByteArray>

#include <optional>
#include <vector>

// The undo and redo history of one open project: whole projects as their compact JSON text.
// A restored project is a new object read from its text.
class Historique {
 public:
  // The state before a change: it becomes an undo step and the redo stack is cleared.
  void memoriser(const Projet& projet);
  // The same from the state's text as `Projet::texteJson` wrote it.
  void memoriser(QByteArray texte);
  std::optional<Projet> annuler(const Projet& courant);
  std::optional<Projet> retablir(const Projet& courant);
  // Drops the last undo step, taken for an operation that changed nothing.
  void oublierDernier();

  bool peutAnnuler() const { return !_annulation.empty(); }
  bool peutRetablir() const { return !_retablissement.empty(); }

 private:
  std::vector<QByteArray> _annulation;
  std::vector<QByteArray> _retablissement;
};

#pragma once

#include "controleur_montage.h"
#include "edition.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <memory>
#include <vector>

// A stand-in for the project store: it keeps what it was given to write, can take its time and
// can fail.
struct DisqueFactice {
  QList<QByteArray> ecrits;
  bool echouer = false;
  std::chrono::milliseconds attente{0};

  ControleurMontage::Enregistreur enregistreur();
  int nombre() const { return int(ecrits.size()); }
};

Element clipVideo(const QString& id, double duree, bool avecSon = true);
Element clipImage(const QString& id, double duree);
Element clipSon(const QString& id, double debut, double duree);

// A project "m" whose main track holds the given clips end to end.
Projet projetAvec(std::vector<Element> principale, std::vector<Element> sons = {});

// A controller whose autosave waits `delai`, writing to `disque`.
std::unique_ptr<ControleurMontage> controleurSur(DisqueFactice& disque, Projet projet,
                                                 std::chrono::milliseconds delai = std::chrono::milliseconds(30));

// Runs the event loop until `condition` holds or five seconds pass.
bool attendreQue(const std::function<bool()>& condition);
// Runs the event loop for `duree`.
void laisserTourner(std::chrono::milliseconds duree);

namespace detail {
template <class T>
QCoro::Task<void> mener(QCoro::Task<T> tache, std::optional<T>& resultat, std::exception_ptr& erreur, bool& fini) {
  try {
    resultat.emplace(co_await std::move(tache));
  } catch (...) {
    erreur = std::current_exception();
  }
  fini = true;
}
QCoro::Task<void> mener(QCoro::Task<void> tache, std::exception_ptr& erreur, bool& fini);
}  // namespace detail

// Runs the event loop until the task ends; answers its value or throws its failure.
template <class T>
T attendre(QCoro::Task<T> tache) {
  std::optional<T> resultat;
  std::exception_ptr erreur;
  bool fini = false;
  auto menee = detail::mener(std::move(tache), resultat, erreur, fini);
  if (!attendreQue([&] { return fini; })) throw std::runtime_error("task still running");
  if (erreur) std::rethrow_exception(erreur);
  return std::move(*resultat);
}
void attendre(QCoro::Task<void> tache);

// How many steps undo can take back, counted by undoing them all.
int etapesAnnulables(ControleurMontage& controleur);

#pragma once

#include <QString>
#include <functional>
#include <memory>

class QObject;

// The work that must end before the program may quit to let an installer run: a take, an export, a
// render. Each owner tells what it runs; its question goes away with it.
class TravauxEnCours {
 public:
  // The work that runs now, as it ends a sentence ("l'enregistrement en cours"), "" when none.
  using Question = std::function<QString()>;

  static void inscrire(const QObject* proprietaire, Question question);
  // The first work that runs, "" when none.
  static QString enCours();
};

// One job that runs for as long as this object lives: a local of the job's coroutine, so that a
// return, an error or a cancel all end the registration.
class TravailEnCours {
 public:
  explicit TravailEnCours(QString travail);
  ~TravailEnCours();
  TravailEnCours(const TravailEnCours&) = delete;
  TravailEnCours& operator=(const TravailEnCours&) = delete;

 private:
  std::unique_ptr<QObject> _proprietaire;
};

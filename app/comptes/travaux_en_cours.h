#pragma once

#include <QString>
#include <functional>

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

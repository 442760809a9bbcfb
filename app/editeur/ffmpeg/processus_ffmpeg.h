#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>

class QProcess;

// One run of a child program, awaited without blocking the UI thread. Its output arrives in the
// pieces in which the pipes deliver it; a run that outlives its limits is killed.
struct ExecutionProcessus {
  QString programme;
  QStringList arguments;
  std::function<void(const QByteArray&)> surSortie;   // standard output; discarded when empty
  std::function<void(const QByteArray&)> surErreurs;  // standard error; discarded when empty
  // Killed after this long in all (-1: never), or after this long without any output (-1: never).
  std::chrono::milliseconds limite{-1};
  std::chrono::milliseconds silenceMax{-1};
  bool prioriteBasse = false;
  // Told the running process once it has started, and nullptr once it has ended.
  std::function<void(QProcess*)> surProcessus;
};

struct IssueProcessus {
  bool demarre = false;  // false: the program could not be started
  bool coupe = false;    // killed for running past a limit
  bool normale = false;  // ended by itself rather than by a signal
  int code = -1;
};

QCoro::Task<IssueProcessus> executerProcessus(ExecutionProcessus execution);

// Kills every child still running and waits for their runs to end, five seconds at most. The
// application's end does this too, after which nothing more is started.
void arreterLesProcessus();

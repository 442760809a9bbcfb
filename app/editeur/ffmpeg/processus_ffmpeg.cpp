#include "processus_ffmpeg.h"

#include <QCoreApplication>
#include <QCoro/QCoroProcess>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <algorithm>
#include <set>

#include "ffmpeg.h"

using namespace std::chrono_literals;

namespace {

// How long to wait before looking at the limits again: until the nearer of the two runs out.
std::chrono::milliseconds prochainRegard(const ExecutionProcessus& e, const QElapsedTimer& depuisDebut,
                                         const QElapsedTimer& depuisSortie) {
  std::chrono::milliseconds attente{-1};
  auto retenir = [&](std::chrono::milliseconds limite, const QElapsedTimer& horloge) {
    if (limite.count() < 0) return;
    const auto reste = std::max(limite - std::chrono::milliseconds(horloge.elapsed()), 0ms) + 20ms;
    attente = attente.count() < 0 ? reste : std::min(attente, reste);
  };
  retenir(e.limite, depuisDebut);
  retenir(e.silenceMax, depuisSortie);
  return attente;
}

bool depasse(std::chrono::milliseconds limite, const QElapsedTimer& horloge) {
  return limite.count() >= 0 && horloge.elapsed() >= limite.count();
}

// The children running now. At the application's end they are killed and their runs awaited: a
// run left waiting for a child that will never report would keep its caller suspended for good,
// and the child running on alone.
class Enfants {
 public:
  static Enfants& instance() {
    static Enfants* const enfants = [] {
      auto* e = new Enfants;  // NOLINT(cppcoreguidelines-owning-memory): lives to the end
      qAddPostRoutine([] {
        instance()._fin = true;
        instance().arreterTout();
      });
      return e;
    }();
    return *enfants;
  }

  // False once the application is ending: nothing more is started.
  bool ouvert() const { return !_fin; }

  void arreterTout() {
    for (QProcess* p : _enCours) p->kill();
    // Each run hears of its child's end through the event loop, then goes on to its own end.
    const QDeadlineTimer limite(kAttenteFinMs);
    while (!_enCours.empty() && !limite.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }

  // Holds a child in the list for as long as it lives.
  class Inscription {
   public:
    explicit Inscription(QProcess& p) : _p(p) { instance()._enCours.insert(&_p); }
    ~Inscription() { instance()._enCours.erase(&_p); }
    Inscription(const Inscription&) = delete;
    Inscription& operator=(const Inscription&) = delete;

   private:
    QProcess& _p;
  };

 private:
  static constexpr int kAttenteFinMs = 5000;

  std::set<QProcess*> _enCours;
  bool _fin = false;
};

}  // namespace

void arreterLesProcessus() { Enfants::instance().arreterTout(); }

QCoro::Task<IssueProcessus> executerProcessus(ExecutionProcessus e) {
  IssueProcessus issue;
  if (!Enfants::instance().ouvert()) co_return issue;
  // Before the process: a process destroyed while it runs still reports its output on its way out.
  QElapsedTimer depuisDebut;
  QElapsedTimer depuisSortie;
  QProcess processus;
  processus.setProgram(e.programme);
  processus.setArguments(e.arguments);
  // Nothing of ours reaches the child's input; an FFmpeg waiting for keys would otherwise hang.
  processus.setStandardInputFile(QProcess::nullDevice());
  if (!e.surSortie) processus.setStandardOutputFile(QProcess::nullDevice());
  if (!e.surErreurs) processus.setStandardErrorFile(QProcess::nullDevice());
  if (e.prioriteBasse) Ffmpeg::baisserPriorite(processus);

  auto lireSortie = [&] {
    const QByteArray morceau = processus.readAllStandardOutput();
    if (morceau.isEmpty()) return;
    depuisSortie.restart();
    e.surSortie(morceau);
  };
  auto lireErreurs = [&] {
    const QByteArray morceau = processus.readAllStandardError();
    if (morceau.isEmpty()) return;
    depuisSortie.restart();
    e.surErreurs(morceau);
  };
  if (e.surSortie) QObject::connect(&processus, &QProcess::readyReadStandardOutput, &processus, lireSortie);
  if (e.surErreurs) QObject::connect(&processus, &QProcess::readyReadStandardError, &processus, lireErreurs);

  // Known from before its start: one still starting at the application's end is stopped too, or its
  // run would wait for good for a start the ended event loop never reports.
  const Enfants::Inscription inscription(processus);
  processus.start(QIODevice::ReadOnly);
  // One named wrapper for every wait: the awaited member calls must not run on a temporary under g++ 12.
  auto attente = qCoro(processus);
  const bool lance = co_await attente.waitForStarted(30s);
  if (!lance || processus.state() != QProcess::Running) {
    QObject::disconnect(&processus, nullptr, nullptr, nullptr);
    co_return issue;
  }
  issue.demarre = true;
  depuisDebut.start();
  depuisSortie.start();
  if (e.surProcessus) e.surProcessus(&processus);

  while (processus.state() != QProcess::NotRunning) {
    co_await attente.waitForFinished(prochainRegard(e, depuisDebut, depuisSortie));
    if (processus.state() == QProcess::NotRunning) break;
    if (depasse(e.limite, depuisDebut) || depasse(e.silenceMax, depuisSortie)) {
      issue.coupe = true;
      processus.kill();
      co_await attente.waitForFinished(10s);
      break;
    }
  }
  // What the pipes still held when the child ended.
  if (e.surSortie) lireSortie();
  if (e.surErreurs) lireErreurs();
  QObject::disconnect(&processus, nullptr, nullptr, nullptr);
  issue.normale = processus.exitStatus() == QProcess::NormalExit && !issue.coupe;
  issue.code = processus.exitCode();
  if (e.surProcessus) e.surProcessus(nullptr);
  co_return issue;
}

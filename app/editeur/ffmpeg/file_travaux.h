#pragma once

#include <QCoro/QCoroTask>
#include <deque>
#include <functional>

// The one queue of background media jobs: they run one at a time, in the order asked, and a job
// that fails ends quietly so the next one runs.
class FileTravaux {
 public:
  using Travail = std::function<QCoro::Task<void>()>;

  // Shared by thumbnails and waveforms.
  static FileTravaux& commune();

  // Queues the job and starts the queue when it is idle; returns without waiting.
  void ajouter(Travail travail);
  bool enMarche() const { return _enMarche; }
  std::size_t enAttente() const { return _taches.size(); }

 private:
  QCoro::Task<void> _pomper();

  std::deque<Travail> _taches;
  bool _enMarche = false;
};

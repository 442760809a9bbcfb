#pragma once

// The first Qt player a process opens waits for GStreamer to read its registry and to load the
// plugins of a file's demuxer, decoders and sinks: most of a second on a busy machine, which the
// first play after a project opens waited for. The program does it ahead, while the user records.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace prechauffage_lecteurs {

// Starts the warm-up on a thread of its own, once; returns at once.
void lancer();

// Work done ahead on a thread of its own, which the process's end does not wait for: asked to stop,
// it is given `delai` to reach its next check, else left running to the process's exit. A first scan
// of the plugins cannot be stopped and takes seconds on a busy machine.
class TravailDAvance {
 public:
  using Travail = std::function<void(const std::atomic<bool>& arreter)>;
  TravailDAvance(Travail travail, std::chrono::milliseconds delai);
  ~TravailDAvance();
  TravailDAvance(const TravailDAvance&) = delete;
  TravailDAvance& operator=(const TravailDAvance&) = delete;

 private:
  struct Etat;
  std::shared_ptr<Etat> _etat;  // shared with the thread, which may outlive this object
  std::chrono::milliseconds _delai;
  std::thread _fil;
};

}  // namespace prechauffage_lecteurs

#pragma once

#include <signal.h>

#include <QObject>
#include <array>
#include <memory>

#include <orvane_capture/native/foundation/unique_fd.h>

class QSocketNotifier;

namespace orvane::runner {

// SIGTERM, SIGINT and SIGHUP (a session's logout, Ctrl+C in a terminal) end the program as a closed
// window does: the first one reaches the event loop through a pipe and ends it, so that the take,
// the editor's pending edits and the plugins are finished on the way out; a second one ends the
// process at once, with 128 + its number. A signal the program was started with ignored (nohup)
// stays ignored. One instance at a time, made after the QCoreApplication.
class TerminationSignals : public QObject {
  Q_OBJECT
 public:
  TerminationSignals();
  // Puts the previous dispositions back.
  ~TerminationSignals() override;
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

  // False when the pipe could not be made: the signals then keep their default action.
  bool installed() const { return notifier_ != nullptr; }

  static constexpr std::array<int, 3> kSignals{SIGTERM, SIGINT, SIGHUP};

 private:
  void Receive();

  UniqueFd read_end_;
  UniqueFd write_end_;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::array<struct sigaction, kSignals.size()> previous_{};
  std::array<bool, kSignals.size()> handled_{};
};

}  // namespace orvane::runner

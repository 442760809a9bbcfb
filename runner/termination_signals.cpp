#include "termination_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace orvane::runner {

namespace {

// Read by the handler, which may run on any thread: only lock-free atomics, write and _exit.
std::atomic<int> write_end{-1};
std::atomic<int> received{0};
static_assert(std::atomic<int>::is_always_lock_free);

void OnTerminationSignal(int number) {
  // The first signal's quit may be finishing a take; the user who sends another wants out now.
  if (received.fetch_add(1) > 0) _exit(128 + number);
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(number);
  const int fd = write_end.load();
  if (fd >= 0 && ::write(fd, &byte, 1) < 0) {
    // A full pipe already holds a byte that wakes the event loop.
  }
  errno = saved;
}

}  // namespace

TerminationSignals::TerminationSignals() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::fprintf(stderr, "runner: no pipe for signals (%s)\n", std::strerror(errno));
    return;
  }
  read_end_.Reset(ends[0]);
  write_end_.Reset(ends[1]);
  received = 0;
  write_end = write_end_.get();
  notifier_ = std::make_unique<QSocketNotifier>(read_end_.get(), QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &TerminationSignals::Receive);

  for (size_t i = 0; i < kSignals.size(); ++i) {
    if (::sigaction(kSignals[i], nullptr, &previous_[i]) != 0) continue;
    if ((previous_[i].sa_flags & SA_SIGINFO) == 0 && previous_[i].sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    handled_[i] = ::sigaction(kSignals[i], &action, nullptr) == 0;
  }
}

TerminationSignals::~TerminationSignals() {
  for (size_t i = 0; i < kSignals.size(); ++i) {
    if (handled_[i]) ::sigaction(kSignals[i], &previous_[i], nullptr);
  }
  write_end = -1;
  notifier_.reset();
}

void TerminationSignals::Receive() {
  unsigned char bytes[16];
  int number = 0;
  for (ssize_t count; (count = ::read(read_end_.get(), bytes, sizeof bytes)) > 0;) {
    if (number == 0) number = bytes[0];
  }
  if (number == 0) return;
  const char* name = sigabbrev_np(number);
  std::fprintf(stderr, "runner: SIG%s, quitting\n", name != nullptr ? name : "?");
  // Every event loop ends without asking any window first: nobody is there to answer a question,
  // and what a closed window finishes is finished once the loop has returned to main.
  QCoreApplication::exit(0);
}

}  // namespace orvane::runner

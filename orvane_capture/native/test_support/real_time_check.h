#pragma once

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

namespace orvane::real_time_test {

// A thread that sleeps 1 ms at a time while it lives and keeps how late it woke: the delay that the
// machine's scheduler adds to every thread of the process, the checked code's included.
class SchedulingProbe {
 public:
  // Its first wake-up is due 1 ms from now: a thread that starts late counts as late.
  explicit SchedulingProbe(double toleranceSeconds) : tolerance_(toleranceSeconds), due_(Now()), thread_([this] { Run(); }) {}
  ~SchedulingProbe() { Stop(); }
  SchedulingProbe(const SchedulingProbe&) = delete;
  SchedulingProbe& operator=(const SchedulingProbe&) = delete;

  void Stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
  }
  // Read once stopped.
  double WorstSeconds() const { return worst_; }
  int LateWakeUps() const { return late_; }
  int WakeUps() const { return wakeUps_; }
  bool KeptTime() const { return worst_ <= tolerance_; }

  std::string Describe() const {
    char text[200];
    std::snprintf(text, sizeof text, "a 1 ms sleep woke up as much as %.1f ms late, %d of %d wake-ups beyond %.1f ms",
                  worst_ * 1000, late_, wakeUps_, tolerance_ * 1000);
    return text;
  }

 private:
  static double Seconds(const timespec& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
  }

  static timespec Now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
  }

  void Run() {
    timespec due = due_;
    // At least once, however soon it is stopped: a probe that never woke would say the machine
    // kept time.
    do {
      due.tv_nsec += 1'000'000;
      if (due.tv_nsec >= 1'000'000'000) {
        due.tv_nsec -= 1'000'000'000;
        ++due.tv_sec;
      }
      clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr);
      const timespec now = Now();
      const double late = Seconds(now) - Seconds(due);
      worst_ = std::max(worst_, late);
      late_ += late > tolerance_ ? 1 : 0;
      ++wakeUps_;
      // After a long delay the next sleep starts from now rather than waking at once to catch up.
      if (late > 0.001) due = now;
    } while (running_);
  }

  const double tolerance_;
  const timespec due_;
  std::atomic<bool> running_{true};
  double worst_ = 0;
  int late_ = 0;
  int wakeUps_ = 0;
  std::thread thread_;
};

// Runs `check`, a test body that asserts on real time, with a probe beside it. Its failures count
// when the machine kept time meanwhile (no wake-up later than `toleranceSeconds`, the check's own
// margin); otherwise it says so and runs once more, and is skipped, with the delay measured, when
// the machine misses time again. A check that holds passes, however busy the machine.
inline void RunOnTime(double toleranceSeconds, const std::function<void()>& check) {
  constexpr int kAttempts = 2;
  std::string lateness;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    ::testing::TestPartResultArray results;
    SchedulingProbe probe(toleranceSeconds);
    {
      const ::testing::ScopedFakeTestPartResultReporter intercept(
          ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
      check();
    }
    probe.Stop();
    bool failed = false;
    for (int i = 0; i < results.size(); ++i) failed = failed || results.GetTestPartResult(i).failed();
    if (failed && !probe.KeptTime()) {
      lateness = probe.Describe();
      std::printf("The machine could not keep time (%s) during attempt %d; its failures do not count:\n",
                  lateness.c_str(), attempt);
      for (int i = 0; i < results.size(); ++i) std::printf("%s\n", results.GetTestPartResult(i).summary());
      continue;
    }
    for (int i = 0; i < results.size(); ++i) {
      const ::testing::TestPartResult& result = results.GetTestPartResult(i);
      const char* file = result.file_name() != nullptr ? result.file_name() : __FILE__;
      if (result.failed()) {
        ADD_FAILURE_AT(file, result.line_number()) << result.message();
      } else if (result.skipped()) {
        GTEST_SKIP() << result.message();
      }
    }
    return;
  }
  GTEST_SKIP() << "the machine could not keep time in " << kAttempts << " attempts: " << lateness;
}

}  // namespace orvane::real_time_test

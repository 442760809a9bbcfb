/*
 * Runs RunOnTime over four cases that pair a tolerance with a body that holds or fails. A fake
 * reporter collects what the check reports, and the test then compares the number of attempts, the
 * final outcome and the message with the case. A failure on time counts at once; a failure while
 * late is tried a second time and ends as a skip.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include <orvane_capture/native/test_support/real_time_check.h>

namespace orvane {
namespace {

enum class Outcome { passed, failed, skipped };

struct CheckCase {
  const char* name;
  double tolerance;  // 0 makes every wake-up of the probe late; a second, none
  bool holds;
  Outcome outcome;
  int attempts;
};
void PrintTo(const CheckCase& c, std::ostream* out) { *out << c.name; }

class RealTimeCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(RealTimeCheck, CountsFailuresOnlyWhenTheMachineKeptTime) {
  const CheckCase& c = GetParam();
  int attempts = 0;
  ::testing::TestPartResultArray results;
  {
    // Takes over the results of all threads, so a failure made on purpose does not fail this test.
    // The inner scope ends the takeover before the real expectations below.
    const ::testing::ScopedFakeTestPartResultReporter intercept(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
    real_time_test::RunOnTime(c.tolerance, [&] {
      ++attempts;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      EXPECT_TRUE(c.holds) << "late frame";
    });
  }
  EXPECT_EQ(attempts, c.attempts);
  Outcome outcome = Outcome::passed;
  std::string message;
  for (int i = 0; i < results.size(); ++i) {
    // The last result decides. A body that held leaves no result, and the outcome stays `passed`.
    outcome = results.GetTestPartResult(i).skipped() ? Outcome::skipped : Outcome::failed;
    message = results.GetTestPartResult(i).message();
  }
  EXPECT_EQ(outcome, c.outcome) << message;
  // A failure keeps the check's own words; a skip gives the delay measured.
  if (c.outcome != Outcome::passed) {
    const char* words = c.outcome == Outcome::failed ? "late frame" : "1 ms sleep woke up";
    EXPECT_NE(message.find(words), std::string::npos) << message;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RealTimeCheck,
    ::testing::Values(CheckCase{"HoldingOnTime", 1.0, true, Outcome::passed, 1},
                      CheckCase{"HoldingWhileLate", 0, true, Outcome::passed, 1},
                      CheckCase{"FailingOnTimeIsAFailure", 1.0, false, Outcome::failed, 1},
                      CheckCase{"FailingWhileLateIsRetriedThenSkipped", 0, false, Outcome::skipped, 2}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvane

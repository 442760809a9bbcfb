/*
 * Checks how log lines are built, appended to a file and echoed to standard output, and that the
 * clock does not run backwards. The fixture points XDG_DATA_HOME at an empty folder, so its tests
 * log through the real functions and then read the file back from disk. Captured output is
 * compared apart from the file, because only the echo carries the "[orvane] " prefix. Once-only
 * logging is driven from several threads and judged by the number of lines left.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <orvane_capture/native/foundation/clock.h>
#include <orvane_capture/native/foundation/diagnostics_log.h>

namespace orvane {
namespace {

// Points the local data folder at a fresh folder for the test.
class LogFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep test processes that run side by side out of each
    // other's folders.
    folder_ = std::filesystem::temp_directory_path() /
              ("orvane-log-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    setenv("XDG_DATA_HOME", folder_.c_str(), 1);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string Log() const {
    std::ifstream in(folder_ / "Orvane" / "diagnostics.log", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::filesystem::path folder_;
};

TEST(DiagnosticsLine, HasTheStampTwoBlanksTheMessageAndCrLf) {
  // The expected stamps are in UTC, so the zone is pinned first, and tzset makes the C library
  // take it up. Of 1773065107042 milliseconds the last three digits give the fraction, .042.
  setenv("TZ", "UTC", 1);
  tzset();
  // 2026-03-09 14:05:07.042 UTC
  EXPECT_EQ(FormatDiagnosticsLine("capture: started", 1773065107042), "2026-03-09 14:05:07.042  capture: started\r\n");
  EXPECT_EQ(FormatDiagnosticsLine("", 1773065107000), "2026-03-09 14:05:07.000  \r\n");
  EXPECT_EQ(FormatDiagnosticsLine("a\nb", 1773065107000), "2026-03-09 14:05:07.000  a\nb\r\n");
}

TEST_F(LogFolder, AppendsToTheFileAndEchoesWithThePrefix) {
  EXPECT_FALSE(DiagnosticsExist());
  ::testing::internal::CaptureStdout();
  DiagnosticsLog("writer: first");
  DiagnosticsLog("écrit : deuxième");
  const std::string echoed = ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(DiagnosticsExist());
  EXPECT_EQ(DiagnosticsLogPath(), (folder_ / "Orvane" / "diagnostics.log").string());

  const std::string file = Log();
  EXPECT_NE(file.find("  writer: first\r\n"), std::string::npos);
  EXPECT_NE(file.find("  écrit : deuxième\r\n"), std::string::npos);
  EXPECT_EQ(file.find("[orvane]"), std::string::npos);
  EXPECT_EQ(echoed.rfind("[orvane] ", 0), 0u);
  EXPECT_NE(echoed.find("\r\n[orvane] "), std::string::npos);
}

TEST_F(LogFolder, OnceOnlyLinesStayOnceUnderThreads) {
  ::testing::internal::CaptureStdout();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 250; ++i) LogHresultOnce("convert: input view", -22);
    });
  }
  for (auto& thread : threads) thread.join();
  LogHresultOnce("convert: output view", -22);
  // A new code under a known label adds no line: the label alone is the key, so "input view" and
  // "output view" make the two lines counted below.
  LogHresultOnce("convert: input view", 5);
  ::testing::internal::GetCapturedStdout();

  const std::string file = Log();
  size_t lines = 0;
  for (size_t at = file.find("\r\n"); at != std::string::npos; at = file.find("\r\n", at + 2)) ++lines;
  EXPECT_EQ(lines, 2u);
  EXPECT_NE(file.find("  convert: input view: 0xFFFFFFEA — Invalid argument\r\n"), std::string::npos);
}

TEST(Clock, IsMonotonicSeconds) {
  const double first = NowSeconds();
  const double second = NowSeconds();
  EXPECT_GT(first, 0);
  EXPECT_GE(second, first);
}

}  // namespace
}  // namespace orvane

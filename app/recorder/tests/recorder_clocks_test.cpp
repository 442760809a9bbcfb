/*
 * Runs each duration of one table through both clock formatters and compares the exact text:
 * minutes and seconds for the readout, a tenth more for the trim clock.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>

#include <app/recorder/recorder_clocks.h>

namespace {

using std::chrono::microseconds;

struct ClockCase {
  // Becomes the end of the test's name, so it must be unique and hold only letters, digits or
  // underscores.
  const char* name;
  microseconds duration;
  const char* readout;
  const char* trim;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in ClockCase's namespace.
void PrintTo(const ClockCase& c, std::ostream* out) { *out << c.name; }

class Clocks : public ::testing::TestWithParam<ClockCase> {};

TEST_P(Clocks, ReadAsTheRecorderShowsThem) {
  const ClockCase& c = GetParam();
  EXPECT_EQ(readoutClock(c.duration).toStdString(), c.readout);
  EXPECT_EQ(trimClock(c.duration).toStdString(), c.trim);
}

// 64-bit because the hour rows overflow a 32-bit int: 3912 * 1'000'000 is 3'912'000'000.
constexpr long long kSecond = 1'000'000;

// Tenths are cut, so 65.97 s expects 01:05.9; whole hours drop out, so 3912 s expects 05:12.
INSTANTIATE_TEST_SUITE_P(
    Durations, Clocks,
    ::testing::Values(ClockCase{"zero", microseconds(0), "00:00", "00:00.0"},
                      ClockCase{"justBelowATenth", microseconds(99'999), "00:00", "00:00.0"},
                      ClockCase{"truncatedNotRounded", microseconds(65 * kSecond + 970'000), "01:05", "01:05.9"},
                      ClockCase{"justBelowAMinute", microseconds(60 * kSecond - 1), "00:59", "00:59.9"},
                      ClockCase{"oneMinute", microseconds(60 * kSecond), "01:00", "01:00.0"},
                      ClockCase{"hourNotShown", microseconds((3600 + 5 * 60 + 12) * kSecond), "05:12", "05:12.0"},
                      ClockCase{"hourNotShownWithTenths", microseconds((3600 + 2 * 60 + 3) * kSecond + 400'000),
                                "02:03", "02:03.4"},
                      ClockCase{"lastSecondOfTheHour", microseconds(3600 * kSecond - 1), "59:59", "59:59.9"},
                      ClockCase{"negativeReadsAsZero", microseconds(-1'500'000), "00:00", "00:00.0"}),
    [](const ::testing::TestParamInfo<ClockCase>& info) { return std::string(info.param.name); });

}  // namespace

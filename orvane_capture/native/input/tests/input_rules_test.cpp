/*
 * Tests the input rules that need no X server: rounding, mapping a screen position into the
 * recorded monitor, choosing the click entry for a button event, and filtering key repeats. The
 * first three are plain functions checked with fixed inputs, two of them through case tables.
 * KeyRepeatFilter is the exception: it remembers which keys are down, so the order of its calls
 * decides the answers.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <orvane_capture/native/input/input_rules.h>
#include <orvane_capture/native/platform/x11/key_grabs.h>

namespace orvane {
namespace {

TEST(InputRounding, TimesToTheMillisecondAndPositionsToATenthHalvesAwayFromZero) {
  // Halves exactly representable in binary, so the table shows the rule and not float noise.
  EXPECT_DOUBLE_EQ(RoundToMillisecond(0.0625), 0.063);
  EXPECT_DOUBLE_EQ(RoundToMillisecond(-0.0625), -0.063);
  EXPECT_DOUBLE_EQ(RoundToMillisecond(2.0004), 2.0);
  EXPECT_DOUBLE_EQ(RoundToMillisecond(2.0006), 2.001);
  // 0.25 is 2.5 tenths and goes to 3; the negative twin below goes to -3, so the sign does not
  // change the magnitude.
  EXPECT_DOUBLE_EQ(RoundToTenth(0.25), 0.3);
  EXPECT_DOUBLE_EQ(RoundToTenth(-0.25), -0.3);
  EXPECT_DOUBLE_EQ(RoundToTenth(12.34), 12.3);
}

struct PositionCase {
  const char* name;
  int x;
  int y;
  // Largest x that may be returned, inclusive. The limits cap the result but do not decide whether
  // the point is inside: x 3839 is still accepted with a limit of 1918.
  int32_t widthLimit;
  int32_t heightLimit;
  std::optional<MonitorPoint> expected;
};
void PrintTo(const PositionCase& c, std::ostream* out) { *out << c.name; }

class MonitorPosition : public ::testing::TestWithParam<PositionCase> {};

// The recorded monitor is the right one of two: 1920 x 1080 at x 1920.
TEST_P(MonitorPosition, IsInsideRelativeAndClamped) {
  const PositionCase& c = GetParam();
  // Half-open on both axes: x runs from 1920 to 3839 and y from 0 to 1079. Pixel 3839 gives 3839 -
  // 1920 = 1919, while 3840 already gives no position.
  const MonitorRect monitor{1920, 0, 1920, 1080};
  const std::optional<MonitorPoint> got = PositionInMonitor(c.x, c.y, monitor, c.widthLimit, c.heightLimit);
  ASSERT_EQ(got.has_value(), c.expected.has_value());
  // The assertion above made both optionals agree, so an expected miss ends here, before either is
  // dereferenced.
  if (!got) return;
  EXPECT_DOUBLE_EQ(got->x, c.expected->x);
  EXPECT_DOUBLE_EQ(got->y, c.expected->y);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MonitorPosition,
    ::testing::Values(PositionCase{"TopLeftCorner", 1920, 0, 1920, 1080, MonitorPoint{0, 0}},
                      PositionCase{"LastPixel", 3839, 1079, 1920, 1080, MonitorPoint{1919, 1079}},
                      PositionCase{"RightEdgeIsOutside", 3840, 5, 1920, 1080, std::nullopt},
                      PositionCase{"BottomEdgeIsOutside", 2000, 1080, 1920, 1080, std::nullopt},
                      PositionCase{"OtherMonitor", 1919, 5, 1920, 1080, std::nullopt},
                      PositionCase{"AboveTheMonitor", 2000, -1, 1920, 1080, std::nullopt},
                      // The video is the monitor rounded down to even sizes: the edge stays within it.
                      PositionCase{"ClampedToTheVideo", 3839, 1079, 1918, 1078, MonitorPoint{1918, 1078}},
                      PositionCase{"ClampIncludesTheEnd", 3838, 1078, 1918, 1078, MonitorPoint{1918, 1078}}),
    [](const auto& info) { return std::string(info.param.name); });

struct ButtonCase {
  const char* name;
  uint32_t button;
  bool pressed;
  // A null pointer also means expectedKind is not read.
  const char* expectedButton;  // nullptr: no entry
  const char* expectedKind;
};
void PrintTo(const ButtonCase& c, std::ostream* out) { *out << c.name; }

class ButtonTable : public ::testing::TestWithParam<ButtonCase> {};

TEST_P(ButtonTable, GivesTheClickEntry) {
  const ButtonCase& c = GetParam();
  const std::optional<ButtonEntry> entry = ClickEntryFor(c.button, c.pressed);
  // Must return before the string comparisons, which would dereference an empty entry.
  if (c.expectedButton == nullptr) {
    EXPECT_FALSE(entry);
    return;
  }
  ASSERT_TRUE(entry);
  EXPECT_STREQ(entry->button, c.expectedButton);
  EXPECT_STREQ(entry->kind, c.expectedKind);
}

// X numbers the buttons 1 left, 2 middle, 3 right and 4 to 7 for the wheel. In this table a
// release gives an entry for the left button alone; the other buttons report their press, and
// wheel steps report nothing.
INSTANTIATE_TEST_SUITE_P(Cases, ButtonTable,
                         ::testing::Values(ButtonCase{"LeftDown", 1, true, "left", "down"},
                                           ButtonCase{"LeftUp", 1, false, "left", "up"},
                                           ButtonCase{"RightDown", 3, true, "right", "down"},
                                           ButtonCase{"RightUpIgnored", 3, false, nullptr, nullptr},
                                           ButtonCase{"MiddleDown", 2, true, "other", "down"},
                                           ButtonCase{"MiddleUpIgnored", 2, false, nullptr, nullptr},
                                           ButtonCase{"BackDown", 8, true, "other", "down"},
                                           ButtonCase{"ForwardDown", 9, true, "other", "down"},
                                           ButtonCase{"ForwardUpIgnored", 9, false, nullptr, nullptr},
                                           ButtonCase{"WheelUp", 4, true, nullptr, nullptr},
                                           ButtonCase{"WheelDown", 5, true, nullptr, nullptr},
                                           ButtonCase{"WheelLeft", 6, true, nullptr, nullptr},
                                           ButtonCase{"WheelRight", 7, true, nullptr, nullptr},
                                           ButtonCase{"DisabledButton", 0, true, nullptr, nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KeyRepeat, AHeldKeyCountsOnceUntilReleased) {
  // Holds one state per keycode: a press counts if that key was not already down, and Release
  // makes it count again. Key 40 therefore passes while 39 is still held.
  KeyRepeatFilter filter;
  EXPECT_TRUE(filter.Press(39));
  EXPECT_FALSE(filter.Press(39));  // the server's repeats while the key stays down
  EXPECT_FALSE(filter.Press(39));
  EXPECT_TRUE(filter.Press(40));  // another key is its own
  filter.Release(39);
  EXPECT_TRUE(filter.Press(39));
}

}  // namespace
}  // namespace orvane

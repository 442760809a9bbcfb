#include <gtest/gtest.h>

#include <runner/window_placement.h>

namespace orvane::runner {
namespace {

struct PlacementCase {
  const char* name;
  WorkArea work_area;
  int dpi;
  WindowPlacement expected;
};

void PrintTo(const PlacementCase& c, std::ostream* out) { *out << c.name; }

class MainWindowPlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(MainWindowPlacement, FitsAndCentresTheWindow) {
  const auto& c = GetParam();
  const WindowPlacement placed = PlaceMainWindow(c.work_area, c.dpi);
  EXPECT_EQ(placed.logical_width, c.expected.logical_width);
  EXPECT_EQ(placed.logical_height, c.expected.logical_height);
  EXPECT_EQ(placed.physical_width, c.expected.physical_width);
  EXPECT_EQ(placed.physical_height, c.expected.physical_height);
  EXPECT_EQ(placed.x, c.expected.x);
  EXPECT_EQ(placed.y, c.expected.y);
}

INSTANTIATE_TEST_SUITE_P(
    WorkAreas, MainWindowPlacement,
    ::testing::Values(
        // 1080 high at 100 %, a 40-pixel taskbar: the full size, centred.
        PlacementCase{"hd_100", {0, 0, 1920, 1040}, 96, {700, 120, 520, 800, 520, 800}},
        // 768 high with a 40-pixel taskbar: 728 - 12 = 716.
        PlacementCase{"wxga_taskbar", {0, 0, 1366, 728}, 96, {423, 6, 520, 716, 520, 716}},
        // Very short screens never go below 620; the origin stays inside the work area.
        PlacementCase{"short", {0, 0, 1024, 600}, 96, {252, 0, 520, 620, 520, 620}},
        // 150 %: 780 x 1200 physical pixels, still centred.
        PlacementCase{"qhd_150", {0, 0, 2560, 1560}, 144, {890, 180, 520, 800, 780, 1200}},
        // A work area that does not start at the origin (taskbar on top, second screen).
        PlacementCase{"offset", {1920, 40, 1920, 1040}, 96, {2620, 160, 520, 800, 520, 800}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MulDiv, RoundsHalfAwayFromZero) {
  EXPECT_EQ(MulDiv(728, 96, 96), 728);
  EXPECT_EQ(MulDiv(1, 3, 2), 2);
  EXPECT_EQ(MulDiv(-1, 3, 2), -2);
  EXPECT_EQ(MulDiv(1079, 96, 144), 719);
  EXPECT_EQ(MulDiv(5, 5, 0), -1);
}

}  // namespace
}  // namespace orvane::runner

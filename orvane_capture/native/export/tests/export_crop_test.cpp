/*
 * Checks how a crop window follows the cursor over a recorded take, and how the cursor's place is
 * looked up between recorded samples. The crop tests build a window for a take size and zoom, then
 * feed it cursor points with rising times; each window keeps its centre from one step to the next,
 * so the order of the steps matters. The expected numbers encode a dead zone, an exponential glide
 * and a stop at the take's edges. The lookup tests fill a take's metadata with samples and ask for
 * one instant.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <orvane_capture/native/foundation/take_metadata.h>
#include <orvane_capture/native/export/vertical_crop.h>

namespace orvane {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// One row of the size table. The name becomes part of the test's name, so it must be unique and
// hold just letters, digits or underscores.
struct WindowCase {
  const char* name;
  int width;
  int height;
  double zoom;
  double cropWidth;
  double cropHeight;
};
// GoogleTest finds this by argument type and prints the row's name in place of its raw bytes.
void PrintTo(const WindowCase& c, std::ostream* out) { *out << c.name; }

class CropWindow : public ::testing::TestWithParam<WindowCase> {};

TEST_P(CropWindow, IsNineBySixteenAtTheZoom) {
  const WindowCase& c = GetParam();
  const CursorCrop crop = VerticalCrop(c.width, c.height, c.zoom);
  EXPECT_EQ(crop.cropWidth(), c.cropWidth);
  EXPECT_EQ(crop.cropHeight(), c.cropHeight);
}

// Sizes are whole pixels: at zoom 1 the width is 1080 x 9 / 16 = 607.5, given as 608. A take
// narrower than 9:16 limits the width instead: 300 wide gives 300 x 16 / 9 = 533 high.
INSTANTIATE_TEST_SUITE_P(Table, CropWindow,
                         ::testing::Values(WindowCase{"DefaultZoom", 1920, 1080, 1.5, 405, 720},
                                           WindowCase{"ZoomOne", 1920, 1080, 1, 608, 1080},
                                           WindowCase{"ZoomFour", 1280, 720, 4, 101, 180},
                                           WindowCase{"NarrowTake", 300, 1000, 1, 300, 533},
                                           WindowCase{"ZoomBelowOneIsOne", 1920, 1080, 0.5, 608, 1080},
                                           WindowCase{"ZoomNotFiniteIsOne", 1920, 1080, kNaN, 608, 1080}),
                         [](const auto& info) { return std::string(info.param.name); });

// The landscape window keeps the take's shape; it glides as the vertical one does.
TEST(ZoomedWindow, IsTheTakesShapeAtTheZoomAndGlidesTheSame) {
  const std::pair<double, std::pair<double, double>> sizes[] = {
      {1.5, {1280, 720}}, {1, {1920, 1080}}, {4, {480, 270}}, {kNaN, {1920, 1080}}};
  for (const auto& [zoom, size] : sizes) {
    const CursorCrop crop = ZoomedCrop(1920, 1080, zoom);
    EXPECT_EQ(crop.cropWidth(), size.first) << zoom;
    EXPECT_EQ(crop.cropHeight(), size.second) << zoom;
  }
  CursorCrop zoomed = ZoomedCrop(1920, 1080, 1.5);
  // The first step opens centred wherever the cursor is: (1920 - 1280) / 2 = 320.
  const SourceRect first = zoomed.Step(CursorPoint{1800, 540}, 0);
  EXPECT_EQ(first.left, 320);
  EXPECT_EQ(first.right - first.left, 1280);
  zoomed.Step(CursorPoint{1800, 540}, 0.5);
  // The dead zone is 0.12 of the window's shorter side, here the height: 86.4 px, leaving 753.6 of
  // the 840 px to glide.
  const double beyondDeadZone = 840 - 0.12 * 720;
  EXPECT_NEAR(zoomed.centerX(), 960 + beyondDeadZone * (1 - std::exp(-1.0 / 3)), 1e-9);
  SourceRect last = first;
  // The glide aims at 1800 - 86.4 = 1713.6, but the centre can go no further than 1920 - 640 =
  // 1280, so the right edge comes to rest on the take's.
  for (int frame = 0; frame < 120; ++frame) last = zoomed.Step(CursorPoint{1800, 540}, 0.5 + frame / 30.0);
  EXPECT_EQ(last.right, 1920);
  EXPECT_EQ(last.top, 180);
}

TEST(CropGlide, OpensCentredThenGlidesToTheRestingCursorAndStaysInside) {
  CursorCrop crop = VerticalCrop(1920, 1080, 1.5);
  const SourceRect first = crop.Step(CursorPoint{100, 100}, 0);
  // (1920 - 405) / 2 is 757.5, rounded to 758.
  EXPECT_EQ(first.left, 758);
  EXPECT_EQ(first.top, 180);
  EXPECT_EQ(first.right - first.left, 405);
  EXPECT_EQ(first.bottom - first.top, 720);

  SourceRect previous = first;
  for (int frame = 1; frame <= 60; ++frame) {
    const SourceRect rect = crop.Step(CursorPoint{100, 100}, frame / 60.0);
    // With the cursor at rest the window may pause but never turn back.
    EXPECT_LE(rect.left, previous.left);
    EXPECT_LE(rect.top, previous.top);
    previous = rect;
  }
  // The goal, 100 + 48.6 = 148.6, is less than half the window's width, 202.5, so the left edge
  // stops at 0.
  EXPECT_EQ(previous.left, 0);
  EXPECT_EQ(previous.top, 0);
  const SourceRect later = crop.Step(CursorPoint{100, 100}, 2);
  EXPECT_EQ(later.left, 0);
  EXPECT_EQ(later.top, 0);
}

TEST(CropGlide, CursorInsideTheDeadZoneMovesNothing) {
  CursorCrop crop = VerticalCrop(1920, 1080, 1.5);
  crop.Step(CursorPoint{1000, 540}, 0);  // 40 px off; the dead zone is 48.6 px
  for (int frame = 1; frame <= 30; ++frame) crop.Step(CursorPoint{1000, 540}, frame / 60.0);
  EXPECT_DOUBLE_EQ(crop.centerX(), 960);
  EXPECT_DOUBLE_EQ(crop.centerY(), 540);
}

TEST(CropGlide, AJumpInTimeMovesAsATenthOfASecond) {
  CursorCrop crop = VerticalCrop(1920, 1080, 1.5);
  crop.Step(CursorPoint{1160, 540}, 0);
  crop.Step(CursorPoint{1160, 540}, 0.5);
  const double beyondDeadZone = 200 - 48.6;
  // The half second counts as 0.1 s against a time constant of 0.3 s, hence the exponent of -1/3:
  // 151.4 x 0.283 moves the centre about 42.9 px. Uncapped, it would move about 122.8.
  EXPECT_NEAR(crop.centerX(), 960 + beyondDeadZone * (1 - std::exp(-1.0 / 3)), 1e-9);
  EXPECT_DOUBLE_EQ(crop.centerY(), 540);
}

TEST(CropGlide, FarOffOrDamagedCursorKeepsTheWindowInsideTheTake) {
  CursorCrop crop = VerticalCrop(1920, 1080, 1.5);
  crop.Step(std::nullopt, 0);
  // One coordinate that is not a number is enough for the point to leave the centre where it was.
  crop.Step(CursorPoint{kNaN, 100}, 0.05);
  EXPECT_DOUBLE_EQ(crop.centerX(), 960);
  crop.Step(CursorPoint{kInfinity, kInfinity}, 0.1);
  EXPECT_DOUBLE_EQ(crop.centerX(), 960);
  for (int frame = 0; frame < 120; ++frame) {
    // 1e300 is finite, so unlike the points before it this one does pull the window, and the edges
    // must hold at every step.
    const SourceRect rect = crop.Step(CursorPoint{1e300, 1e300}, 0.2 + frame / 60.0);
    ASSERT_GE(rect.left, 0);
    ASSERT_GE(rect.top, 0);
    ASSERT_LE(rect.right, 1920);
    ASSERT_LE(rect.bottom, 1080);
  }
  const SourceRect corner = crop.Step(CursorPoint{1e300, 1e300}, 3);
  EXPECT_EQ(corner.right, 1920);
  EXPECT_EQ(corner.bottom, 1080);
}

TEST(CropGlide, WithoutCursorTheWindowStaysCentred) {
  CursorCrop crop = VerticalCrop(1920, 1080, 1.5);
  for (int frame = 0; frame < 30; ++frame) {
    const SourceRect rect = crop.Step(std::nullopt, frame / 60.0);
    EXPECT_EQ(rect.left, 758);
    EXPECT_EQ(rect.top, 180);
  }
}

// A row of the lookup table: samples as time, x, y, the instant asked for, and the point expected,
// or none.
struct CursorCase {
  const char* name;
  std::vector<CursorSample> samples;
  double t;
  std::optional<CursorPoint> expected;
};
void PrintTo(const CursorCase& c, std::ostream* out) { *out << c.name; }

class CursorLookup : public ::testing::TestWithParam<CursorCase> {};

TEST_P(CursorLookup, InterpolatesBetweenSamples) {
  TakeMetadata metadata;
  metadata.cursor = GetParam().samples;
  const std::optional<CursorPoint> found = metadata.CursorAt(GetParam().t);
  const std::optional<CursorPoint>& expected = GetParam().expected;
  // Stops here if just one side has a point, so both can be dereferenced after the return below.
  ASSERT_EQ(found.has_value(), expected.has_value());
  if (!expected) return;
  EXPECT_DOUBLE_EQ(found->x, expected->x);
  EXPECT_DOUBLE_EQ(found->y, expected->y);
}

const std::vector<CursorSample> kPath{{1, 10, 100}, {2, 20, 200}, {3, 40, 0}, {4, 40, 0}};

// Outside the samples the nearest usable end holds. At 2.25, a quarter of the way from (20, 200)
// to (40, 0), the point is (25, 150). A sample with a damaged time or coordinate is passed over:
// at 1.5 its neighbours at 1 and 2 give (15, 150).
INSTANTIATE_TEST_SUITE_P(
    Table, CursorLookup,
    ::testing::Values(CursorCase{"NoSamples", {}, 1, std::nullopt},
                      CursorCase{"BeforeTheFirst", kPath, 0.5, CursorPoint{10, 100}},
                      CursorCase{"AtTheFirst", kPath, 1, CursorPoint{10, 100}},
                      CursorCase{"AfterTheLast", kPath, 9, CursorPoint{40, 0}},
                      CursorCase{"Between", kPath, 2.25, CursorPoint{25, 150}},
                      CursorCase{"OnASample", kPath, 3, CursorPoint{40, 0}},
                      CursorCase{"RepeatedTimeTakesTheLater", {{1, 0, 0}, {2, 5, 5}, {2, 9, 9}, {3, 1, 1}}, 2, CursorPoint{9, 9}},
                      CursorCase{"DamagedSampleIsSkipped",
                                 {{1, 10, 100}, {1.5, kNaN, 1e3}, {2, 20, 200}, {3, 30, 300}},
                                 1.5,
                                 CursorPoint{15, 150}},
                      CursorCase{"DamagedEndsAreSkipped",
                                 {{kInfinity, 0, 0}, {1, 10, 100}, {2, 20, 200}, {3, kNaN, 0}},
                                 5,
                                 CursorPoint{20, 200}},
                      CursorCase{"OnlyDamagedSamples", {{1, kNaN, 0}, {kNaN, 1, 1}}, 1, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvane

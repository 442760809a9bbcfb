/*
 * Draws click rings on a plain grey frame and reads single pixels back to check their place,
 * colour and lifetime. Build takes the display scale and the presses, then Draw is called with a
 * time and a transform and says whether it drew anything. The probes are placed with the fixture's
 * own radius formula, which must follow the one used for drawing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <orvane_capture/native/export/click_rings.h>
#include <orvane_capture/native/capture/gpu_device.h>

namespace orvane {
namespace {

struct Pixel {
  int b = 0;
  int g = 0;
  int r = 0;
};

constexpr int kGrey = 128;

class RingDrawing : public ::testing::Test {
 protected:
  RingDrawing() : surface_(CreateBgraFrame(240, 120)) { Clear(); }

  void Clear() {
    for (int y = 0; y < surface_->height; ++y) {
      // Filled row by row because linesize may be wider than the 4 bytes per pixel in use.
      std::memset(surface_->data[0] + y * surface_->linesize[0], kGrey, surface_->width * 4);
    }
  }
  Pixel At(int x, int y) const {
    const uint8_t* p = surface_->data[0] + y * surface_->linesize[0] + x * 4;
    return Pixel{p[0], p[1], p[2]};
  }
  bool IsGrey(int x, int y) const {
    const Pixel p = At(x, y);
    return p.b == kGrey && p.g == kGrey && p.r == kGrey;
  }
  // The ring's outline passes through (x + radius, y) at time t after the press.
  static double Radius(double age, double scale = 1) {
    // u falls from 1 at the press to 0 at the end of its life, so the ring grows from 13 to 46 px,
    // fastest at first.
    const double u = 1 - age / ClickRings::kLifeSeconds;
    return (13 + 33 * (1 - u * u * u)) * scale;
  }

  FramePtr surface_;
};

TEST_F(RingDrawing, EachPressGrowsItsOwnColouredRingAndFades) {
  ClickRings rings;
  // The presses are given out of time order, and a scale of 0.5 still draws rings at the size for
  // 1.
  ASSERT_TRUE(rings.Build(0.5, {{1.2, 170, 60, true}, {1.0, 60, 60, false}}));
  ASSERT_TRUE(rings.Draw(*surface_, 1.3, RingTransform{}));

  // Left button, 0.3 s old: violet (blue first), faint.
  const Pixel violet = At(60 + static_cast<int>(std::lround(Radius(0.3))), 60);
  EXPECT_GT(violet.b, kGrey + 10);
  EXPECT_GT(violet.r, violet.g);
  // Other button, 0.1 s old: orange (red first), strong.
  const Pixel orange = At(170 + static_cast<int>(std::lround(Radius(0.1))), 60);
  EXPECT_GT(orange.r, kGrey + 50);
  EXPECT_GT(orange.g, orange.b);
  EXPECT_LT(orange.b, kGrey);
  // The white dot at each press, and nothing far from them.
  const Pixel dot = At(170, 60);
  EXPECT_GT(std::min({dot.r, dot.g, dot.b}), kGrey + 50);
  EXPECT_TRUE(IsGrey(115, 5));

  Clear();
  ASSERT_TRUE(rings.Draw(*surface_, 1.5, RingTransform{}));
  // Stops at 115 because the other ring, centred on 170, can reach left to 124.
  for (int x = 0; x < 115; ++x) ASSERT_TRUE(IsGrey(x, 60)) << x;  // the violet ring is over
  EXPECT_FALSE(IsGrey(170, 60));

  Clear();
  EXPECT_FALSE(rings.Draw(*surface_, 1.7, RingTransform{}));
  EXPECT_FALSE(rings.Draw(*surface_, 0.9, RingTransform{}));
  EXPECT_TRUE(IsGrey(170, 60));
  EXPECT_TRUE(IsGrey(60, 60));
}

TEST_F(RingDrawing, TransformAndDisplayScalePlaceAndSizeTheRing) {
  ClickRings rings;
  ASSERT_TRUE(rings.Build(2, {{0, 100, 100, true}}));
  // Take pixels (100, 100) land at output (60, 60): half size, moved by (-10, -10).
  ASSERT_TRUE(rings.Draw(*surface_, 0.1, RingTransform{0.5, 0.5, 10, 10}));
  EXPECT_FALSE(IsGrey(60, 60));
  // Scale 2 doubles the radius in take pixels and the transform halves it again, so the outline
  // lies about 30 px from the centre.
  const int edge = 60 + static_cast<int>(std::lround(Radius(0.1, 2) * 0.5));
  EXPECT_GT(At(edge, 60).r, kGrey + 50);
  EXPECT_TRUE(IsGrey(edge + 6, 60));
}

TEST_F(RingDrawing, DamagedPressesAndEmptyListsDrawNothing) {
  ClickRings none;
  ASSERT_TRUE(none.Build(1, {}));
  EXPECT_FALSE(none.Draw(*surface_, 0, RingTransform{}));

  ClickRings damaged;
  // Positions that are not finite are dropped without making Build fail.
  ASSERT_TRUE(damaged.Build(1, {{0, std::nan(""), 10, false}, {0, 10, INFINITY, false}}));
  EXPECT_TRUE(damaged.empty());
  EXPECT_FALSE(damaged.Draw(*surface_, 0.1, RingTransform{}));
}

TEST(RingLife, AliveFromThePressForFourTenthsAndAHalf) {
  ClickRings rings;
  rings.Build(1, {{2, 0, 0, false}, {1, 0, 0, false}});
  EXPECT_FALSE(rings.AliveAt(0.99));
  EXPECT_TRUE(rings.AliveAt(1));
  EXPECT_TRUE(rings.AliveAt(1.45));
  EXPECT_FALSE(rings.AliveAt(1.5));
  EXPECT_TRUE(rings.AliveAt(2.2));
  // With the check at 1.45, this puts the end of a ring's life between 0.45 and 0.46 s.
  EXPECT_FALSE(rings.AliveAt(2.46));
}

}  // namespace
}  // namespace orvane

#include <gtest/gtest.h>

#include <orvane_capture/native/recording/surface_damage.h>

namespace orvane {
namespace {

DamageRegion At(int left, int top, int right, int bottom) {
  DamageRegion region;
  region.Add(SourceRect{left, top, right, bottom});
  return region;
}

struct NeededCase {
  const char* name;
  int taken_before;    // pictures taken before the surface is converted
  int taken_after;     // pictures taken since
  bool whole;          // the whole picture must be converted
  long long area;      // else: the pixels that must be
};
void PrintTo(const NeededCase& c, std::ostream* out) { *out << c.name; }

class SurfaceDamageNeeded : public ::testing::TestWithParam<NeededCase> {};

// Picture n changes the 10x10 square at (10 n, 0): a surface needs every square since its picture.
TEST_P(SurfaceDamageNeeded, CoversEveryChangeSinceTheSurfacesPicture) {
  const NeededCase& c = GetParam();
  SurfaceDamage damage(2);
  int n = 0;
  auto take = [&] {
    damage.Taken(At(10 * n, 0, 10 * n + 10, 10));
    ++n;
  };
  for (int i = 0; i < c.taken_before; ++i) take();
  if (c.taken_before > 0) damage.Converted(0);
  for (int i = 0; i < c.taken_after; ++i) take();
  const auto needed = damage.Needed(0);
  ASSERT_EQ(!needed, c.whole);
  if (needed) {
    EXPECT_EQ(needed->area(), c.area);
  }
  // The other surface never held a picture.
  EXPECT_FALSE(damage.Needed(1));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SurfaceDamageNeeded,
    ::testing::Values(NeededCase{"NeverConverted", 0, 3, true, 0}, NeededCase{"UpToDate", 3, 0, false, 0},
                      NeededCase{"OnePictureBehind", 3, 1, false, 100},
                      NeededCase{"ThreePicturesBehind", 3, 3, false, 300},
                      NeededCase{"BehindMoreThanTheChangesKept", 1, 40, true, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SurfaceDamage, ALostSurfaceIsConvertedWhole) {
  SurfaceDamage damage(1);
  damage.Taken(At(0, 0, 4, 4));
  damage.Converted(0);
  damage.Taken(At(0, 0, 2, 2));
  damage.Lost(0);
  EXPECT_FALSE(damage.Needed(0));
}

TEST(DamageRegion, MergesWhatOverlapsAndAlignsToWholeBlocks) {
  DamageRegion region;
  region.Add(SourceRect{3, 3, 9, 9});
  region.Add(SourceRect{8, 8, 12, 12});  // overlaps: one rectangle
  region.Add(SourceRect{40, 1, 41, 2});  // apart
  region.Add(SourceRect{5, 5, 5, 9});    // empty
  ASSERT_EQ(region.rects().size(), 2u);
  const DamageRegion aligned = region.AlignedFor(50, 11);
  ASSERT_EQ(aligned.rects().size(), 2u);
  const SourceRect& first = aligned.rects()[0];
  EXPECT_EQ(first.left, 0);
  EXPECT_EQ(first.top, 2);
  EXPECT_EQ(first.right, 16);
  EXPECT_EQ(first.bottom, 11);  // clipped to the picture
  const SourceRect& second = aligned.rects()[1];
  EXPECT_EQ(second.left, 32);
  EXPECT_EQ(second.right, 48);
  EXPECT_EQ(second.top, 0);
  EXPECT_EQ(second.bottom, 2);
}

}  // namespace
}  // namespace orvane

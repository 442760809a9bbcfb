#include <gtest/gtest.h>

#include <cstdint>

#include <orvane_capture/native/capture/frame_grid.h>

namespace orvane {
namespace {

// Frames every 10 ms from 100 s, grabbed from 2 ms before their time up to 1 ms after it.
TEST(FrameGrid, PicksTheFrameWhoseGrabIsDueOrNext) {
  const FrameGrid grid(100.0, 0.010, 0.002, 0.001);
  struct Case {
    double now;
    int64_t after;
    int64_t frame;
  };
  const Case cases[] = {
      {99.5, -1000, -50},     // before the grid's first frame: its earlier times, as they come
      {99.9985, -1000, 0},    // half a millisecond into frame 0's grab, from 99.998
      {100.0005, -1000, 0},   // past frame 0's time, still in time for its grab
      {100.0015, -1000, 1},   // too late for frame 0: frame 1 is the next
      {100.007, -1000, 1},    // ahead of frame 1's grab, which is from 100.008
      {100.0085, -1000, 1},
      {100.0105, -1000, 1},   // just after frame 1's time
      {100.0115, -1000, 2},   // too late for frame 1
      {100.0085, 1, 2},       // frame 1 already grabbed
      {100.0085, 5, 6},       // later frames already grabbed
      {103.4581, -1000, 346}, // far into the take
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "now " << c.now << " after " << c.after);
    EXPECT_EQ(grid.NextFrame(c.now, c.after), c.frame);
  }
  EXPECT_DOUBLE_EQ(grid.GrabTime(0), 99.998);
  EXPECT_DOUBLE_EQ(grid.GrabTime(346), 103.458);
}

}  // namespace
}  // namespace orvane

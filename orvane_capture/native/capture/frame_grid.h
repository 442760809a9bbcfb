#pragma once

#include <cstdint>

namespace orvane {

// A take's frame times, first + k * period (NowSeconds), and when the capture grabs for each of
// them: from `lead` seconds before the frame's time, so that the picture shown at that time is the
// screen as it stood then, up to `late` seconds after it for a grab that could not start sooner.
class FrameGrid {
 public:
  FrameGrid(double first, double period, double lead, double late);

  // The frame after `after` whose grab is the next to make at `now`: the one whose time is at most
  // `late` behind `now`, or the next one to come.
  int64_t NextFrame(double now, int64_t after) const;
  double GrabTime(int64_t frame) const { return first_ + static_cast<double>(frame) * period_ - lead_; }

 private:
  double first_;
  double period_;
  double lead_;
  double late_;
};

}  // namespace orvane

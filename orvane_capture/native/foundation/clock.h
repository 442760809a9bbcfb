#pragma once

namespace orvane {

// Seconds on CLOCK_MONOTONIC: the one clock of video frames, sound packets and cursor samples.
double NowSeconds();

}  // namespace orvane

/*
 * Reads the monotonic clock as seconds, or 0 when the read fails.
 */
#include "clock.h"

#include <time.h>

namespace orvane {

double NowSeconds() {
  timespec now{};
  if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return 0;
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace orvane

#pragma once

// One voice's start as the playback's synchro keeps it: when it may be heard at the soonest and when
// its first frame is heard. Set on the window's thread, read and marked by the mixer's on every mix
// without a lock.

#include <atomic>
#include <cstdint>

struct DepartVoix {
  // On the voices' clock (nanosecondes()): the frames mixed before stay silent.
  std::atomic<std::int64_t> pasAvantNs{0};
  // When the start's first frame is heard; -1 while nothing of it is mixed.
  std::atomic<std::int64_t> entendueNs{-1};
};

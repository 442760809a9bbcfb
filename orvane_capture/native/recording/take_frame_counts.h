#pragma once

#include <atomic>
#include <cstdint>

namespace orvane {

// The take's frames as its pacer and encoder count them.
struct TakeFrameCounts {
  std::atomic<int64_t> written{0};
  std::atomic<int64_t> dropped{0};
  std::atomic<int64_t> late{0};  // of the frames dropped, those left out while the encoder was behind

  void Reset() {
    written = 0;
    dropped = 0;
    late = 0;
  }
};

}  // namespace orvane

#include "frame_fingerprint.h"

#include <algorithm>
#include <cmath>

namespace orvane {

int ClampFingerprintFrames(int frames) { return std::clamp(frames, 2, 60); }

int64_t FingerprintStep(double durationSeconds, int frames) {
  const double step = std::trunc(durationSeconds * 60.0 / ClampFingerprintFrames(frames));
  // Cast only what fits: a duration read from a file can be anything.
  if (!(step >= 1)) return 1;
  if (step > 1e15) return int64_t{1'000'000'000'000'000};
  return static_cast<int64_t>(step);
}

uint64_t FingerprintBytes(const uint8_t* data, size_t size) {
  uint64_t hash = 0x14650FB0739D0383ull;
  for (size_t offset = 0; offset < size; offset += 997) {
    hash ^= data[offset];
    hash *= 0x100000001B3ull;
  }
  return hash;
}

}  // namespace orvane

#pragma once

#include <cstddef>
#include <cstdint>

namespace orvane {

// The number of frames asked for, brought to 2..60.
int ClampFingerprintFrames(int frames);

// Every how many decoded frames one is fingerprinted: the probe assumes 60 frames a second over
// the whole duration; at least 1.
int64_t FingerprintStep(double durationSeconds, int frames);

// FNV-1a over every 997th byte (offsets 0, 997, 1994, ...), from the basis 0x14650FB0739D0383.
uint64_t FingerprintBytes(const uint8_t* data, size_t size);

}  // namespace orvane

#pragma once

#include <pulse/sample.h>

#include <cstddef>
#include <cstdint>

namespace orvane {

// How the samples of a sound packet are laid out.
struct SampleLayout {
  bool isFloat = true;
  uint32_t bitsPerSample = 32;
};

// The layout the capture asks the server for: the device's own when it is native-endian 32-bit
// float, 16-bit or 32-bit integer; otherwise 32-bit float, converted by the server.
pa_sample_format_t StreamSampleFormat(pa_sample_format_t device_format);
SampleLayout LayoutOf(pa_sample_format_t format);

// Fills out[0, count) with the packet's samples as floats: float 32 copied, integer 16 times
// 1/32768, integer 32 times 2^-31; `data` null (a hole in the stream) and any other layout give
// zeros.
void ConvertSamples(const void* data, size_t count, SampleLayout layout, float* out);

// The largest absolute value; 0 for no samples.
float PeakOf(const float* samples, size_t count);

// The live meter: rises to a higher peak at once, else moves 15 % of the way toward it.
float NextLevel(float level, float peak);

}  // namespace orvane

/*
 * Converts captured sound packets to floats and derives the level of a live meter from them.
 * StreamSampleFormat narrows the device formats to those ConvertSamples can read.
 */
#include "audio_samples.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orvane {

pa_sample_format_t StreamSampleFormat(pa_sample_format_t device_format) {
  switch (device_format) {
    case PA_SAMPLE_FLOAT32NE:
    case PA_SAMPLE_S16NE:
    case PA_SAMPLE_S32NE: return device_format;
    default: return PA_SAMPLE_FLOAT32NE;
  }
}

SampleLayout LayoutOf(pa_sample_format_t format) {
  const bool is_float = format == PA_SAMPLE_FLOAT32LE || format == PA_SAMPLE_FLOAT32BE;
  return SampleLayout{is_float, static_cast<uint32_t>(pa_sample_size_of_format(format) * 8)};
}

void ConvertSamples(const void* data, size_t count, SampleLayout layout, float* out) {
  if (!data || count == 0) {
    std::fill(out, out + count, 0.0f);
    return;
  }
  if (layout.isFloat && layout.bitsPerSample == 32) {
    std::memcpy(out, data, count * sizeof(float));
  } else if (!layout.isFloat && layout.bitsPerSample == 16) {
    const auto* in = static_cast<const int16_t*>(data);
    // Full scale maps to [-1, 1): -32768 gives -1.0 and 32767 gives 0.99997.
    for (size_t i = 0; i < count; ++i) out[i] = static_cast<float>(in[i]) * (1.0f / 32768.0f);
  } else if (!layout.isFloat && layout.bitsPerSample == 32) {
    const auto* in = static_cast<const int32_t*>(data);
    // A float holds 24 significant bits, so the division runs in double and rounding happens once,
    // at the last cast.
    for (size_t i = 0; i < count; ++i) out[i] = static_cast<float>(static_cast<double>(in[i]) / 2147483648.0);
  } else {
    std::fill(out, out + count, 0.0f);
  }
}

float PeakOf(const float* samples, size_t count) {
  float peak = 0;
  for (size_t i = 0; i < count; ++i) peak = std::max(peak, std::fabs(samples[i]));
  return peak;
}

// From level 0.5, a peak of 0.1 gives 0.425 + 0.015 = 0.44, a peak of 0.9 gives 0.9.
float NextLevel(float level, float peak) { return peak > level ? peak : 0.85f * level + 0.15f * peak; }

}  // namespace orvane

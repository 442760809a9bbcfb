#pragma once

#include <cstdint>

#include <orvane_capture/native/foundation/media_types.h>

namespace orvane {

// The video context of one owner (the recording engine, an export job, the previews). Pictures live
// in memory and are converted and encoded on the processor, so there is no device to share and no
// context lock: each owner's converter works alone.
class GpuDevice {
 public:
  // True when the BGRA to NV12 conversion and the H.264 encoder are available; answers true at once
  // when the device already exists.
  bool Create();
  bool Exists() const { return created_; }

 private:
  bool created_ = false;
};

// A BGRA picture (for drawing on, or for the preview), or none.
FramePtr CreateBgraFrame(int width, int height);

// The NV12 encoder surface of width x height, each rounded down to an even number, tagged BT.709
// limited range; none when either is below 2.
FramePtr CreateNv12Frame(int width, int height);

// A sample for the encoder that refers to the surface's pixels (no copy), with its time and duration
// in 100-nanosecond units.
FramePtr MakeVideoSample(const AVFrame& surface, int64_t sampleTime, int64_t sampleDuration);

}  // namespace orvane

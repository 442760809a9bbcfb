#pragma once

#include <memory>

#include <orvane_capture/native/foundation/media_types.h>

namespace orvane {

class WorkerThreads;

// The next take's video encoder, opened and warmed up on a worker while the recorder waits for the
// press, so that a take's first picture need not wait for it.
class ReadyEncoder {
 public:
  // The work runs on one of `workers`, which outlive it; one let go meanwhile is dropped there.
  ReadyEncoder(int width, int height, int fps, WorkerThreads& workers);
  ReadyEncoder(const ReadyEncoder&) = delete;
  ReadyEncoder& operator=(const ReadyEncoder&) = delete;

  bool Fits(int width, int height, int fps) const { return width == width_ && height == height_ && fps == fps_; }
  // The encoder, waiting for it to be ready; none when it could not be opened. Once.
  CodecContextPtr Take();

 private:
  struct Work;

  const int width_;
  const int height_;
  const int fps_;
  std::shared_ptr<Work> work_;
};

}  // namespace orvane

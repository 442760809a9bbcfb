#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <orvane_capture/native/foundation/media_types.h>
#include "ready_encoder.h"
#include "worker_threads.h"

namespace orvane {

class AudioCapture;
class InputTracker;
class ScreenCaptureSession;
struct DisplayInfo;

// What the next take opens ahead of its start, while the recorder waits for the press: the sound
// of its source, its screen capture (standing by, so that it grabs only from the press), its video
// encoder and its input tracker. Platform thread.
class TakeReadiness {
 public:
  TakeReadiness();
  ~TakeReadiness();
  TakeReadiness(const TakeReadiness&) = delete;
  TakeReadiness& operator=(const TakeReadiness&) = delete;

  // An empty id lets the sound go. A stream it has for that source, which still records what the
  // source means now, goes on: a new one gets its first sound only a second or so later.
  void PrepareSound(const std::string& source_id);
  // A take's stream, given back at its stop to serve the next take; closed when one is ready already.
  void KeepSound(std::unique_ptr<AudioCapture> sound);
  // A rate of 0 lets the capture, the encoder and the tracker go; without an id, the main display's.
  void PrepareVideo(std::optional<int32_t> display_id, int fps);

  // The sound opened ahead, whatever its source; none when there is none.
  std::unique_ptr<AudioCapture> TakeSound();
  // The encoder opened ahead when it is for that size and rate, waiting for it to be ready; the one
  // opened ahead is let go either way.
  CodecContextPtr TakeEncoder(int width, int height, int fps);
  // The input tracker started ahead when it follows that display at that size, else a new one,
  // started; the one started ahead is let go either way.
  std::unique_ptr<InputTracker> TakeTracker(const DisplayInfo& display, int width, int height);
  // The capture opened ahead when it is of that monitor and still open, drawing the pointer or not
  // from now on and calling onClosed when the monitor goes; else none. It stands by until its
  // frame grid is set: its first picture is one asked for. The one opened ahead is let go either way.
  std::unique_ptr<ScreenCaptureSession> TakeCapture(uint32_t monitor_id, bool capture_cursor,
                                                    std::function<void()> on_closed);

 private:
  void ReleaseVideo();
  void PrepareCapture(uint32_t monitor_id, int fps);

  std::unique_ptr<AudioCapture> sound_;
  // Opened with the cursor where the server can draw it, so that it serves a take either way.
  std::unique_ptr<ScreenCaptureSession> capture_;
  WorkerThreads encoder_workers_;  // where encoders are warmed up
  std::unique_ptr<ReadyEncoder> encoder_;
  // Already listening to the buttons when the take begins, so that its first clicks are kept.
  std::unique_ptr<InputTracker> tracker_;
};

}  // namespace orvane

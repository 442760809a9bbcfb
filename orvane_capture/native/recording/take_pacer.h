#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include <orvane_capture/native/capture/damage_region.h>
#include "encode_queue.h"
#include <orvane_capture/native/foundation/media_types.h>
#include "surface_damage.h"

namespace orvane {

// The frames whose times come before `seconds` into the take.
inline int64_t FramesBefore(double seconds, int fps) { return static_cast<int64_t>(std::ceil(seconds * fps - 1e-9)); }

// Places the newest picture of the screen on each frame of a take, at the take's rate, and hands
// the frames to the encoder's queue. While the encoder holds every surface the newest picture is
// lost: its frames are left out and the picture before plays on in the file. A late tick places
// every frame that fell due since the last one.
class TakePacer {
 public:
  // What a take cut short by a full disk tells.
  static constexpr const char* kDiskFull =
      "Le disque est plein. L'enregistrement s'est arrêté et la prise a été conservée.";

  // The take as the pacer sees it: its clock, its screen, its file and its end. The recorder gives
  // its take's; a test gives time and pictures of its own.
  class Take {
   public:
    virtual ~Take() = default;
    // Seconds on the take's clock (NowSeconds).
    virtual double Now() = 0;
    virtual void SleepUntil(double seconds) = 0;
    // False once the take is to end.
    virtual bool Recording() = 0;
    // When a stop asked the take to end; 0 before.
    virtual double StopAt() = 0;
    // Writes the file's header; false when the file cannot begin.
    virtual bool BeginFile() = 0;
    virtual bool DiskFull() = 0;
    virtual uint64_t FreeDiskBytes() = 0;
    // The newest picture, as ScreenCaptureSession::TakeLatestFrame hands it over.
    virtual bool TakeLatest(AVFrame* picture, DamageRegion* changed, double* began) = 0;
    // Returns once the grab under way has ended, or at `deadline`.
    virtual void AwaitGrabUnderWay(double deadline) = 0;
    // Converts `picture` into the encoder's surface `surface`: only `regions` when given, else whole.
    virtual bool Convert(const AVFrame& picture, int surface, const std::optional<DamageRegion>& regions) = 0;
    // The frames up to `last` have been placed.
    virtual void PlacedThrough(int64_t last) = 0;
    virtual void Interrupt(const std::string& code, const std::string& message) = 0;
  };

  struct Frames {
    int fps = 60;
    double start = 0;  // frame 0's time on the take's clock
    int width = 0;
    int height = 0;
    int surfaces = 0;
    int64_t reordered = 0;  // the encoder's reordering: frames at each end are written whatever they show
  };

  // The counters are the take's frames dropped and, of those, left out while the encoder was behind.
  TakePacer(Take& take, EncodeQueue& queue, const Frames& frames, std::atomic<int64_t>& dropped,
            std::atomic<int64_t>& late);
  TakePacer(const TakePacer&) = delete;
  TakePacer& operator=(const TakePacer&) = delete;

  // Paces the take from its first picture to its end, then closes the queue.
  void Run(FramePtr first_picture, const DamageRegion& first_changed);

 private:
  // True when the take goes on.
  bool Tick(double tick, int64_t last_due);
  void End();
  void Place(int64_t last);
  void Push(int surface, int64_t first, int64_t end, bool repeat);
  void TakeNewest();
  bool ConvertInto(int surface);
  void TellBehind() const;
  // The frame each picture is for: grabs on the frame grid begin a few milliseconds around their
  // frame's time.
  int64_t FrameOf(double began) const;
  // The last frame whose time comes before `seconds`.
  int64_t LastBefore(double seconds) const;

  Take& take_;
  EncodeQueue& queue_;
  const Frames frames_;
  std::atomic<int64_t>& dropped_;
  std::atomic<int64_t>& late_;

  FramePtr captured_;
  DamageRegion changed_;
  SurfaceDamage damage_;
  bool fresh_ = false;  // `captured_` holds a picture not placed yet
  int64_t next_frame_ = 0;
  int frames_since_disk_check_ = 0;
  int64_t behind_ = 0;  // frames left out since the encoder last had a free surface
  int behind_lines_ = 0;
  // The frames last left out for want of a free surface, while none came after them.
  int64_t late_from_ = -1;
  int64_t late_through_ = -1;
  // The surface of the last picture placed, and when that picture's grab began.
  int shown_surface_ = -1;
  double shown_began_ = -1;
  double taken_began_ = 0;  // the picture of the last hand-over
};

}  // namespace orvane

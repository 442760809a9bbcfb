#include "take_pacer.h"

#include <algorithm>
#include <cmath>

#include <orvane_capture/native/foundation/diagnostics_log.h>

namespace orvane {
namespace {

constexpr uint64_t kLowDiskDuringTake = 209'715'200;
// The pacer wakes this long after each frame's time, so a picture grabbed just before that time is
// in its frame and none whose grab began after it is shown early by more than this.
constexpr double kTickLagSeconds = 0.004;
// Lines about frames lost while the encoder was behind, per take.
constexpr int kBehindLines = 10;

}  // namespace

TakePacer::TakePacer(Take& take, EncodeQueue& queue, const Frames& frames, std::atomic<int64_t>& dropped,
                     std::atomic<int64_t>& late)
    : take_(take), queue_(queue), frames_(frames), dropped_(dropped), late_(late), damage_(frames.surfaces),
      taken_began_(frames.start) {}

int64_t TakePacer::FrameOf(double began) const { return std::llround((began - frames_.start) * frames_.fps); }

int64_t TakePacer::LastBefore(double seconds) const { return FramesBefore(seconds - frames_.start, frames_.fps) - 1; }

void TakePacer::Run(FramePtr first_picture, const DamageRegion& first_changed) {
  captured_ = std::move(first_picture);
  if (!take_.BeginFile()) {
    take_.Interrupt("writer_failed", "L'encodeur n'a pas démarré. Rien n'a été enregistré.");
    queue_.Close();
    return;
  }
  // Frame 0 is the take's first picture, whatever newer ones a late first tick finds.
  damage_.Taken(first_changed);
  const auto first_surface = queue_.FreeSurface(damage_.holds());
  if (first_surface && ConvertInto(*first_surface)) {
    shown_surface_ = *first_surface;
    shown_began_ = frames_.start;
  } else {
    DiagnosticsLog("encoder: colour conversion refused the frame");
  }

  const int fps = frames_.fps;
  double next = frames_.start + kTickLagSeconds;
  bool ended_here = false;
  while (take_.Recording()) {
    take_.SleepUntil(next);
    const double tick = next;
    if (!take_.Recording()) break;
    const double stop = take_.StopAt();
    int64_t last_due = static_cast<int64_t>(fps * (take_.Now() - frames_.start));
    if (stop > 0) last_due = std::min(last_due, LastBefore(stop));
    // Ticks follow the take's frame times.
    next = frames_.start + static_cast<double>(std::max(last_due, next_frame_ - 1) + 1) / fps + kTickLagSeconds;
    if (last_due < next_frame_) continue;
    last_due = std::min(last_due, next_frame_ + 2 * static_cast<int64_t>(fps));
    if (!Tick(tick, last_due)) {
      ended_here = true;
      break;
    }
  }
  if (!ended_here) End();
  av_frame_unref(captured_.get());
  if (behind_ > 0 && behind_lines_ < kBehindLines) TellBehind();
  queue_.Close();
}

bool TakePacer::Tick(double tick, int64_t last_due) {
  const int64_t due = last_due - next_frame_ + 1;
  if (take_.DiskFull()) {
    take_.Interrupt("disk_full", kDiskFull);
    return false;
  }
  // A grab under way now is for this tick's frame, the next frame's starting just before its own
  // time; a quarter of a period is left for this tick's work.
  take_.AwaitGrabUnderWay(tick - kTickLagSeconds + 0.75 / frames_.fps);
  TakeNewest();
  Place(last_due);
  take_.PlacedThrough(last_due);
  next_frame_ = last_due + 1;
  frames_since_disk_check_ += static_cast<int>(due);
  if (frames_since_disk_check_ >= frames_.fps) {
    frames_since_disk_check_ = 0;
    // Asked of the open file: a folder deleted meanwhile is not a full disk.
    if (take_.FreeDiskBytes() < kLowDiskDuringTake) {
      take_.Interrupt("disk_full", kDiskFull);
      return false;
    }
  }
  return true;
}

void TakePacer::End() {
  // A stop's take lasts up to the stop, however late this thread got there.
  const double stop = take_.StopAt();
  const int64_t last = stop > 0 ? LastBefore(stop) : next_frame_ - 1;
  if (last >= next_frame_) {
    TakeNewest();
    Place(last);
    take_.PlacedThrough(last);
    next_frame_ = last + 1;
  }
  // The take's last frames are written even when their picture was lost, so that the file lasts
  // as long as the take.
  if (late_through_ == next_frame_ - 1 && shown_surface_ >= 0) {
    const int64_t kept_from = std::max(late_from_, late_through_ - frames_.reordered);
    late_ -= late_through_ - kept_from + 1;
    dropped_ -= late_through_ - kept_from + 1;
    queue_.Push({shown_surface_, kept_from, late_through_, true});
  }
}

void TakePacer::Push(int surface, int64_t first, int64_t end, bool repeat) {
  if (first > end) return;
  if (surface < 0) {
    dropped_ += end - first + 1;
  } else {
    queue_.Push({surface, first, end, repeat});
    late_through_ = -1;
  }
}

// Frames `next_frame_` to `last`: up to the frame of the newest picture they show the picture
// already placed, from it on the newest. While the encoder holds every surface the newest
// picture is lost: its frames are left out, and the picture before plays on in the file.
void TakePacer::Place(int64_t last) {
  const int64_t from = fresh_ ? std::clamp<int64_t>(FrameOf(taken_began_), next_frame_, last + 1) : last + 1;
  if (from > last) {
    Push(shown_surface_, next_frame_, last, next_frame_ > 0);
    return;
  }
  Push(shown_surface_, next_frame_, from - 1, next_frame_ > 0);
  const auto free_surface = queue_.FreeSurface(damage_.holds());
  if (!free_surface) {
    // The take's first frames are written whatever they show.
    const int64_t lost_from = std::max(from, frames_.reordered + 1);
    Push(shown_surface_, from, lost_from - 1, true);
    if (lost_from > last) return;
    behind_ += last - lost_from + 1;
    late_ += last - lost_from + 1;
    dropped_ += last - lost_from + 1;
    if (late_through_ < 0) late_from_ = lost_from;
    late_through_ = last;
    return;
  }
  if (behind_ > 0 && behind_lines_++ < kBehindLines) TellBehind();
  behind_ = 0;
  fresh_ = false;
  if (ConvertInto(*free_surface)) {
    shown_surface_ = *free_surface;
    shown_began_ = taken_began_;
    Push(shown_surface_, from, last, false);
  } else {
    if (dropped_ == 0) DiagnosticsLog("encoder: colour conversion refused the frame");
    if (shown_surface_ == *free_surface) shown_surface_ = -1;
    Push(-1, from, last, false);
  }
}

// The newest picture; one not placed yet, or newer than the one placed, is fresh.
void TakePacer::TakeNewest() {
  double began = 0;
  if (!take_.TakeLatest(captured_.get(), &changed_, &began)) {
    fresh_ = false;
  } else if (began != taken_began_) {
    taken_began_ = began;
    damage_.Taken(changed_);
    fresh_ = began != shown_began_;
  }
}

// Brings `surface` up to the newest picture: only what changed since the picture it holds, unless
// that is most of the screen anyway. The surface is one the encoder does not hold.
bool TakePacer::ConvertInto(int surface) {
  const std::optional<DamageRegion> needed = damage_.Needed(surface);
  const long long whole_area = static_cast<long long>(frames_.width) * frames_.height;
  std::optional<DamageRegion> regions;
  if (needed && needed->area() * 2 < whole_area) regions = needed->AlignedFor(frames_.width, frames_.height);
  const bool converted = take_.Convert(*captured_, surface, regions);
  if (converted) {
    damage_.Converted(surface);
  } else {
    damage_.Lost(surface);
  }
  return converted;
}

void TakePacer::TellBehind() const {
  DiagnosticsLog("encoder: the encoder fell behind; the previous picture was held for " + std::to_string(behind_) +
                 " frames");
}

}  // namespace orvane

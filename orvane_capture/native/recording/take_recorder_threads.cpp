// The take's threads: the pacer that places the newest picture on each frame, the encoder that
// writes the frames, the sound samples as they come, and the live counters they keep.
#include "take_recorder.h"

#include <time.h>

#include <algorithm>
#include <cmath>

#include <orvane_capture/native/foundation/clock.h>
#include "take_recorder_take.h"

namespace orvane {
namespace {

constexpr uint64_t kLowDiskDuringTake = 209'715'200;
// Sound values (all channels) kept while the take's first picture is not known: about 2 s.
constexpr size_t kEarlySoundValues = 2 * 48000 * 2;
// The pacer wakes this long after each frame's time, so a picture grabbed just before that time is
// in its frame and none whose grab began after it is shown early by more than this.
constexpr double kTickLagSeconds = 0.004;
// Lines about frames lost while the encoder was behind, per take.
constexpr int kBehindLines = 10;

constexpr const char* kDiskFullMessage = "Le disque est plein. L'enregistrement s'est arrêté et la prise a été conservée.";

void SleepUntil(const timespec& deadline) {
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

timespec MonotonicAt(double seconds) {
  timespec time{};
  time.tv_sec = static_cast<time_t>(std::floor(seconds));
  time.tv_nsec = static_cast<long>((seconds - std::floor(seconds)) * 1e9);
  return time;
}

timespec Advance(timespec time, long nanoseconds) {
  time.tv_nsec += nanoseconds;
  while (time.tv_nsec >= 1'000'000'000) {
    time.tv_nsec -= 1'000'000'000;
    ++time.tv_sec;
  }
  return time;
}

}  // namespace

void TakeRecorder::OnSoundSamples(Take& take, const float* samples, uint32_t frames, double seconds) {
  double start;
  {
    std::lock_guard lock(timing_lock_);
    start = video_start_;
  }
  TakeWriter* writer = take.sound_writer;
  const size_t values = size_t{frames} * take.audio->channels();
  // Sound that comes before the first picture is known is kept until it is, then placed by its time.
  if (start <= 0 || writer == nullptr) {
    if (take.early_sound.size() + values <= kEarlySoundValues) {
      take.early_sound.insert(take.early_sound.end(), samples, samples + values);
      take.early_packets.emplace_back(frames, seconds);
    }
    return;
  }
  if (!take.early_packets.empty()) {
    const float* early = take.early_sound.data();
    for (const auto& [count, time] : take.early_packets) {
      writer->WriteAudioSamples(early, static_cast<int>(count), time - start);
      early += size_t{count} * take.audio->channels();
    }
    take.early_packets.clear();
    take.early_sound.clear();
  }
  writer->WriteAudioSamples(samples, static_cast<int>(frames), seconds - start);
}

// Brings `surface` up to the newest picture: only what changed since the picture it holds, unless
// that is most of the screen anyway. The surface is one the encoder does not hold.
bool TakeRecorder::ConvertInto(Take& take, const AVFrame& picture, int surface, SurfaceDamage& damage,
                               long long whole_area) {
  AVFrame& target = *take.surfaces[surface];
  const std::optional<DamageRegion> needed = damage.Needed(surface);
  bool converted;
  if (needed && needed->area() * 2 < whole_area) {
    converted = take.converter->ConvertRegions(picture, target, needed->AlignedFor(take.width, take.height).rects());
  } else {
    converted = take.converter->Convert(picture, target, SourceRect{0, 0, take.width, take.height});
  }
  if (converted) {
    damage.Converted(surface);
  } else {
    damage.Lost(surface);
  }
  return converted;
}

void TakeRecorder::PacerLoop() {
  Take& take = *take_;
  const int fps = take.fps;
  const long period = 1'000'000'000L / fps;
  double start;
  {
    std::lock_guard lock(timing_lock_);
    start = video_start_;
  }
  // The frame each picture is for: grabs on the frame grid begin a few milliseconds around their
  // frame's time.
  const auto frame_of = [&](double began) { return std::llround((began - start) * fps); };
  // The last frame whose time comes before `seconds`.
  const auto last_before = [&](double seconds) { return FramesBefore(seconds - start, fps) - 1; };

  FramePtr captured = std::move(take.firstPicture);
  DamageRegion changed;
  SurfaceDamage damage(static_cast<int>(take.surfaces.size()));
  const long long whole_area = static_cast<long long>(take.width) * take.height;
  int64_t next_frame = 0;
  int frames_since_disk_check = 0;
  int64_t behind = 0;  // frames left out since the encoder last had a free surface
  // The frames last left out for want of a free surface, while none came after them.
  int64_t late_from = -1;
  int64_t late_through = -1;
  const int64_t reordered = take.writer->reorderedFrames();
  int behind_lines = 0;
  // The surface of the last picture placed, and when that picture's grab began.
  int shown_surface = -1;
  double shown_began = -1;
  double taken_began = start;  // the picture of the last hand-over

  if (!take.writer->Begin()) {
    InterruptTake("writer_failed", "L'encodeur n'a pas démarré. Rien n'a été enregistré.");
    take.queue->Close();
    return;
  }
  // Frame 0 is the take's first picture, whatever newer ones a late first tick finds.
  damage.Taken(take.firstChanged);
  const auto first_surface = take.queue->FreeSurface(damage.holds());
  if (first_surface && ConvertInto(take, *captured, *first_surface, damage, whole_area)) {
    shown_surface = *first_surface;
    shown_began = start;
  } else {
    DiagnosticsLog("encoder: colour conversion refused the frame");
  }
  bool fresh = false;  // `captured` holds a picture not placed yet
  const auto tell_behind = [&] {
    DiagnosticsLog("encoder: the encoder fell behind; the previous picture was held for " + std::to_string(behind) +
                   " frames");
  };

  // Frames `next_frame` to `last`: up to the frame of the newest picture they show the picture
  // already placed, from it on the newest. While the encoder holds every surface the newest
  // picture is lost: its frames are left out, and the picture before plays on in the file.
  const auto place = [&](int64_t last) {
    const auto push = [&](int surface, int64_t first, int64_t end, bool repeat) {
      if (first > end) return;
      if (surface < 0) {
        frames_dropped_ += end - first + 1;
      } else {
        take.queue->Push({surface, first, end, repeat});
        late_through = -1;
      }
    };
    const int64_t from = fresh ? std::clamp<int64_t>(frame_of(taken_began), next_frame, last + 1) : last + 1;
    if (from > last) {
      push(shown_surface, next_frame, last, next_frame > 0);
      return;
    }
    push(shown_surface, next_frame, from - 1, next_frame > 0);
    const auto free_surface = take.queue->FreeSurface(damage.holds());
    if (!free_surface) {
      // The take's first frames are written whatever they show.
      const int64_t lost_from = std::max(from, reordered + 1);
      push(shown_surface, from, lost_from - 1, true);
      if (lost_from > last) return;
      behind += last - lost_from + 1;
      frames_late_ += last - lost_from + 1;
      frames_dropped_ += last - lost_from + 1;
      if (late_through < 0) late_from = lost_from;
      late_through = last;
      return;
    }
    if (behind > 0 && behind_lines++ < kBehindLines) tell_behind();
    behind = 0;
    fresh = false;
    if (ConvertInto(take, *captured, *free_surface, damage, whole_area)) {
      shown_surface = *free_surface;
      shown_began = taken_began;
      push(shown_surface, from, last, false);
    } else {
      if (frames_dropped_ == 0) DiagnosticsLog("encoder: colour conversion refused the frame");
      if (shown_surface == *free_surface) shown_surface = -1;
      push(-1, from, last, false);
    }
  };
  // The newest picture; one not placed yet, or newer than the one placed, is fresh.
  const auto take_latest = [&] {
    double capture_time = 0;
    double began = 0;
    if (!take.session->TakeLatestFrame(captured.get(), &capture_time, &changed, &began)) {
      fresh = false;
    } else if (began != taken_began) {
      taken_began = began;
      damage.Taken(changed);
      fresh = began != shown_began;
    }
  };
  const auto written_up_to = [&](int64_t last) {
    std::lock_guard lock(timing_lock_);
    encoded_seconds_ = static_cast<double>(last + 1) / fps;
  };

  timespec next = MonotonicAt(start + kTickLagSeconds);
  bool ended_here = false;
  while (recording_) {
    SleepUntil(next);
    const double tick = static_cast<double>(next.tv_sec) + static_cast<double>(next.tv_nsec) / 1e9;
    next = Advance(next, period);
    if (!recording_) break;
    double stop;
    {
      std::lock_guard lock(timing_lock_);
      stop = stop_at_;
    }
    int64_t last_due = static_cast<int64_t>(fps * (NowSeconds() - start));
    if (stop > 0) last_due = std::min(last_due, last_before(stop));
    // Ticks follow the take's frame times.
    next = MonotonicAt(start + static_cast<double>(std::max(last_due, next_frame - 1) + 1) / fps + kTickLagSeconds);
    if (last_due < next_frame) continue;
    last_due = std::min(last_due, next_frame + 2 * static_cast<int64_t>(fps));
    const int64_t due = last_due - next_frame + 1;
    if (take.writer->diskFull()) {
      InterruptTake("disk_full", kDiskFullMessage);
      ended_here = true;
      break;
    }

    // A grab under way now is for this tick's frame, the next frame's starting just before its own
    // time; a quarter of a period is left for this tick's work.
    take.session->AwaitGrabUnderWay(tick - kTickLagSeconds + 0.75 / fps);
    take_latest();
    place(last_due);
    written_up_to(last_due);
    next_frame = last_due + 1;
    frames_since_disk_check += static_cast<int>(due);
    if (frames_since_disk_check >= fps) {
      frames_since_disk_check = 0;
      // Asked of the open file: a folder deleted meanwhile is not a full disk.
      if (take.writer->FreeDiskBytes() < kLowDiskDuringTake) {
        InterruptTake("disk_full", kDiskFullMessage);
        ended_here = true;
        break;
      }
    }
  }
  if (!ended_here) {
    // A stop's take lasts up to the stop, however late this thread got there.
    double stop;
    {
      std::lock_guard lock(timing_lock_);
      stop = stop_at_;
    }
    const int64_t last = stop > 0 ? last_before(stop) : next_frame - 1;
    if (last >= next_frame) {
      take_latest();
      place(last);
      written_up_to(last);
      next_frame = last + 1;
    }
  }
  // The take's last frames are written even when their picture was lost, so that the file lasts
  // as long as the take.
  if (late_through == next_frame - 1 && shown_surface >= 0) {
    const int64_t kept_from = std::max(late_from, late_through - reordered);
    frames_late_ -= late_through - kept_from + 1;
    frames_dropped_ -= late_through - kept_from + 1;
    take.queue->Push({shown_surface, kept_from, late_through, true});
  }
  av_frame_unref(captured.get());
  if (behind > 0 && behind_lines < kBehindLines) tell_behind();
  take.queue->Close();
}

void TakeRecorder::EncoderLoop() {
  Take& take = *take_;
  bool failed = false;
  // A frame that repeats the picture before is left out once the encoder runs this far behind the
  // pacer: the picture before plays on in the file, and a stop never waits for a backlog.
  // The take's first and last frames are written whatever they show (TakeWriter::reorderedFrames).
  const int64_t reordered = take.writer->reorderedFrames();
  const int64_t late_frames = std::max<int64_t>(take.fps / 4, reordered + 1);
  const auto late = [&](int64_t frame) {
    const std::optional<int64_t> queued = take.queue->QueuedThrough();
    return frame > reordered && queued && *queued - frame >= late_frames;
  };
  while (auto job = take.queue->Pop()) {
    for (int64_t i = job->first; i <= job->last; ++i) {
      if (failed) {
        ++frames_dropped_;
      } else if ((job->repeat || i > job->first) && late(i)) {
        ++frames_dropped_;
        ++frames_late_;
      } else if (take.writer->WriteVideoFrame(*take.surfaces[job->surface], i)) {
        ++frames_written_;
      } else {
        failed = true;
        ++frames_dropped_;
        if (take.writer->diskFull()) {
          InterruptTake("disk_full", kDiskFullMessage);
        } else {
          InterruptTake("writer_failed", "L'encodeur s'est arrêté. La prise a été conservée jusqu'à cet instant.");
        }
      }
    }
    take.queue->Done(*job);
  }
}

RecorderSnapshot TakeRecorder::Snapshot() const {
  RecorderSnapshot snapshot;
  snapshot.isRecording = recording_;
  snapshot.frameCount = frames_written_;
  snapshot.droppedCount = frames_dropped_;
  {
    std::lock_guard lock(timing_lock_);
    snapshot.elapsedSeconds = encoded_seconds_;
  }
  std::lock_guard lock(worker_lock_);
  if (take_ && take_->audio && take_->audio->running()) snapshot.audioLevel = take_->audio->level();
  return snapshot;
}

}  // namespace orvane

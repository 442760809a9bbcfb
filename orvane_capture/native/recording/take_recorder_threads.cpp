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

// Sound kept while the take's first picture is not known.
constexpr size_t kEarlySoundSeconds = 2;

}  // namespace

void TakeRecorder::OnSoundSamples(Take& take, const float* samples, uint32_t frames, double seconds) {
  const double start = times_.start();
  TakeWriter* writer = take.sound_writer;
  // Sound that comes before the first picture is known is kept until it is, then placed by its time.
  if (start <= 0 || writer == nullptr) {
    if (take.early_sound.empty()) take.early_sound.SetChannels(take.audio->channels());
    if (take.early_sound.frames() + frames <= kEarlySoundSeconds * take.audio->sampleRate()) {
      take.early_sound.Push(samples, frames, seconds);
    }
    return;
  }
  take.early_sound.Drain([&](const float* early, uint32_t count, double time) {
    writer->WriteAudioSamples(early, static_cast<int>(count), time - start);
  });
  writer->WriteAudioSamples(samples, static_cast<int>(frames), seconds - start);
}

// The recorder's take as its pacer sees it.
class TakeRecorder::PacedTake final : public TakePacer::Take {
 public:
  PacedTake(TakeRecorder& recorder, TakeRecorder::Take& take) : recorder_(recorder), take_(take) {}

  double Now() override { return NowSeconds(); }
  void SleepUntil(double seconds) override {
    timespec deadline{};
    deadline.tv_sec = static_cast<time_t>(std::floor(seconds));
    deadline.tv_nsec = static_cast<long>((seconds - std::floor(seconds)) * 1e9);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
  }
  bool Recording() override { return recorder_.recording_; }
  double StopAt() override { return recorder_.times_.stopAt(); }
  bool BeginFile() override { return take_.writer->Begin(); }
  bool DiskFull() override { return take_.writer->diskFull(); }
  uint64_t FreeDiskBytes() override { return take_.writer->FreeDiskBytes(); }
  bool TakeLatest(AVFrame* picture, DamageRegion* changed, double* began) override {
    double capture_time = 0;
    return take_.session->TakeLatestFrame(picture, &capture_time, changed, began);
  }
  void AwaitGrabUnderWay(double deadline) override { take_.session->AwaitGrabUnderWay(deadline); }
  bool Convert(const AVFrame& picture, int surface, const std::optional<DamageRegion>& regions) override {
    AVFrame& target = *take_.surfaces[surface];
    if (regions) return take_.converter->ConvertRegions(picture, target, regions->rects());
    return take_.converter->Convert(picture, target, SourceRect{0, 0, take_.width, take_.height});
  }
  void PlacedThrough(int64_t last) override {
    recorder_.times_.PlacedThrough(static_cast<double>(last + 1) / take_.fps);
  }
  void Interrupt(const std::string& code, const std::string& message) override {
    recorder_.InterruptTake(code, message);
  }

 private:
  TakeRecorder& recorder_;
  TakeRecorder::Take& take_;
};

void TakeRecorder::PacerLoop() {
  Take& take = *take_;
  TakePacer::Frames frames;
  frames.fps = take.fps;
  frames.start = times_.start();
  frames.width = take.width;
  frames.height = take.height;
  frames.surfaces = static_cast<int>(take.surfaces.size());
  frames.reordered = take.writer->reorderedFrames();
  PacedTake paced(*this, take);
  TakePacer(paced, *take.queue, frames, counts_.dropped, counts_.late)
      .Run(std::move(take.firstPicture), take.firstChanged);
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
        ++counts_.dropped;
      } else if ((job->repeat || i > job->first) && late(i)) {
        ++counts_.dropped;
        ++counts_.late;
      } else if (take.writer->WriteVideoFrame(*take.surfaces[job->surface], i)) {
        ++counts_.written;
      } else {
        failed = true;
        ++counts_.dropped;
        if (take.writer->diskFull()) {
          InterruptTake("disk_full", TakePacer::kDiskFull);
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
  snapshot.frameCount = counts_.written;
  snapshot.droppedCount = counts_.dropped;
  snapshot.elapsedSeconds = times_.placedSeconds();
  std::lock_guard lock(worker_lock_);
  if (take_ && take_->audio && take_->audio->running()) snapshot.audioLevel = take_->audio->level();
  return snapshot;
}

}  // namespace orvane

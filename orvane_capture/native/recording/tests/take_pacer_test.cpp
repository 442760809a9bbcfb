#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <orvane_capture/native/recording/take_pacer.h>

namespace orvane {
namespace {

constexpr int kFps = 60;
constexpr int kSurfaces = 8;

// A take on a clock of its own: each sleep ends when asked, `lateness` later, and the encoder,
// the screen and a stop follow that clock. The encoder takes every queued job at each wake from
// `encoderFrom` on; the screen changes at every frame unless it is still.
class ScriptedTake : public TakePacer::Take {
 public:
  double now = 0;
  double lateness = 0;
  double encoderFrom = 0;
  bool still = false;
  double stopPressed = 0;  // 0: no stop
  bool recording = true;
  double stopAt = 0;
  int64_t placed = -1;
  int conversions = 0;
  std::vector<EncodeQueue::Job> written;
  EncodeQueue* queue = nullptr;

  double Now() override { return now; }
  void SleepUntil(double seconds) override {
    now = std::max(now, seconds) + lateness;
    if (now >= encoderFrom) Encode();
    if (stopPressed > 0 && now >= stopPressed) {
      stopAt = stopPressed;
      recording = false;
    }
    if (now > 10) recording = false;
  }
  bool Recording() override { return recording; }
  double StopAt() override { return stopAt; }
  bool BeginFile() override { return true; }
  bool DiskFull() override { return false; }
  uint64_t FreeDiskBytes() override { return uint64_t{1} << 40; }
  bool TakeLatest(AVFrame*, DamageRegion* changed, double* began) override {
    // Each frame's grab begins 2 ms before its time.
    *began = still ? 0 : std::max(0.0, std::floor(now * kFps) / kFps - 0.002);
    *changed = DamageRegion::Whole(64, 64);
    return true;
  }
  void AwaitGrabUnderWay(double) override {}
  bool Convert(const AVFrame&, int, const std::optional<DamageRegion>&) override {
    ++conversions;
    return true;
  }
  void PlacedThrough(int64_t last) override { placed = last; }
  void Interrupt(const std::string&, const std::string&) override { recording = false; }

  void Encode() {
    while (queue->QueuedThrough()) {
      const auto job = queue->Pop();
      written.push_back(*job);
      queue->Done(*job);
    }
  }
};

struct Paced {
  int64_t dropped = 0;
  int64_t late = 0;
};

// Runs the take to its end, then lets the encoder write what is left.
Paced Pace(ScriptedTake& take, int64_t reordered = 2) {
  EncodeQueue queue(kSurfaces);
  take.queue = &queue;
  std::atomic<int64_t> dropped{0};
  std::atomic<int64_t> late{0};
  TakePacer::Frames frames{kFps, 0.0, 64, 64, kSurfaces, reordered};
  TakePacer(take, queue, frames, dropped, late).Run(FramePtr(av_frame_alloc()), DamageRegion::Whole(64, 64));
  while (const auto job = queue.Pop()) {
    take.written.push_back(*job);
    queue.Done(*job);
  }
  return {dropped.load(), late.load()};
}

// The frames the jobs write, each once and in order; -1 when a frame comes twice or out of order.
int64_t FramesWritten(const std::vector<EncodeQueue::Job>& jobs) {
  int64_t count = 0;
  int64_t last = -1;
  for (const auto& job : jobs) {
    if (job.first <= last || job.last < job.first) return -1;
    count += job.last - job.first + 1;
    last = job.last;
  }
  return count;
}

TEST(TakePacer, AStillScreenIsConvertedOnceAndRepeatedUpToTheStop) {
  ScriptedTake take;
  take.still = true;
  take.stopPressed = 1.0;
  const Paced paced = Pace(take);
  EXPECT_EQ(take.conversions, 1);
  EXPECT_EQ(take.placed, 59);
  EXPECT_EQ(paced.dropped, 0);
  ASSERT_FALSE(take.written.empty());
  EXPECT_EQ(FramesWritten(take.written), 60);
  for (const auto& job : take.written) {
    EXPECT_EQ(job.surface, take.written.front().surface);
    EXPECT_EQ(job.repeat, job.first > 0);
  }
}

TEST(TakePacer, ALateEncoderLosesTheNewestPicturesButNotTheFramesOfTheTake) {
  ScriptedTake take;
  take.encoderFrom = 0.5;
  take.stopPressed = 1.0;
  const Paced paced = Pace(take);
  // Frames 0 to 7 fill the surfaces; until the encoder takes them, the newer pictures are lost.
  EXPECT_GT(paced.late, 0);
  EXPECT_EQ(paced.dropped, paced.late);
  EXPECT_EQ(take.placed, 59);
  EXPECT_EQ(FramesWritten(take.written) + paced.dropped, 60);
  // The take's first frames are all written; once the encoder is back, new pictures are again.
  EXPECT_EQ(take.written.front().first, 0);
  bool fresh_after = false;
  for (const auto& job : take.written) fresh_after = fresh_after || (!job.repeat && job.first >= 31);
  EXPECT_TRUE(fresh_after);
}

TEST(TakePacer, AStopWhileTheEncoderIsBehindStillWritesTheTakesLastFrames) {
  ScriptedTake take;
  take.encoderFrom = 100;  // never, before the take ends
  take.stopPressed = 1.0;
  const int64_t reordered = 2;
  const Paced paced = Pace(take, reordered);
  ASSERT_FALSE(take.written.empty());
  EXPECT_EQ(take.written.back().last, 59);
  EXPECT_TRUE(take.written.back().repeat);
  EXPECT_GE(take.written.back().last - take.written.back().first, reordered);
  EXPECT_EQ(FramesWritten(take.written) + paced.dropped, 60);
  EXPECT_EQ(paced.dropped, paced.late);
}

TEST(TakePacer, ATakeStoppedWhileThePacerWasLateEndsAtTheStop) {
  ScriptedTake take;
  take.lateness = 0.1;  // every wake comes six frames late
  take.stopPressed = 0.505;
  const Paced paced = Pace(take);
  // The frames whose times come before 0.505 s: 0 to 30.
  EXPECT_EQ(take.placed, 30);
  EXPECT_EQ(take.written.back().last, 30);
  EXPECT_EQ(FramesWritten(take.written) + paced.dropped, 31);
  EXPECT_EQ(paced.dropped, 0);
}

}  // namespace
}  // namespace orvane

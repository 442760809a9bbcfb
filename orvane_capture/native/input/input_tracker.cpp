/*
 * Records cursor samples, clicks and retake markers against the start of a take and writes them to
 * a sidecar file. One thread waits on a 16 ms timer and on the X pointer watch, feeding CursorTick
 * and OnMouseButton. Nothing is kept until BeginTake sets the origin from which times are counted.
 * The lock guards the origin, the active flag and the recorded lists, while the watch pointer is
 * set, used and cleared on the tracker's thread alone.
 */
#include "input_tracker.h"

#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <system_error>
#include <utility>

#include <orvane_capture/native/foundation/clock.h>
#include <orvane_capture/native/foundation/diagnostics_log.h>
#include <orvane_capture/native/platform/x11/xinput_buttons.h>

namespace orvane {
namespace {

constexpr int kTickMilliseconds = 16;

// A periodic timer, first due after 1 ms, then every 16 ms; -1 when none can be made.
int MakeTickTimer() {
  const int timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
  if (timer < 0) return -1;
  itimerspec period{};
  period.it_value.tv_nsec = 1'000'000;
  // 16,000,000 ns, within the limit of 999,999,999 that timerfd_settime puts on tv_nsec.
  period.it_interval.tv_nsec = kTickMilliseconds * 1'000'000;
  if (timerfd_settime(timer, 0, &period, nullptr) != 0) {
    close(timer);
    return -1;
  }
  return timer;
}

}  // namespace

InputTracker::InputTracker(int32_t displayId, uint32_t monitor, int32_t width, int32_t height, double scaleFactor,
                           Clock clock, CursorReader cursor)
    : displayId_(displayId),
      monitor_(monitor),
      width_(width),
      height_(height),
      scaleFactor_(scaleFactor),
      clock_(clock ? std::move(clock) : Clock(NowSeconds)),
      cursor_(std::move(cursor)) {}

InputTracker::~InputTracker() { Stop(); }

void InputTracker::Start() {
  // The exchange makes a second Start during a run do nothing, so a running thread is never
  // assigned over.
  if (running_.exchange(true)) return;
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error& error) {
    running_ = false;
    AppendHresult("clicks: the input tracker cannot start", error.code().value());
  }
}

void InputTracker::Stop() {
  // No wake-up is needed: the poll in Run lasts at most 16 ms before the flag is looked at again.
  running_ = false;
  if (thread_.joinable()) thread_.join();
}

void InputTracker::Run() {
  std::unique_ptr<X11PointerWatch> watch = X11PointerWatch::Open(monitor_);
  watch_ = watch.get();
  listening_ = watch != nullptr;
  const int timer = MakeTickTimer();
  const auto onButton = [this](uint32_t button, bool pressed) { OnMouseButton(button, pressed); };
  while (running_) {
    // poll skips negative descriptors, so a missing timer or watch just leaves its slot idle.
    pollfd waits[2] = {{timer, POLLIN, 0}, {watch ? watch->FileDescriptor() : -1, POLLIN, 0}};
    const int ready = poll(waits, 2, kTickMilliseconds);
    if (timer >= 0 && (waits[0].revents & POLLIN) != 0) {
      uint64_t expirations = 0;
      // The read returns the expirations since the last one and resets them; after a 50 ms stall
      // several have passed, yet one sample is taken.
      if (read(timer, &expirations, sizeof expirations) > 0) CursorTick();
    } else if (timer < 0 && ready == 0) {
      CursorTick();
    }
    // Replies read during the tick may have queued events without waking the descriptor.
    if (watch && !watch->Drain(onButton)) {
      // The thread goes on without the watch; from here SampleCursor gives a position only if a
      // cursor reader was supplied.
      listening_ = false;
      watch_ = nullptr;
      watch.reset();
    }
  }
  if (timer >= 0) close(timer);
  listening_ = false;
  watch_ = nullptr;
}

bool InputTracker::Begun() {
  std::lock_guard guard(lock_);
  return active_;
}

std::optional<MonitorPoint> InputTracker::SampleCursor() {
  if (cursor_) return cursor_();
  if (watch_ == nullptr || !watch_->Monitor()) return std::nullopt;
  const std::optional<std::pair<int, int>> position = watch_->PointerPosition();
  if (!position) return std::nullopt;
  return PositionInMonitor(position->first, position->second, *watch_->Monitor(), width_, height_);
}

// The caller must hold the lock. With origin 10.0, a clock value of 12.3456 gives 2.346; a time
// before the origin gives none.
std::optional<double> InputTracker::TakeTime(double now) const {
  if (!active_) return std::nullopt;
  const double t = now - origin_;
  if (t < 0) return std::nullopt;
  return RoundToMillisecond(t);
}

void InputTracker::CursorTick() {
  // Spares the X round trip before a take. The lock is not held while sampling, so TakeTime checks
  // the flag again.
  if (!Begun()) return;
  const std::optional<MonitorPoint> position = SampleCursor();
  if (!position) return;
  std::lock_guard guard(lock_);
  if (const std::optional<double> t = TakeTime(clock_())) cursorSamples_.push_back({*t, position->x, position->y});
}

void InputTracker::OnMouseButton(uint32_t button, bool pressed) {
  const std::optional<ButtonEntry> entry = ClickEntryFor(button, pressed);
  if (!entry || !Begun()) return;
  const std::optional<MonitorPoint> position = SampleCursor();
  if (!position) return;
  // Read before taking the lock, so that waiting for it does not shift the click's time.
  const double now = clock_();
  std::lock_guard guard(lock_);
  if (const std::optional<double> t = TakeTime(now)) {
    clicks_.push_back({*t, position->x, position->y, entry->button, entry->kind});
  }
}

void InputTracker::BeginTake(double origin) {
  std::lock_guard guard(lock_);
  // The first origin stands: moving it later would put the entries already recorded on a different
  // time base.
  if (active_) return;
  origin_ = origin;
  active_ = true;
}

std::optional<double> InputTracker::MarkRetake() {
  const double now = clock_();
  std::lock_guard guard(lock_);
  const std::optional<double> t = TakeTime(now);
  if (t) markers_.push_back({*t, "retake"});
  return t;
}

bool InputTracker::WriteSidecar(const std::string& sidecarPath, double durationSeconds,
                                const std::vector<TakeGap>& gaps, double leadInSeconds,
                                std::vector<PacketGroupChecksum> videoChecksums) {
  TakeMetadata metadata;
  metadata.version = 6;
  metadata.generator = "Orvane";
  metadata.durationSeconds = durationSeconds;
  metadata.display = {displayId_, width_, height_, scaleFactor_};
  metadata.cursorSampleRateHz = 60;
  metadata.gaps = gaps;
  metadata.leadInSeconds = leadInSeconds;
  metadata.videoChecksums = std::move(videoChecksums);
  {
    // Held for the copies alone; the file is written after its release, so the tracker's thread
    // does not wait for the disk.
    std::lock_guard guard(lock_);
    metadata.cursor = cursorSamples_;
    metadata.clicks = clicks_;
    metadata.markers = markers_;
  }
  return WriteTakeMetadata(metadata, sidecarPath);
}

}  // namespace orvane

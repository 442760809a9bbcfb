#include "screen_capture_session.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/randr.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

#include <orvane_capture/native/foundation/clock.h>
#include <orvane_capture/native/foundation/diagnostics_log.h>
#include <orvane_capture/native/platform/x11/cursor_overlay.h>
#include <orvane_capture/native/platform/x11/monitors.h>
#include <orvane_capture/native/platform/x11/shm_grabber.h>
#include <orvane_capture/native/platform/x11/xcb_handles.h>

namespace orvane {
namespace {

// The slot, a frame held by the encoder and the one being grabbed.
constexpr int kSegments = 3;
// The pointer's picture may reach this far past its position.
constexpr int kCursorReach = 64;
// On the take's frame grid a frame is grabbed from this long before its time, so that the picture
// shows the screen within a few milliseconds of it: a 1920x1080 grab takes 2 ms or more.
constexpr double kGridLeadSeconds = 0.003;
// A capture woken late still grabs for a frame up to this long after its time, which is before the
// encoder's tick (take_recorder_threads.cpp): the tick waits for a grab under way.
constexpr double kGridLateSeconds = 0.003;
// No frame of the grid yet.
constexpr int64_t kNoGridFrame = std::numeric_limits<int64_t>::min() / 2;

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Rect&) const = default;
};

bool Intersects(const Rect& a, const Rect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

bool Contains(const Rect& rect, int x, int y, int margin) {
  return x >= rect.x - margin && x < rect.x + rect.width + margin && y >= rect.y - margin &&
         y < rect.y + rect.height + margin;
}

struct FileDescriptor {
  int fd = -1;
  ~FileDescriptor() {
    if (fd >= 0) close(fd);
  }
};

}  // namespace

struct ScreenCaptureSession::X11State {
  XcbConnectionPtr connection;
  xcb_window_t root = XCB_WINDOW_NONE;
  uint32_t monitorId = 0;
  Rect monitor;  // the monitor's rectangle, as RandR gives it
  Rect grab;     // the part of it inside the root window
  xcb_damage_damage_t damage = 0;
  uint8_t damageEvent = 0;
  uint8_t randrEvent = 0;
  uint8_t xfixesEvent = 0;
  ShmGrabber grabber;
  FileDescriptor wake;
  int pointerX = -1;
  int pointerY = -1;

  // Reads the monitor's rectangle and the root's size again; false when the monitor is gone.
  bool Refresh() {
    xcb_connection_t* c = connection.get();
    auto geometryRequest = xcb_get_geometry(c, root);
    std::optional<std::vector<X11Monitor>> monitors = ListX11Monitors(c, root);
    XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, geometryRequest, nullptr));
    if (!monitors || !geometry) return xcb_connection_has_error(c) == 0;
    const X11Monitor* found = FindX11Monitor(*monitors, monitorId);
    if (found == nullptr) return false;
    monitor = Rect{found->x, found->y, found->width, found->height};
    const int left = std::max(0, monitor.x);
    const int top = std::max(0, monitor.y);
    const int right = std::min<int>(geometry->width, monitor.x + monitor.width);
    const int bottom = std::min<int>(geometry->height, monitor.y + monitor.height);
    grab = Rect{left, top, std::max(0, right - left), std::max(0, bottom - top)};
    return true;
  }
};

ScreenCaptureSession::ScreenCaptureSession() = default;
ScreenCaptureSession::~ScreenCaptureSession() { Stop(); }

bool ScreenCaptureSession::Start(uint32_t monitorId, bool captureCursor, std::function<void()> onClosed, int fps,
                                 Grabs grabs) {
  if (thread_.joinable()) return false;
  {
    std::lock_guard lock(closedLock_);
    onClosed_ = std::move(onClosed);
    closed_ = false;
  }
  cursorSelected_ = captureCursor;
  captureCursor_ = captureCursor;
  standingBy_ = grabs == Grabs::kStandingBy;
  monitorId_ = monitorId;
  fps_ = std::clamp(fps, 1, 240);
  frameInterval_ = 1.0 / fps_;
  stopping_ = false;

  auto x11 = std::make_unique<X11State>();
  int screenNumber = 0;
  x11->connection = XcbConnect(nullptr, &screenNumber);
  xcb_connection_t* c = x11->connection.get();
  const xcb_screen_t* screen = c != nullptr ? XcbScreen(c, screenNumber) : nullptr;
  if (screen == nullptr || !X11HasMonitors(c)) {
    DiagnosticsLog("capture: session failed (unknown)");
    return false;
  }
  x11->root = screen->root;
  x11->monitorId = monitorId;
  std::optional<std::vector<X11Monitor>> monitors = ListX11Monitors(c, x11->root);
  if (monitors && FindX11Monitor(*monitors, monitorId) == nullptr) return false;
  if (!monitors || !x11->Refresh()) {
    DiagnosticsLog("capture: session failed (unknown)");
    return false;
  }
  width_ = x11->monitor.width;
  height_ = x11->monitor.height;

  const xcb_query_extension_reply_t* damage = xcb_get_extension_data(c, &xcb_damage_id);
  XcbReply<xcb_damage_query_version_reply_t> damageVersion;
  if (damage != nullptr && damage->present != 0) {
    damageVersion.reset(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
  }
  const bool xfixes = XFixesCursorAvailable(c);
  if (!damageVersion || (captureCursor && !xfixes) || !x11->grabber.Init(c, screen, kSegments)) {
    DiagnosticsLog("capture: session failed (unknown)");
    return false;
  }
  x11->damageEvent = damage->first_event;
  x11->randrEvent = xcb_get_extension_data(c, &xcb_randr_id)->first_event;
  if (xfixes) x11->xfixesEvent = xcb_get_extension_data(c, &xcb_xfixes_id)->first_event;

  x11->damage = xcb_generate_id(c);
  XcbReply<xcb_generic_error_t> damageError(xcb_request_check(
      c, xcb_damage_create_checked(c, x11->damage, x11->root, XCB_DAMAGE_REPORT_LEVEL_BOUNDING_BOX)));
  if (damageError) {
    DiagnosticsLog("capture: session failed (unknown)");
    return false;
  }
  xcb_randr_select_input(c, x11->root,
                         XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                             XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
  // Monitors set by hand only announce themselves with a ConfigureNotify of the root.
  const uint32_t rootEvents = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_change_window_attributes(c, x11->root, XCB_CW_EVENT_MASK, &rootEvents);
  if (captureCursor) {
    xcb_xfixes_select_cursor_input(c, x11->root, XCB_XFIXES_CURSOR_NOTIFY_MASK_DISPLAY_CURSOR);
  }
  x11->wake.fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (x11->wake.fd < 0) {
    AppendHresult("capture: session failed", errno);
    return false;
  }
  if (xcb_flush(c) <= 0) {
    DiagnosticsLog("capture: session failed (unknown)");
    return false;
  }

  x11_ = std::move(x11);
  try {
    thread_ = std::thread(&ScreenCaptureSession::Run, this);
  } catch (const std::system_error& error) {
    AppendHresult("capture: session failed", error.code().value());
    x11_.reset();
    return false;
  }
  DiagnosticsLog("capture: session started at " + std::to_string(width_) + "x" + std::to_string(height_));
  return true;
}

bool ScreenCaptureSession::SetOnClosed(std::function<void()> onClosed) {
  std::lock_guard lock(closedLock_);
  if (closed_) return false;
  onClosed_ = std::move(onClosed);
  return true;
}

void ScreenCaptureSession::SetCaptureCursor(bool captureCursor) {
  captureCursor_ = captureCursor && cursorSelected_;
  Wake();
}

// Each segment is made, attached and written through once, so that the take's first grabs find
// their memory mapped on both sides; the pictures are dropped, as they predate the take.
void ScreenCaptureSession::WarmUpSegments() {
  X11State& x11 = *x11_;
  std::vector<FramePtr> held;
  for (int i = 0; i < kSegments; ++i) {
    int error = 0;
    FramePtr frame = x11.grabber.Grab(x11.grab.x, x11.grab.y, x11.grab.width, x11.grab.height, &error);
    if (!frame) break;
    held.push_back(std::move(frame));
  }
}

void ScreenCaptureSession::Wake() {
  if (!x11_ || !thread_.joinable()) return;
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = write(x11_->wake.fd, &one, sizeof one);
}

void ScreenCaptureSession::Run() {
  X11State& x11 = *x11_;
  xcb_connection_t* c = x11.connection.get();
  if (standingBy_) WarmUpSegments();
  std::vector<XcbReply<xcb_generic_event_t>> events;
  auto gather = [&] {
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) events.emplace_back(event);
  };
  bool dirty = true;  // the first frame is grabbed at once
  // What changed on the monitor since the last grab, in the grab's coordinates; the whole of it
  // at first. Damage told after a grab may predate it: that only converts a little more again.
  DamageRegion changed = DamageRegion::Whole(x11.grab.width, x11.grab.height);
  std::optional<CursorArea> lastCursor;
  double nextGrab = 0;
  double nextPointerCheck = 0;
  // On the grid, the last frames grabbed and checked for the pointer.
  int64_t lastGridFrame = kNoGridFrame;
  int64_t lastPointerFrame = kNoGridFrame;

  while (!stopping_) {
    // Read once a round: a cursor asked for is blended in with the reply asked for it.
    const bool cursorOn = captureCursor_;
    const bool following = !standingBy_;
    gather();
    bool monitorsChanged = false;
    bool damageElsewhere = false;
    for (const auto& event : events) {
      const uint8_t type = event->response_type & 0x7F;
      if (type == x11.damageEvent + XCB_DAMAGE_NOTIFY) {
        const xcb_rectangle_t& area = reinterpret_cast<const xcb_damage_notify_event_t*>(event.get())->area;
        if (Intersects(Rect{area.x, area.y, area.width, area.height}, x11.grab)) {
          dirty = true;
          changed.Add(SourceRect{area.x - x11.grab.x, area.y - x11.grab.y, area.x + area.width - x11.grab.x,
                                 area.y + area.height - x11.grab.y});
        } else {
          damageElsewhere = true;
        }
      } else if (type == x11.randrEvent + XCB_RANDR_SCREEN_CHANGE_NOTIFY || type == x11.randrEvent + XCB_RANDR_NOTIFY ||
                 type == XCB_CONFIGURE_NOTIFY) {
        monitorsChanged = true;
      } else if (cursorOn && type == x11.xfixesEvent + XCB_XFIXES_CURSOR_NOTIFY) {
        dirty = true;
      }
    }
    events.clear();

    bool lost = xcb_connection_has_error(c) != 0;
    if (!lost && monitorsChanged) {
      const Rect before = x11.grab;
      lost = !x11.Refresh() || xcb_connection_has_error(c) != 0;
      // A take sized by the monitor as it was would get pictures of another size: one standing by
      // closes, and the take opens a capture of its own.
      lost = lost || (standingBy_ && (x11.monitor.width != width_ || x11.monitor.height != height_));
      if (x11.grab != before) {
        dirty = true;
        changed = DamageRegion::Whole(x11.grab.width, x11.grab.height);
      }
    }
    if (lost) {
      std::function<void()> onClosed;
      {
        std::lock_guard lock(closedLock_);
        closed_ = true;
        onClosed = onClosed_;
      }
      if (!stopping_ && onClosed) onClosed();
      return;
    }
    // Damage seen only elsewhere is forgotten, so that its extent never spans this monitor.
    if (damageElsewhere && !dirty) xcb_damage_subtract(c, x11.damage, XCB_NONE, XCB_NONE);
    const bool requested = grabRequested_.exchange(false);
    dirty = dirty || requested;

    double now = NowSeconds();
    // Without the take's frame grid, a grab at most once a frame interval; on it, one per frame time.
    const std::optional<FrameGrid> grid = Grid();
    int64_t gridFrame = 0;
    int64_t pointerFrame = 0;
    double grabAt = nextGrab;
    double pointerAt = nextPointerCheck;
    if (grid) {
      gridFrame = grid->NextFrame(now, lastGridFrame);
      grabAt = grid->GrabTime(gridFrame);
      pointerFrame = grid->NextFrame(now, lastPointerFrame);
      pointerAt = grid->GrabTime(pointerFrame);
    }
    if (requested) grabAt = now;
    std::optional<xcb_query_pointer_cookie_t> pointerQuery;
    if (cursorOn && following && now >= pointerAt) {
      nextPointerCheck = now + frameInterval_;
      lastPointerFrame = pointerFrame;
      pointerQuery = xcb_query_pointer(c, x11.root);
    }
    // A pointer that moved over the monitor calls for a grab, unless one is made anyway.
    auto readPointer = [&](bool grabbed) {
      XcbReply<xcb_query_pointer_reply_t> pointer(xcb_query_pointer_reply(c, *pointerQuery, nullptr));
      pointerQuery.reset();
      if (pointer && (pointer->root_x != x11.pointerX || pointer->root_y != x11.pointerY)) {
        if (!grabbed && (Contains(x11.grab, pointer->root_x, pointer->root_y, kCursorReach) ||
                         Contains(x11.grab, x11.pointerX, x11.pointerY, kCursorReach))) {
          dirty = true;
        }
        x11.pointerX = pointer->root_x;
        x11.pointerY = pointer->root_y;
      }
    };
    // A changed screen is grabbed without waiting for the pointer's answer, which a busy server may
    // hold for milliseconds; the grab, asked after it, shows the pointer where it answers.
    // Standing by, a changed screen waits for the take: only a grab asked for is made.
    const bool grabNow = dirty && now >= grabAt && (following || requested);
    if (pointerQuery && !grabNow) readPointer(false);
    if (grabNow) {
      nextGrab = now + frameInterval_;
      lastGridFrame = gridFrame;
      // What is drawn from here on is damage for the next frame.
      xcb_damage_subtract(c, x11.damage, XCB_NONE, XCB_NONE);
      xcb_xfixes_get_cursor_image_cookie_t cursor{};
      if (cursorOn) cursor = xcb_xfixes_get_cursor_image(c);
      int error = 0;
      SetGrabbing(true);
      const double began = NowSeconds();
      FramePtr frame = x11.grabber.Grab(x11.grab.x, x11.grab.y, x11.grab.width, x11.grab.height, &error);
      const double time = NowSeconds();
      if (frame) {
        if (cursorOn) {
          // The pointer's picture is ours, not the server's: where it was and where it is changed.
          const std::optional<CursorArea> cursorArea = BlendCursorReply(c, cursor, *frame, x11.grab.x, x11.grab.y);
          for (const auto& area : {lastCursor, cursorArea}) {
            if (area) changed.Add(SourceRect{area->left, area->top, area->left + area->width, area->top + area->height});
          }
          lastCursor = cursorArea;
        }
        Publish(std::move(frame), began, time, changed);
        changed.Clear();
        dirty = false;
      } else {
        SetGrabbing(false);
        if (cursorOn) xcb_discard_reply(c, cursor.sequence);
        if (error != 0) LogHresultOnce("capture: shared memory", error);
      }
    }
    if (pointerQuery) readPointer(true);

    // Replies waited for above may have brought events along; those are handled before sleeping.
    gather();
    if (!events.empty() || xcb_connection_has_error(c) != 0) continue;
    now = NowSeconds();
    if (grid) {
      nextGrab = grid->GrabTime(grid->NextFrame(now, lastGridFrame));
      nextPointerCheck = grid->GrabTime(grid->NextFrame(now, lastPointerFrame));
    }
    double wakeAt = INFINITY;
    if (dirty && following) wakeAt = nextGrab;
    if (cursorOn && following) wakeAt = std::min(wakeAt, nextPointerCheck);
    // To the microsecond, since a grid's grab aims within a millisecond or two of its frame's time.
    timespec timeout{};
    const bool timed = std::isfinite(wakeAt);
    if (timed) {
      const double wait = std::max(0.0, wakeAt - now);
      timeout.tv_sec = static_cast<time_t>(wait);
      timeout.tv_nsec = static_cast<long>((wait - static_cast<double>(timeout.tv_sec)) * 1e9);
    }
    xcb_flush(c);
    pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {x11.wake.fd, POLLIN, 0}};
    if (ppoll(fds, 2, timed ? &timeout : nullptr, nullptr) > 0 && (fds[1].revents & POLLIN) != 0) {
      uint64_t count = 0;
      [[maybe_unused]] const ssize_t drained = read(x11.wake.fd, &count, sizeof count);
    }
  }
}

void ScreenCaptureSession::SetFrameGrid(double firstFrameTime, double framePeriod) {
  if (!(framePeriod > 0)) return;
  {
    std::lock_guard lock(gridLock_);
    grid_.emplace(firstFrameTime, framePeriod, kGridLeadSeconds, kGridLateSeconds);
  }
  standingBy_ = false;
  // A grab already waited for follows the grid from now on.
  Wake();
}

void ScreenCaptureSession::SetGrabbing(bool grabbing) {
  {
    std::lock_guard lock(lock_);
    if (!grabbing) ++grabsEnded_;
    grabbing_ = grabbing;
  }
  if (!grabbing) grabDone_.notify_all();
}

void ScreenCaptureSession::AwaitGrabUnderWay(double deadline) {
  std::unique_lock lock(lock_);
  if (!grabbing_) return;
  const int64_t ended = grabsEnded_;
  const auto until = std::chrono::steady_clock::time_point(
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(deadline)));
  grabDone_.wait_until(lock, until, [&] { return grabsEnded_ != ended; });
}

std::optional<FrameGrid> ScreenCaptureSession::Grid() {
  std::lock_guard lock(gridLock_);
  return grid_;
}

void ScreenCaptureSession::Publish(FramePtr frame, double began, double time, const DamageRegion& changed) {
  if (!firstFrameLogged_.exchange(true)) DiagnosticsLog("capture: first frame");
  ++captured_;
  {
    std::lock_guard lock(lock_);
    if (framePending_) ++replaced_;
    changed_.Add(changed);
    std::swap(latestFrame_, frame);
    framePending_ = true;
    latestTime_ = time;
    latestBegan_ = began;
    // The grab ends under the lock that publishes its picture: a tick it wakes finds that picture.
    grabbing_ = false;
    ++grabsEnded_;
  }
  grabDone_.notify_all();
  // `frame` now holds the one replaced; its segment goes back to the grabber here, outside the lock.
}

bool ScreenCaptureSession::TakeLatestFrame(AVFrame* frame, double* time, DamageRegion* changed, double* began) {
  av_frame_unref(frame);
  std::lock_guard lock(lock_);
  return HandOverLocked(frame, time, changed, began);
}

bool ScreenCaptureSession::TakeFreshFrame(double deadline, AVFrame* frame, double* began, DamageRegion* changed) {
  av_frame_unref(frame);
  if (!x11_ || !thread_.joinable()) return false;
  const double asked = NowSeconds();
  grabRequested_ = true;
  Wake();
  const auto until = std::chrono::steady_clock::time_point(
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(deadline)));
  std::unique_lock lock(lock_);
  if (!grabDone_.wait_until(lock, until, [&] { return latestFrame_ && latestBegan_ >= asked; })) return false;
  double time = 0;
  return HandOverLocked(frame, &time, changed, began);
}

bool ScreenCaptureSession::HandOverLocked(AVFrame* frame, double* time, DamageRegion* changed, double* began) {
  if (!latestFrame_ || av_frame_ref(frame, latestFrame_.get()) < 0) return false;
  *time = latestTime_;
  if (began != nullptr) *began = latestBegan_;
  framePending_ = false;
  if (changed != nullptr) {
    *changed = changed_;
    changed_.Clear();
  }
  return true;
}

void ScreenCaptureSession::Stop() {
  if (thread_.joinable()) {
    stopping_ = true;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(x11_->wake.fd, &one, sizeof one);
    thread_.join();
  }
  if (x11_) {
    x11_->grabber.Close();
    xcb_connection_t* c = x11_->connection.get();
    if (xcb_connection_has_error(c) == 0) {
      xcb_damage_destroy(c, x11_->damage);
      xcb_flush(c);
    }
    x11_.reset();
  }
  FramePtr dropped;
  std::lock_guard lock(lock_);
  dropped = std::move(latestFrame_);
  framePending_ = false;
  changed_.Clear();
}

}  // namespace orvane

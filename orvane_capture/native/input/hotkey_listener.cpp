/*
 * Holds one Ctrl+Alt+key grab from a thread with its own X connection and runs the callback on
 * that thread. Launch makes the eventfd and the thread; Run tries the grab, answers through a
 * promise, then alternates between draining events and waiting in poll. Start waits for that
 * answer, while StartInBackground drops it. Stop clears the running flag, wakes the poll and joins
 * the thread, so it must not be called from the callback.
 */
#include "hotkey_listener.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <string>
#include <system_error>

#include <orvane_capture/native/foundation/diagnostics_log.h>
#include <orvane_capture/native/platform/x11/xcb_handles.h>
#include <orvane_capture/native/platform/x11/key_grabs.h>

namespace orvane {
namespace {

// The keysym of an upper-case letter's or a digit's virtual key; 0 for any other key.
xcb_keysym_t KeysymOf(int32_t virtualKey) {
  // Latin-1 keysyms equal the character codes, and the lower-case one names the unshifted key: 'S'
  // (0x53) gives 0x73.
  if (virtualKey >= 'A' && virtualKey <= 'Z') return static_cast<xcb_keysym_t>(virtualKey - 'A' + 'a');
  if (virtualKey >= '0' && virtualKey <= '9') return static_cast<xcb_keysym_t>(virtualKey);
  return 0;
}

}  // namespace

HotkeyListener::HotkeyListener(Callback callback, int32_t virtualKey, int32_t identifier)
    : callback_(std::move(callback)), virtualKey_(virtualKey), identifier_(identifier) {}

HotkeyListener::~HotkeyListener() { Stop(); }

std::optional<std::future<bool>> HotkeyListener::Launch() {
  // Assigning to a std::thread that is still joinable terminates the process, so an earlier run is
  // joined first.
  Stop();
  wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  running_ = true;
  std::promise<bool> attempt;
  std::future<bool> outcome = attempt.get_future();
  try {
    thread_ = std::thread([this, attempt = std::move(attempt)]() mutable { Run(std::move(attempt)); });
  } catch (const std::system_error& error) {
    running_ = false;
    AppendHresult(ShortcutLabel() + " has no thread", error.code().value());
    Stop();
    return std::nullopt;
  }
  return outcome;
}

bool HotkeyListener::Start() {
  std::optional<std::future<bool>> outcome = Launch();
  // Every way out of the thread's attempt answers, so this cannot wait forever.
  if (outcome && outcome->get()) return true;
  // A refused grab leaves a finished but still joinable thread and an open eventfd; this clears
  // both.
  Stop();
  return false;
}

// The future belongs to a promise, not to std::async, so dropping it here does not block.
void HotkeyListener::StartInBackground() { Launch(); }

void HotkeyListener::Stop() {
  running_ = false;
  if (wake_ >= 0) {
    // The thread never reads the eventfd, so its count stays above zero and even a poll entered
    // after this write returns at once.
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(wake_, &one, sizeof one);
  }
  // Joined before the close, because the thread polls this descriptor until it ends.
  if (thread_.joinable()) thread_.join();
  if (wake_ >= 0) close(wake_);
  wake_ = -1;
}

std::string HotkeyListener::ShortcutLabel() const {
  return "hotkey Ctrl+Alt+" + std::string(1, static_cast<char>(virtualKey_));
}

void HotkeyListener::LogFailure(const std::string& reason) const {
  DiagnosticsLog(ShortcutLabel() + " cannot be registered (" + reason + ")");
}

void HotkeyListener::LogTaken(uint8_t errorCode) const {
  DiagnosticsLog(ShortcutLabel() + " is already taken (" + std::to_string(errorCode) + ")");
}

void HotkeyListener::Run(std::promise<bool> attempt) {
  int screenNumber = 0;
  XcbConnectionPtr connection = XcbConnect(nullptr, &screenNumber);
  const xcb_screen_t* screen = connection ? XcbScreen(connection.get(), screenNumber) : nullptr;
  if (screen == nullptr) {
    LogFailure("no X display");
    attempt.set_value(false);
    return;
  }
  xcb_connection_t* c = connection.get();
  X11KeyGrab grab(c, screen->root, KeysymOf(virtualKey_));
  uint8_t errorCode = 0;
  switch (grab.Grab(&errorCode)) {
    case X11KeyGrab::Outcome::kGrabbed:
      break;
    case X11KeyGrab::Outcome::kNoKey:
      LogFailure("no such key");
      attempt.set_value(false);
      return;
    case X11KeyGrab::Outcome::kRefused:
      LogTaken(errorCode);
      attempt.set_value(false);
      return;
  }
  EnableDetectableAutoRepeat(c);
  // Set before the promise is answered, so that a caller released by it does not find registered()
  // still unset.
  registered_ = true;
  attempt.set_value(true);

  KeyRepeatFilter repeats;
  while (running_ && xcb_connection_has_error(c) == 0) {
    // Emptied before each wait: events xcb has already read into its own queue no longer make the
    // descriptor readable, so poll could sleep on them.
    while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(c)}) {
      const uint8_t type = event->response_type & 0x7F;
      if (type == XCB_KEY_PRESS) {
        const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event.get());
        if (grab.Matches(key->detail, key->state) && repeats.Press(key->detail) && callback_) callback_();
      } else if (type == XCB_KEY_RELEASE) {
        repeats.Release(reinterpret_cast<const xcb_key_release_event_t*>(event.get())->detail);
      } else if (type == XCB_MAPPING_NOTIFY) {
        if (grab.Remap(*reinterpret_cast<const xcb_mapping_notify_event_t*>(event.get()), &errorCode) ==
            X11KeyGrab::Outcome::kRefused) {
          LogTaken(errorCode);
        }
      }
    }
    pollfd waits[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {wake_, POLLIN, 0}};
    // Without the eventfd the loop looks at `running` every 50 ms.
    poll(waits, 2, wake_ >= 0 ? -1 : 50);
  }
  grab.Release();
  registered_ = false;
}

}  // namespace orvane

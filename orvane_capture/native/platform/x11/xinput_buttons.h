#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <orvane_capture/native/foundation/monitor_rect.h>
#include "xcb_handles.h"

namespace orvane {

// The input tracker's own connection to the X server: the raw button presses and releases of every
// pointer (XInput 2 raw events on the root reach this client whatever other client holds a grab,
// and hold nothing back), the pointer's position, and the recorded monitor's rectangle.
class X11PointerWatch {
 public:
  // `monitorAtom`: the recorded monitor's name atom. None when the display cannot be reached.
  static std::unique_ptr<X11PointerWatch> Open(uint32_t monitorAtom);

  int FileDescriptor() const;
  // False when the server has no XInput 2: the pointer is followed but no click is seen.
  bool ButtonsSelected() const { return buttonsSelected_; }

  // The pointer on the root window; none when it is on another screen or the server does not answer.
  std::optional<std::pair<int, int>> PointerPosition();
  // The recorded monitor as last listed; none once it is gone.
  const std::optional<MonitorRect>& Monitor() const { return monitor_; }

  // Handles every waiting event: the monitor is listed again after a change of the screen's layout,
  // the button map after a change of the pointer mapping; each raw button event is handed to
  // `onButton` as its logical button (after the user's mapping) and whether it was pressed.
  // False once the connection is lost.
  bool Drain(const std::function<void(uint32_t button, bool pressed)>& onButton);

  X11PointerWatch(XcbConnectionPtr connection, xcb_window_t root, uint32_t monitorAtom);

 private:
  void SelectEvents();
  void ReadMonitor();
  void ReadButtonMap();
  uint32_t LogicalButton(uint32_t physical) const;

  XcbConnectionPtr connection_;
  xcb_window_t root_;
  uint32_t monitorAtom_;
  uint8_t inputOpcode_ = 0;
  uint8_t randrEventBase_ = 0;
  bool buttonsSelected_ = false;
  std::optional<MonitorRect> monitor_;
  std::vector<uint8_t> buttonMap_;  // logical button of each physical one, from 1
};

}  // namespace orvane

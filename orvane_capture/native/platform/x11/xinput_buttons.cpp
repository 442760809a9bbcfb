/*
 * Follows the pointer, its buttons and one monitor over a separate X connection. Opening it
 * selects the events first and then reads the button map and the monitor's rectangle. After that
 * the owner waits on the file descriptor and calls Drain, which reports clicks and refreshes
 * whichever of the two an event has made outdated. Missing extensions only reduce what is seen;
 * opening fails when there is no connection or screen.
 */
#include "xinput_buttons.h"

#include <xcb/randr.h>
#include <xcb/xinput.h>

#include "xcb_handles.h"
#include "monitors.h"

namespace orvane {

std::unique_ptr<X11PointerWatch> X11PointerWatch::Open(uint32_t monitorAtom) {
  int screenNumber = 0;
  XcbConnectionPtr connection = XcbConnect(nullptr, &screenNumber);
  if (!connection) return nullptr;
  const xcb_screen_t* screen = XcbScreen(connection.get(), screenNumber);
  if (screen == nullptr) return nullptr;
  const xcb_window_t root = screen->root;
  auto watch = std::make_unique<X11PointerWatch>(std::move(connection), root, monitorAtom);
  // Events are selected before the state is read: a change in between still arrives as an event,
  // and Drain reads the state again.
  watch->SelectEvents();
  watch->ReadButtonMap();
  watch->ReadMonitor();
  return watch;
}

X11PointerWatch::X11PointerWatch(XcbConnectionPtr connection, xcb_window_t root, uint32_t monitorAtom)
    : connection_(std::move(connection)), root_(root), monitorAtom_(monitorAtom) {}

// The descriptor belongs to the connection; it is for polling and must not be closed.
int X11PointerWatch::FileDescriptor() const { return xcb_get_file_descriptor(connection_.get()); }

void X11PointerWatch::SelectEvents() {
  xcb_connection_t* c = connection_.get();
  // A change of monitors reaches the root as a ConfigureNotify; outputs and CRTCs as RandR events.
  const uint32_t rootEvents = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  // The event mask is kept per client, so this leaves other clients' selections on the root alone.
  xcb_change_window_attributes(c, root_, XCB_CW_EVENT_MASK, &rootEvents);
  if (const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c, &xcb_randr_id);
      randr != nullptr && randr->present != 0) {
    // RandR event codes are counted from this base; it stays 0 without RandR, which Drain takes as
    // "no such events".
    randrEventBase_ = randr->first_event;
    xcb_randr_select_input(c, root_,
                           XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                               XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE | XCB_RANDR_NOTIFY_MASK_RESOURCE_CHANGE);
  }

  const xcb_query_extension_reply_t* input = xcb_get_extension_data(c, &xcb_input_id);
  if (input == nullptr || input->present == 0) return;
  // Raw events reach a client whatever the grabs from version 2.1 on.
  XcbReply<xcb_input_xi_query_version_reply_t> version(
      xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr));
  if (!version || version->major_version < 2 || (version->major_version == 2 && version->minor_version < 1)) return;
  // The request expects the mask words directly behind the header; the 1 in the header is their
  // number.
  struct {
    xcb_input_event_mask_t head;
    uint32_t mask;
  } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
              XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE};
  // Checked, so that a refusal is known here and buttonsSelected_ stays false.
  XcbReply<xcb_generic_error_t> error(xcb_request_check(c, xcb_input_xi_select_events_checked(c, root_, 1, &selection.head)));
  if (error) return;
  inputOpcode_ = input->major_opcode;
  buttonsSelected_ = true;
}

void X11PointerWatch::ReadMonitor() {
  // Cleared first, so a failed listing and a vanished monitor both leave no rectangle.
  monitor_.reset();
  const std::optional<std::vector<X11Monitor>> monitors = ListX11Monitors(connection_.get(), root_);
  if (!monitors) return;
  if (const X11Monitor* monitor = FindX11Monitor(*monitors, X11MonitorId(monitorAtom_))) {
    monitor_ = MonitorRect{monitor->x, monitor->y, monitor->width, monitor->height};
  }
}

void X11PointerWatch::ReadButtonMap() {
  xcb_connection_t* c = connection_.get();
  XcbReply<xcb_get_pointer_mapping_reply_t> mapping(
      xcb_get_pointer_mapping_reply(c, xcb_get_pointer_mapping(c), nullptr));
  buttonMap_.clear();
  if (!mapping) return;
  const uint8_t* map = xcb_get_pointer_mapping_map(mapping.get());
  buttonMap_.assign(map, map + xcb_get_pointer_mapping_map_length(mapping.get()));
}

uint32_t X11PointerWatch::LogicalButton(uint32_t physical) const {
  // Physical buttons count from 1. With the map {3, 2, 1}, button 1 becomes 3; a button beyond the
  // map, or any button when the map could not be read, keeps its number.
  if (physical == 0 || physical > buttonMap_.size()) return physical;
  return buttonMap_[physical - 1];  // 0: the button is disabled
}

std::optional<std::pair<int, int>> X11PointerWatch::PointerPosition() {
  xcb_connection_t* c = connection_.get();
  XcbReply<xcb_query_pointer_reply_t> pointer(xcb_query_pointer_reply(c, xcb_query_pointer(c, root_), nullptr));
  // On another screen the coordinates would refer to that screen's root.
  if (!pointer || pointer->same_screen == 0) return std::nullopt;
  return std::pair<int, int>{pointer->root_x, pointer->root_y};
}

bool X11PointerWatch::Drain(const std::function<void(uint32_t, bool)>& onButton) {
  xcb_connection_t* c = connection_.get();
  bool layoutChanged = false;
  // Polling does not block; it returns null when nothing is waiting and also when the connection
  // has failed, so the error is checked after the loop.
  while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(c)}) {
    // The top bit only marks events sent by another client.
    const uint8_t type = event->response_type & 0x7F;
    if (type == XCB_GE_GENERIC) {
      const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event.get());
      // Generic events of all extensions share one type and are told apart by the extension's
      // major opcode.
      if (!buttonsSelected_ || generic->extension != inputOpcode_) continue;
      if (generic->event_type != XCB_INPUT_RAW_BUTTON_PRESS && generic->event_type != XCB_INPUT_RAW_BUTTON_RELEASE) {
        continue;
      }
      // Press and release events have the same layout, so one cast serves both.
      const auto* raw = reinterpret_cast<const xcb_input_raw_button_press_event_t*>(event.get());
      // Raw events carry the physical button, before the user's mapping.
      onButton(LogicalButton(raw->detail), generic->event_type == XCB_INPUT_RAW_BUTTON_PRESS);
    } else if (type == XCB_MAPPING_NOTIFY) {
      if (reinterpret_cast<const xcb_mapping_notify_event_t*>(event.get())->request == XCB_MAPPING_POINTER) {
        // Read at once, so that button events later in this same loop use the new map.
        ReadButtonMap();
      }
    } else if (type == XCB_CONFIGURE_NOTIFY ||
               (randrEventBase_ != 0 && (type == randrEventBase_ + XCB_RANDR_SCREEN_CHANGE_NOTIFY ||
                                         type == randrEventBase_ + XCB_RANDR_NOTIFY))) {
      // One change of layout can bring many events; the flag turns them into a single listing
      // after the loop.
      layoutChanged = true;
    }
  }
  if (xcb_connection_has_error(c) != 0) {
    monitor_.reset();
    return false;
  }
  if (layoutChanged) ReadMonitor();
  return true;
}

}  // namespace orvane

#pragma once

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <bitset>
#include <cstdint>
#include <memory>
#include <vector>

namespace orvane {

// One key with Ctrl+Alt grabbed on the root window for this client, also under Caps Lock, Num Lock
// and both, since the server matches a grab's modifiers exactly.
class X11KeyGrab {
 public:
  X11KeyGrab(xcb_connection_t* connection, xcb_window_t root, xcb_keysym_t keysym);
  ~X11KeyGrab();
  X11KeyGrab(const X11KeyGrab&) = delete;
  X11KeyGrab& operator=(const X11KeyGrab&) = delete;

  enum class Outcome { kGrabbed, kNoKey, kRefused };
  // kRefused: the server's error code in `errorCode` (10, BadAccess, when another client holds the
  // combination). Partial grabs are undone.
  Outcome Grab(uint8_t* errorCode);
  void Release();

  // Whether the event is a press or release of the grabbed key with Ctrl and Alt held.
  bool Matches(xcb_keycode_t keycode, uint16_t state) const;
  // Follows a change of the keyboard's mapping: the key's codes are looked up and grabbed again.
  Outcome Remap(const xcb_mapping_notify_event_t& event, uint8_t* errorCode);

 private:
  struct SymbolsFree {
    void operator()(xcb_key_symbols_t* symbols) const { xcb_key_symbols_free(symbols); }
  };

  uint16_t NumLockMask() const;

  xcb_connection_t* connection_;
  xcb_window_t root_;
  xcb_keysym_t keysym_;
  std::unique_ptr<xcb_key_symbols_t, SymbolsFree> symbols_;
  std::vector<xcb_keycode_t> keycodes_;  // grabbed
  std::vector<uint16_t> modifiers_;      // grabbed, with each keycode
};

// Lets the first press of a held key through: with detectable auto-repeat the server sends the
// repeats as further presses without releases in between.
class KeyRepeatFilter {
 public:
  bool Press(xcb_keycode_t keycode);  // true for a fresh press
  void Release(xcb_keycode_t keycode) { held_.reset(keycode); }

 private:
  std::bitset<256> held_;
};

// Asks the server to send held keys as repeated presses only (no release before each repeat).
bool EnableDetectableAutoRepeat(xcb_connection_t* connection);

}  // namespace orvane

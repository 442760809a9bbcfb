/*
 * Grabs Ctrl+Alt plus one key on the root window and keeps the grab working when the keyboard
 * mapping changes. Grab looks up the key's codes, asks for each under every lock state and records
 * what it asked for; Release and Matches work from that record. Remap refreshes the symbol table
 * and grabs anew. Detectable auto-repeat and KeyRepeatFilter together let a held key count as one
 * press.
 */
#include "key_grabs.h"

// xkb.h names a member "explicit"; C++ needs another word for it.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <X11/keysym.h>

#include <algorithm>

#include "xcb_handles.h"

namespace orvane {
namespace {

constexpr uint16_t kCtrlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;

// The list ends with XCB_NO_SYMBOL and may name a code more than once; repeats are dropped so that
// no combination is grabbed twice. No list gives an empty result.
std::vector<xcb_keycode_t> KeycodesOf(xcb_key_symbols_t* symbols, xcb_keysym_t keysym) {
  std::vector<xcb_keycode_t> codes;
  XcbReply<xcb_keycode_t> list(xcb_key_symbols_get_keycode(symbols, keysym));
  for (const xcb_keycode_t* code = list.get(); code != nullptr && *code != XCB_NO_SYMBOL; ++code) {
    if (std::find(codes.begin(), codes.end(), *code) == codes.end()) codes.push_back(*code);
  }
  return codes;
}

}  // namespace

X11KeyGrab::X11KeyGrab(xcb_connection_t* connection, xcb_window_t root, xcb_keysym_t keysym)
    : connection_(connection), root_(root), keysym_(keysym), symbols_(xcb_key_symbols_alloc(connection)) {}

X11KeyGrab::~X11KeyGrab() { Release(); }

uint16_t X11KeyGrab::NumLockMask() const {
  const std::vector<xcb_keycode_t> numLock = KeycodesOf(symbols_.get(), XK_Num_Lock);
  XcbReply<xcb_get_modifier_mapping_reply_t> mapping(
      xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping(connection_), nullptr));
  if (mapping && !numLock.empty()) {
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int perModifier = mapping->keycodes_per_modifier;
    // The mapping is eight rows of perModifier codes, in the order Shift, Lock, Control, Mod1 to
    // Mod5. A match in row 4 gives 1 << 4, which is Mod2.
    for (int modifier = 0; modifier < 8; ++modifier) {
      for (int index = 0; index < perModifier; ++index) {
        const xcb_keycode_t code = codes[modifier * perModifier + index];
        if (std::find(numLock.begin(), numLock.end(), code) != numLock.end()) return uint16_t(1u << modifier);
      }
    }
  }
  return XCB_MOD_MASK_2;  // where Num Lock sits on every common layout
}

X11KeyGrab::Outcome X11KeyGrab::Grab(uint8_t* errorCode) {
  // Grabs from an earlier call go first, so calling again does not pile them up.
  Release();
  if (!symbols_) return Outcome::kNoKey;
  const std::vector<xcb_keycode_t> codes = KeycodesOf(symbols_.get(), keysym_);
  if (codes.empty()) return Outcome::kNoKey;
  const uint16_t numLock = NumLockMask();
  // A grab matches the modifier state exactly, so with Caps Lock or Num Lock on, a plain Ctrl+Alt
  // grab would not fire. A key with two codes needs 2 * 4 = 8 grabs.
  const uint16_t locks[] = {0, XCB_MOD_MASK_LOCK, numLock, uint16_t(XCB_MOD_MASK_LOCK | numLock)};

  std::vector<xcb_void_cookie_t> cookies;
  for (const xcb_keycode_t code : codes) {
    for (const uint16_t lock : locks) {
      // All requests are sent before the first is checked, so their answers do not cost a round
      // trip each.
      cookies.push_back(xcb_grab_key_checked(connection_, 0, root_, kCtrlAlt | lock, code, XCB_GRAB_MODE_ASYNC,
                                             XCB_GRAB_MODE_ASYNC));
      keycodes_.push_back(code);
      modifiers_.push_back(kCtrlAlt | lock);
    }
  }
  uint8_t refused = 0;
  // The loop goes on after a refusal to collect the answer to every checked request; the first
  // error code is the one reported.
  for (const xcb_void_cookie_t cookie : cookies) {
    XcbReply<xcb_generic_error_t> error(xcb_request_check(connection_, cookie));
    if (error && refused == 0) refused = error->error_code;
  }
  if (refused == 0) return Outcome::kGrabbed;
  // All or nothing: one refused combination gives up the others too. Ungrabbing one that was
  // refused has no effect on the client that holds it.
  Release();
  if (errorCode != nullptr) *errorCode = refused;
  return Outcome::kRefused;
}

void X11KeyGrab::Release() {
  if (keycodes_.empty()) return;
  for (size_t index = 0; index < keycodes_.size(); ++index) {
    // The two lists run in parallel: the same index gives the code and the modifiers of one grab.
    xcb_ungrab_key(connection_, keycodes_[index], root_, modifiers_[index]);
  }
  keycodes_.clear();
  modifiers_.clear();
  // Requests wait in xcb's buffer until flushed, and other clients could not take the keys before
  // then.
  xcb_flush(connection_);
}

bool X11KeyGrab::Matches(xcb_keycode_t keycode, uint16_t state) const {
  // Only Ctrl and Alt are compared, so the lock bits in the state do not matter.
  return (state & kCtrlAlt) == kCtrlAlt && std::find(keycodes_.begin(), keycodes_.end(), keycode) != keycodes_.end();
}

X11KeyGrab::Outcome X11KeyGrab::Remap(const xcb_mapping_notify_event_t& event, uint8_t* errorCode) {
  if (event.request != XCB_MAPPING_KEYBOARD && event.request != XCB_MAPPING_MODIFIER) return Outcome::kGrabbed;
  // The refresh must come before Grab, which looks up codes in this table. The old grabs are still
  // released correctly, since Release uses the recorded codes.
  xcb_refresh_keyboard_mapping(symbols_.get(), const_cast<xcb_mapping_notify_event_t*>(&event));
  return Grab(errorCode);
}

bool KeyRepeatFilter::Press(xcb_keycode_t keycode) {
  // A press of a key already marked as held is a repeat.
  if (held_.test(keycode)) return false;
  held_.set(keycode);
  return true;
}

bool EnableDetectableAutoRepeat(xcb_connection_t* connection) {
  // The server requires this request before any other XKB request of the client.
  XcbReply<xcb_xkb_use_extension_reply_t> version(xcb_xkb_use_extension_reply(
      connection, xcb_xkb_use_extension(connection, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr));
  if (!version || version->supported == 0) return false;
  XcbReply<xcb_xkb_per_client_flags_reply_t> flags(xcb_xkb_per_client_flags_reply(
      connection,
      xcb_xkb_per_client_flags(connection, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT,
                               XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT, 0, 0, 0),
      nullptr));
  // With the flag on, a held key repeats its presses without releases in between. The reply tells
  // which flags are in effect, so success means the server really set it.
  return flags && (flags->value & XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT) != 0;
}

}  // namespace orvane

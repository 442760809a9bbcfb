#pragma once

#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/randr.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <orvane_capture/native/platform/x11/monitors.h>
#include <orvane_capture/native/platform/x11/xcb_handles.h>
#include <orvane_capture/native/test_support/video_x_server.h>

namespace orvane::input_test {

// A private X server for one test, with the test's own connection to drive it through XTest; the
// plugin's code reaches it through $DISPLAY. The log goes to the test's folder.
class XDesktop {
 public:
  enum class Server { kXvfb, kDummyXorg };

  // "" when started, else why not.
  std::string Start(Server server) {
    folder_ = std::filesystem::temp_directory_path() /
              ("orvane-input-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    setenv("XDG_DATA_HOME", folder_.c_str(), 1);
    const std::string output = (folder_ / "server.out").string();
    bool started = false;
    if (server == Server::kXvfb) {
      started = process_.Start("Xvfb", {"-screen", "0", "1280x720x24", "-nolisten", "tcp", "-noreset"}, output);
    } else {
      // Xorg keeps the pointer on the outputs' areas, so the one dummy output shows the whole
      // 5760 x 1080 screen, to be split into 1920 x 1080 monitors by hand.
      std::ofstream(folder_ / "xorg.conf") << video_test::DummyXorgConfig(
          "5760x1080", 5760, "\"5760x1080\" 250.06 5760 6088 6712 7664 1080 1081 1084 1088 -HSync +Vsync");
      started = process_.Start("Xorg",
                               {"-config", (folder_ / "xorg.conf").string(), "-noreset", "-nolisten", "tcp",
                                "-logfile", (folder_ / "xorg.log").string(), "-novtswitch", "-sharevts"},
                               output);
    }
    if (!started) {
      std::ifstream in(output);
      std::stringstream text;
      text << in.rdbuf();
      return "the X server could not start:\n" + text.str();
    }
    setenv("DISPLAY", process_.Display().c_str(), 1);
    int screenNumber = 0;
    connection_ = XcbConnect(nullptr, &screenNumber);
    if (!connection_) return "no connection to " + process_.Display();
    screen_ = XcbScreen(c(), screenNumber);
    symbols_.reset(xcb_key_symbols_alloc(c()));
    if (server == Server::kDummyXorg) {
      XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c(), xcb_get_geometry(c(), root()), nullptr));
      if (!geometry || geometry->width != 5760 || !X11HasMonitors(c())) return "no 5760 x 1080 screen with RandR 1.5";
    }
    return {};
  }

  ~XDesktop() {
    symbols_.reset();
    connection_.reset();
    process_.Stop();
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }

  xcb_connection_t* c() const { return connection_.get(); }
  xcb_window_t root() const { return screen_->root; }

  xcb_atom_t Atom(const std::string& name) const {
    XcbReply<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(c(), xcb_intern_atom(c(), 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr));
    return atom ? atom->atom : xcb_atom_t{XCB_ATOM_NONE};
  }

  // A 1920 x 1080 monitor set by hand, on `output` or on none. Through the xrandr program:
  // xcb_randr_set_monitor of libxcb 1.15 sends a request of a random length now and then (and
  // trips its own assertion).
  xcb_atom_t AddMonitor(const std::string& name, int x, bool primary = false, const std::string& output = "none") {
    const std::string command = "xrandr --setmonitor '" + std::string(primary ? "*" : "") + name +
                                "' 1920/508x1080/286+" + std::to_string(x) + "+0 " + output + " >/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return Atom(name);
  }

  std::vector<X11Monitor> Monitors() const { return ListX11Monitors(c(), root()).value_or(std::vector<X11Monitor>{}); }

  void MovePointer(int x, int y) {
    xcb_test_fake_input(c(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root(), static_cast<int16_t>(x),
                        static_cast<int16_t>(y), XCB_NONE);
    Sync();
  }
  void Button(uint8_t button, bool pressed) {
    xcb_test_fake_input(c(), uint8_t(pressed ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE), button, XCB_CURRENT_TIME, XCB_NONE, 0,
                        0, XCB_NONE);
    Sync();
  }
  void Click(uint8_t button) {
    Button(button, true);
    Button(button, false);
  }

  xcb_keycode_t Keycode(xcb_keysym_t keysym) const {
    XcbReply<xcb_keycode_t> codes(xcb_key_symbols_get_keycode(symbols_.get(), keysym));
    return codes ? codes.get()[0] : XCB_NO_SYMBOL;
  }
  void Key(xcb_keysym_t keysym, bool pressed) {
    xcb_test_fake_input(c(), uint8_t(pressed ? XCB_KEY_PRESS : XCB_KEY_RELEASE), Keycode(keysym), XCB_CURRENT_TIME, XCB_NONE,
                        0, 0, XCB_NONE);
    Sync();
  }
  void Tap(xcb_keysym_t keysym) {
    Key(keysym, true);
    Key(keysym, false);
  }

  // A round trip: the server has handled every request sent before it.
  void Sync() const {
    XcbReply<xcb_get_input_focus_reply_t> sync(xcb_get_input_focus_reply(c(), xcb_get_input_focus(c()), nullptr));
  }

  std::string Log() const {
    std::ifstream in(folder_ / "Orvane" / "diagnostics.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::string FilePath(const char* name) const { return (folder_ / name).string(); }

 private:
  struct SymbolsFree {
    void operator()(xcb_key_symbols_t* symbols) const { xcb_key_symbols_free(symbols); }
  };

  std::filesystem::path folder_;
  video_test::XServerProcess process_;
  XcbConnectionPtr connection_;
  xcb_screen_t* screen_ = nullptr;
  std::unique_ptr<xcb_key_symbols_t, SymbolsFree> symbols_;
};

}  // namespace orvane::input_test

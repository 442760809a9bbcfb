#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <orvane_capture/native/foundation/media_types.h>
#include <orvane_capture/native/platform/x11/xcb_handles.h>

extern char** environ;

namespace orvane::video_test {

// Xvfb accepts monitors set by hand but never changes them; Xorg's dummy driver does. The screen is
// 3840 x 1080: the dummy output's own monitor on the left, and one set by the test on the right.
// An Xorg configuration for the dummy driver: one output showing `mode` of a `width` x 1080 screen,
// with an optional modeline for modes the driver does not know.
inline std::string DummyXorgConfig(const std::string& mode = "1920x1080", int width = 3840,
                                   const std::string& modeline = {}) {
  return std::string(R"(Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoAddGPU" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
)") + (modeline.empty() ? "" : "  Modeline " + modeline + "\n") + R"(EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Modes ")" + mode + "\"\n    Virtual " + std::to_string(width) + R"( 1080
  EndSubSection
EndSection
)";
}


// A private X server (Xvfb or Xorg) on a display number it picks itself (-displayfd), so that tests
// never touch another display and can kill their server.
class XServerProcess {
 public:
  XServerProcess() = default;
  XServerProcess(const XServerProcess&) = delete;
  XServerProcess& operator=(const XServerProcess&) = delete;
  ~XServerProcess() { Stop(); }

  // Starts `program` with `arguments`; true once it accepts clients. `display` gets ":N".
  bool Start(const std::string& program, const std::vector<std::string>& arguments, const std::string& output) {
    int ready[2];
    if (pipe(ready) != 0) return false;
    fcntl(ready[0], F_SETFD, FD_CLOEXEC);
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    words.push_back("-displayfd");
    words.push_back(std::to_string(ready[1]));
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const int log = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
    pid_ = fork();
    if (pid_ == 0) {
      // The server goes with the test, even when the test dies on an assertion.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      dup2(input, 0);
      dup2(log, 1);
      dup2(log, 2);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    close(log);
    close(input);
    close(ready[1]);
    if (pid_ < 0) {
      close(ready[0]);
      return false;
    }
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd fd{ready[0], POLLIN, 0};
      if (poll(&fd, 1, 200) <= 0) continue;
      char buffer[32];
      const ssize_t got = read(ready[0], buffer, sizeof buffer);
      if (got <= 0) break;
      number.append(buffer, static_cast<size_t>(got));
    }
    close(ready[0]);
    if (number.find('\n') == std::string::npos) {
      Stop();
      return false;
    }
    display_ = ':';
    display_.append(number, 0, number.find('\n'));
    return true;
  }

  const std::string& Display() const { return display_; }
  pid_t Pid() const { return pid_; }

  // Ends the server at once, as a crash would.
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 100; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    Kill();
  }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// Runs a program to its end; its exit status, or -1.
inline int RunProgram(std::vector<std::string> words) {
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Waits, with a generous limit, until `done` holds.
template <class Condition>
bool WaitFor(Condition done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A borderless window of one colour at a fixed place, drawn by the server itself.
inline xcb_window_t ShowColouredWindow(xcb_connection_t* c, const xcb_screen_t* screen, int x, int y, int width,
                                       int height, uint32_t rgb, xcb_cursor_t cursor = XCB_CURSOR_NONE) {
  const xcb_window_t window = xcb_generate_id(c);
  const uint32_t values[] = {rgb, 1, cursor};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, static_cast<int16_t>(x), static_cast<int16_t>(y),
                    static_cast<uint16_t>(width), static_cast<uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_CURSOR, values);
  xcb_map_window(c, window);
  // A round trip: once answered, the server has mapped and painted the window.
  XcbReply<xcb_get_input_focus_reply_t> sync(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  return window;
}

inline void Recolour(xcb_connection_t* c, xcb_window_t window, uint32_t rgb) {
  xcb_change_window_attributes(c, window, XCB_CW_BACK_PIXEL, &rgb);
  xcb_clear_area(c, 0, window, 0, 0, 0, 0);
  XcbReply<xcb_get_input_focus_reply_t> sync(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// The pixel at (x, y) of a BGR0 frame as 0xRRGGBB.
inline uint32_t PixelAt(const AVFrame& frame, int x, int y) {
  const uint8_t* p = frame.data[0] + static_cast<ptrdiff_t>(y) * frame.linesize[0] + x * 4;
  return (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
}

}  // namespace orvane::video_test

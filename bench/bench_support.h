#pragma once

// Pieces every benchmark shares: CPU time of this process or of a child, and a client that keeps
// the screen busy.
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <string>
#include <vector>

#include "orvane_capture/native/platform/x11/xcb_handles.h"

extern char** environ;

namespace orvane {

inline constexpr int kWidth = 1920;
inline constexpr int kHeight = 1080;

inline double CpuSeconds(const rusage& usage) {
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

inline double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return CpuSeconds(usage);
}

// A client that repaints a band of 30 % of the screen in a new colour about 120 times a second, so
// that every frame has changed; it runs in a process of its own so its work is not counted.
inline pid_t StartRedrawing() {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  int screenNumber = 0;
  XcbConnectionPtr connection = XcbConnect(nullptr, &screenNumber);
  if (!connection) _exit(1);
  xcb_connection_t* c = connection.get();
  const xcb_screen_t* screen = XcbScreen(c, screenNumber);
  const xcb_window_t window = xcb_generate_id(c);
  const uint32_t attributes[] = {0, 1};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, kWidth, kHeight, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
                    attributes);
  xcb_map_window(c, window);
  const xcb_gcontext_t gc = xcb_generate_id(c);
  xcb_create_gc(c, gc, window, 0, nullptr);
  const int band = kHeight * 30 / 100;
  for (uint32_t step = 0;; ++step) {
    const uint32_t colour = (step * 0x10305u) & 0xFFFFFF;
    xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &colour);
    const xcb_rectangle_t rect{0, static_cast<int16_t>((step * 37) % (kHeight - band)), kWidth,
                               static_cast<uint16_t>(band)};
    xcb_poly_fill_rectangle(c, window, gc, 1, &rect);
    XcbReply<xcb_get_input_focus_reply_t> sync(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    if (!sync) _exit(0);
    usleep(8000);
  }
}

// CPU seconds of a child program run to its end, or a negative value when it fails.
inline double ChildCpuSeconds(std::vector<std::string> words) {
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return CpuSeconds(usage);
}

}  // namespace orvane

/*
 * Runs ScreenCaptureSession against a real Xorg server with the dummy driver, whose screen is
 * split into two monitors side by side. The fixture starts the server, points DISPLAY at it and
 * lays out the monitors; each test then starts a session, which opens its own connection, and
 * polls TakeLatestFrame until a picture arrives. The fixture's connection plays the other client,
 * drawing a window, deleting a monitor or switching the mode, and the tests check how the capture
 * thread responds.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <orvane_capture/native/platform/x11/monitors.h>
#include <orvane_capture/native/capture/screen_capture_session.h>
#include <orvane_capture/native/test_support/video_x_server.h>

namespace orvane {
namespace {

using video_test::PixelAt;
using video_test::RunProgram;
using video_test::ShowColouredWindow;
using video_test::WaitFor;
using video_test::XServerProcess;

constexpr uint32_t kColour = 0x11AA55;


class CaptureOnDummyXorg : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep the folders of tests run at the same time apart.
    folder_ = std::filesystem::temp_directory_path() /
              ("orvane-xorg-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
    setenv("XDG_DATA_HOME", folder_.c_str(), 1);
    std::ofstream(folder_ / "xorg.conf") << video_test::DummyXorgConfig();
    const std::string log = (folder_ / "xorg.log").string();
    if (!server_.Start("Xorg",
                       {"-config", (folder_ / "xorg.conf").string(), "-noreset", "-nolisten", "tcp", "-logfile", log,
                        "-novtswitch", "-sharevts"},
                       (folder_ / "xorg.out").string())) {
      std::ifstream out(folder_ / "xorg.out");
      std::stringstream text;
      text << out.rdbuf();
      GTEST_SKIP() << "Xorg with the dummy driver could not start:\n" << text.str();
    }
    // Must come before XcbConnect(nullptr), which reads DISPLAY, as does the one in each session's
    // Start.
    setenv("DISPLAY", server_.Display().c_str(), 1);
    int screenNumber = 0;
    connection_ = XcbConnect(nullptr, &screenNumber);
    ASSERT_TRUE(connection_);
    screen_ = XcbScreen(connection_.get(), screenNumber);
    xcb_connection_t* c = connection_.get();
    ASSERT_TRUE(X11HasMonitors(c));
    // The root has to span both monitors, 1920 + 1920 = 3840, because a session clips its grab to
    // the root: with a root 1920 wide, the monitor at x = 1920 would leave a grab of width 0.
    XcbReply<xcb_generic_error_t> resized(
        xcb_request_check(c, xcb_randr_set_screen_size_checked(c, screen_->root, 3840, 1080, 1016, 286)));
    ASSERT_FALSE(resized);
    // Interned with only_if_exists 0, so the atom is created here; atoms are shared by the whole
    // server, so xrandr's monitor of this name gets the same one, and its id can be worked out
    // from right_.
    XcbReply<xcb_intern_atom_reply_t> name(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 12, "ORVANE-RIGHT"), nullptr));
    ASSERT_TRUE(name);
    right_ = name->atom;
    // xcb_randr_set_monitor of this libxcb now and then fails an assertion while sending, so the
    // monitor is added the way a user would.
    ASSERT_EQ(RunProgram({"xrandr", "--setmonitor", "ORVANE-RIGHT", "1920/508x1080/286+1920+0", "none"}), 0);

    std::optional<std::vector<X11Monitor>> monitors = ListX11Monitors(c, screen_->root);
    ASSERT_TRUE(monitors);
    ASSERT_EQ(monitors->size(), 2u);
    const X11Monitor* right = FindX11Monitor(*monitors, X11MonitorId(right_));
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(right->name, "ORVANE-RIGHT");
    EXPECT_EQ(right->x, 1920);
    // The server's order of monitors is not relied on: whichever of the two is not the right one
    // is the left.
    left_ = monitors->front().id == right->id ? monitors->back() : monitors->front();
    EXPECT_EQ(left_.x, 0);
    EXPECT_EQ(left_.width, 1920);
  }
  void TearDown() override {
    // Also runs after a skipped SetUp, when connection_ is still null. The server is stopped
    // before the folder holding its config and logs is removed.
    connection_.reset();
    server_.Stop();
    std::filesystem::remove_all(folder_);
  }

  // Switches the dummy output to another of its modes, as a change of resolution does.
  bool SetOutputMode(int width, int height) {
    xcb_connection_t* c = connection_.get();
    XcbReply<xcb_randr_get_screen_resources_reply_t> resources(
        xcb_randr_get_screen_resources_reply(c, xcb_randr_get_screen_resources(c, screen_->root), nullptr));
    if (!resources) return false;
    const xcb_randr_mode_info_t* modes = xcb_randr_get_screen_resources_modes(resources.get());
    xcb_randr_mode_t mode = 0;
    for (int index = 0; index < xcb_randr_get_screen_resources_modes_length(resources.get()); ++index) {
      if (modes[index].width == width && modes[index].height == height) mode = modes[index].id;
    }
    // A monitor without outputs gives 0, for which the info request yields no reply, so the
    // function returns false below.
    const xcb_randr_output_t output = left_.outputs.empty() ? 0 : left_.outputs.front();
    XcbReply<xcb_randr_get_output_info_reply_t> info(
        xcb_randr_get_output_info_reply(c, xcb_randr_get_output_info(c, output, resources->config_timestamp), nullptr));
    if (mode == 0 || !info || info->crtc == XCB_NONE) return false;
    XcbReply<xcb_randr_set_crtc_config_reply_t> set(xcb_randr_set_crtc_config_reply(
        c,
        xcb_randr_set_crtc_config(c, info->crtc, XCB_CURRENT_TIME, resources->config_timestamp, 0, 0, mode,
                                  XCB_RANDR_ROTATION_ROTATE_0, 1, &output),
        nullptr));
    // A reply alone is not success: the server also answers when it refuses, for instance over an
    // outdated config timestamp, and tells so in the status.
    return set && set->status == XCB_RANDR_SET_CONFIG_SUCCESS;
  }

  std::filesystem::path folder_;
  XServerProcess server_;
  XcbConnectionPtr connection_;
  xcb_screen_t* screen_ = nullptr;
  xcb_atom_t right_ = XCB_ATOM_NONE;
  X11Monitor left_;
};

TEST_F(CaptureOnDummyXorg, CapturesOnlyTheChosenMonitor) {
  // The window covers x 2020 to 2219 of the root, so pixel (150, 150) of the right monitor's frame
  // is root (2070, 150), inside it, while the left monitor's is root (150, 150), outside.
  ShowColouredWindow(connection_.get(), screen_, 1920 + 100, 100, 200, 200, kColour);
  for (const bool right : {true, false}) {
    SCOPED_TRACE(right ? "right" : "left");
    ScreenCaptureSession session;
    ASSERT_TRUE(session.Start(right ? X11MonitorId(right_) : left_.id, false, {}));
    FramePtr frame(av_frame_alloc());
    double time = 0;
    ASSERT_TRUE(WaitFor([&] { return session.TakeLatestFrame(frame.get(), &time); }));
    EXPECT_EQ(frame->width, 1920);
    EXPECT_EQ(frame->height, 1080);
    EXPECT_EQ(PixelAt(*frame, 150, 150) == kColour, right);
  }
}

TEST_F(CaptureOnDummyXorg, RemovedMonitorIsReportedOnce) {
  ScreenCaptureSession session;
  std::atomic<int> closed{0};
  ASSERT_TRUE(session.Start(X11MonitorId(right_), true, [&] { ++closed; }));
  FramePtr frame(av_frame_alloc());
  double time = 0;
  ASSERT_TRUE(WaitFor([&] { return session.TakeLatestFrame(frame.get(), &time); }));
  XcbReply<xcb_generic_error_t> error(xcb_request_check(
      connection_.get(), xcb_randr_delete_monitor_checked(connection_.get(), screen_->root, right_)));
  ASSERT_FALSE(error);
  ASSERT_TRUE(WaitFor([&] { return closed.load() > 0; }));
  // Joins the capture thread, so the count checked next can no longer grow.
  session.Stop();
  EXPECT_EQ(closed, 1);
}

TEST_F(CaptureOnDummyXorg, ResizedMonitorGivesFramesOfItsNewSize) {
  ScreenCaptureSession session;
  std::atomic<int> closed{0};
  ASSERT_TRUE(session.Start(left_.id, false, [&] { ++closed; }));
  FramePtr frame(av_frame_alloc());
  double time = 0;
  ASSERT_TRUE(WaitFor([&] { return session.TakeLatestFrame(frame.get(), &time); }));
  ASSERT_TRUE(SetOutputMode(1280, 1024));
  // Frames of 1920 may still be handed over until the capture thread has handled the change, so
  // polling goes on until the width is new.
  ASSERT_TRUE(WaitFor([&] { return session.TakeLatestFrame(frame.get(), &time) && frame->width == 1280; }));
  EXPECT_EQ(frame->height, 1024);
  // The size the take was started with does not change.
  EXPECT_EQ(session.Width(), 1920);
  EXPECT_EQ(session.Height(), 1080);
  session.Stop();
  // A new size closes only a session standing by; this one, started with the default kOnChange,
  // carries on.
  EXPECT_EQ(closed, 0);
}

}  // namespace
}  // namespace orvane

#include <gtest/gtest.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include <orvane_capture/native/foundation/clock.h>
#include <orvane_capture/native/platform/x11/monitors.h>
#include <orvane_capture/native/test_support/real_time_check.h>
#include <orvane_capture/native/capture/screen_capture_session.h>
#include <orvane_capture/native/test_support/video_x_server.h>

namespace orvane {
namespace {

void SleepUntil(double seconds) {
  timespec at{static_cast<time_t>(seconds), static_cast<long>((seconds - std::floor(seconds)) * 1e9)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
  }
}

using video_test::PixelAt;
using video_test::Recolour;
using video_test::ShowColouredWindow;
using video_test::WaitFor;
using video_test::XServerProcess;

constexpr uint32_t kWindowColour = 0x3366CC;
constexpr uint32_t kCursorColour = 0xFF00FF;

// Each test gets an Xvfb of its own: it moves the pointer, and some kill their server.
class CaptureOnXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("orvane-capture-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
    setenv("XDG_DATA_HOME", folder_.c_str(), 1);
    ASSERT_TRUE(server_.Start("Xvfb", {"-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset"},
                              (folder_ / "xvfb.log").string()))
        << "Xvfb did not start";
    setenv("DISPLAY", server_.Display().c_str(), 1);
    int screenNumber = 0;
    connection_ = XcbConnect(nullptr, &screenNumber);
    ASSERT_TRUE(connection_);
    screen_ = XcbScreen(connection_.get(), screenNumber);
    std::optional<std::vector<X11Monitor>> monitors = ListX11Monitors(connection_.get(), screen_->root);
    ASSERT_TRUE(monitors && !monitors->empty());
    monitor_ = monitors->front();
  }
  void TearDown() override {
    connection_.reset();
    server_.Stop();
    std::filesystem::remove_all(folder_);
  }

  // The newest frame once `wanted` holds for it.
  template <class Wanted>
  FramePtr WaitForFrame(ScreenCaptureSession& session, Wanted wanted) {
    FramePtr frame(av_frame_alloc());
    double time = 0;
    const bool seen = WaitFor([&] { return session.TakeLatestFrame(frame.get(), &time) && wanted(*frame); });
    return seen ? std::move(frame) : nullptr;
  }
  FramePtr WaitForFrame(ScreenCaptureSession& session) {
    return WaitForFrame(session, [](const AVFrame&) { return true; });
  }

  // A 16 x 16 pointer of one colour, hot spot at its top-left corner.
  xcb_cursor_t SolidCursor() {
    xcb_connection_t* c = connection_.get();
    const xcb_pixmap_t bits = xcb_generate_id(c);
    xcb_create_pixmap(c, 1, bits, screen_->root, 16, 16);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    const uint32_t one = 1;
    xcb_create_gc(c, gc, bits, XCB_GC_FOREGROUND, &one);
    const xcb_rectangle_t all{0, 0, 16, 16};
    xcb_poly_fill_rectangle(c, bits, gc, 1, &all);
    const xcb_cursor_t cursor = xcb_generate_id(c);
    xcb_create_cursor(c, cursor, bits, bits, 0xFFFF, 0, 0xFFFF, 0, 0, 0, 0, 0);
    xcb_free_gc(c, gc);
    xcb_free_pixmap(c, bits);
    return cursor;
  }

  std::filesystem::path folder_;
  XServerProcess server_;
  XcbConnectionPtr connection_;
  xcb_screen_t* screen_ = nullptr;
  X11Monitor monitor_;
};

TEST_F(CaptureOnXvfb, SeesAWindowOfKnownColour) {
  ShowColouredWindow(connection_.get(), screen_, 200, 150, 300, 200, kWindowColour);
  ScreenCaptureSession session;
  ASSERT_TRUE(session.Start(monitor_.id, false, {}));
  EXPECT_EQ(session.Width(), 1920);
  EXPECT_EQ(session.Height(), 1080);
  FramePtr frame(av_frame_alloc());
  double time = 0;
  ASSERT_TRUE(WaitFor([&] { return session.TakeLatestFrame(frame.get(), &time); }));
  EXPECT_EQ(frame->format, AV_PIX_FMT_BGR0);
  EXPECT_EQ(frame->width, 1920);
  EXPECT_EQ(frame->height, 1080);
  EXPECT_EQ(PixelAt(*frame, 350, 250), kWindowColour);
  EXPECT_EQ(PixelAt(*frame, 200, 150), kWindowColour);
  EXPECT_EQ(PixelAt(*frame, 499, 349), kWindowColour);
  EXPECT_NE(PixelAt(*frame, 500, 350), kWindowColour);
  EXPECT_GT(time, 0);
  EXPECT_LE(time, NowSeconds());
  session.Stop();
  EXPECT_FALSE(session.TakeLatestFrame(frame.get(), &time));
}

TEST_F(CaptureOnXvfb, CursorAppearsOnlyWhenAsked) {
  ShowColouredWindow(connection_.get(), screen_, 200, 150, 400, 300, kWindowColour, SolidCursor());
  xcb_warp_pointer(connection_.get(), XCB_WINDOW_NONE, screen_->root, 0, 0, 0, 0, 400, 300);
  XcbReply<xcb_get_input_focus_reply_t> sync(
      xcb_get_input_focus_reply(connection_.get(), xcb_get_input_focus(connection_.get()), nullptr));
  for (const bool captureCursor : {false, true}) {
    SCOPED_TRACE(captureCursor);
    ScreenCaptureSession session;
    ASSERT_TRUE(session.Start(monitor_.id, captureCursor, {}));
    FramePtr frame = WaitForFrame(session);
    ASSERT_TRUE(frame);
    EXPECT_EQ(PixelAt(*frame, 404, 304), captureCursor ? kCursorColour : kWindowColour);
    EXPECT_EQ(PixelAt(*frame, 420, 320), kWindowColour);
  }
}

TEST_F(CaptureOnXvfb, CursorMovesWithThePointer) {
  ShowColouredWindow(connection_.get(), screen_, 200, 150, 400, 300, kWindowColour, SolidCursor());
  xcb_warp_pointer(connection_.get(), XCB_WINDOW_NONE, screen_->root, 0, 0, 0, 0, 300, 200);
  xcb_flush(connection_.get());
  ScreenCaptureSession session;
  ASSERT_TRUE(session.Start(monitor_.id, true, {}));
  ASSERT_TRUE(WaitForFrame(session, [](const AVFrame& f) { return PixelAt(f, 304, 204) == kCursorColour; }));
  // The screen itself does not change: only the pointer brings the next frame.
  xcb_warp_pointer(connection_.get(), XCB_WINDOW_NONE, screen_->root, 0, 0, 0, 0, 500, 400);
  xcb_flush(connection_.get());
  FramePtr moved = WaitForFrame(session, [](const AVFrame& f) { return PixelAt(f, 504, 404) == kCursorColour; });
  ASSERT_TRUE(moved);
  EXPECT_EQ(PixelAt(*moved, 304, 204), kWindowColour);
}

TEST_F(CaptureOnXvfb, NewFrameOverwritesOneTheEncoderDidNotTake) {
  const xcb_window_t window = ShowColouredWindow(connection_.get(), screen_, 100, 100, 200, 200, kWindowColour);
  ScreenCaptureSession session;
  ASSERT_TRUE(session.Start(monitor_.id, false, {}));
  ASSERT_TRUE(WaitForFrame(session));
  const int64_t captured = session.Captured();
  const int64_t replaced = session.Replaced();

  Recolour(connection_.get(), window, 0x00FF00);
  ASSERT_TRUE(WaitFor([&] { return session.Captured() == captured + 1; }));
  Recolour(connection_.get(), window, 0xFF0000);
  ASSERT_TRUE(WaitFor([&] { return session.Captured() == captured + 2; }));

  FramePtr frame(av_frame_alloc());
  double time = 0;
  ASSERT_TRUE(session.TakeLatestFrame(frame.get(), &time));
  EXPECT_EQ(PixelAt(*frame, 150, 150), 0xFF0000u);
  EXPECT_EQ(session.Replaced(), replaced + 1);

  // Nothing new: the encoder gets the same frame again, and nothing counts as replaced.
  FramePtr again(av_frame_alloc());
  double timeAgain = 0;
  ASSERT_TRUE(session.TakeLatestFrame(again.get(), &timeAgain));
  EXPECT_EQ(again->data[0], frame->data[0]);
  EXPECT_EQ(timeAgain, time);
  EXPECT_EQ(session.Replaced(), replaced + 1);
}

// With the take's frame grid set, a screen that never stops changing is grabbed once per frame,
// each grab ending just around its frame's time: from a little before it (the grab's lead) to the
// encoder's tick a few milliseconds after it. Once the screen stands still nothing is grabbed, and
// a change is grabbed at the next frame's time.
TEST_F(CaptureOnXvfb, GrabsFollowTheFrameGrid) {
  // Its margins are a few milliseconds around each frame's time.
  real_time_test::RunOnTime(0.003, [&] {
    const xcb_window_t window = ShowColouredWindow(connection_.get(), screen_, 100, 100, 400, 300, kWindowColour);
    ScreenCaptureSession session;
    ASSERT_TRUE(session.Start(monitor_.id, false, {}));
    ASSERT_TRUE(WaitForFrame(session));

    std::atomic<bool> painting{true};
    std::thread painter([&] {
      for (uint32_t colour = 1; painting; ++colour) {
        Recolour(connection_.get(), window, colour & 0xFFFFFF);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
    });
    constexpr double kPeriod = 1.0 / 60;
    const double first = NowSeconds() + 0.05;
    session.SetFrameGrid(first, kPeriod);
    // Where a grab ended, against the frame time nearest to it.
    auto offset = [&](double time) {
      const double frames = (time - first) / kPeriod;
      return (frames - std::round(frames)) * kPeriod;
    };

    std::set<double> grabs;
    FramePtr frame(av_frame_alloc());
    double time = 0;
    const double end = first + 1.0;
    while (NowSeconds() < end) {
      if (session.TakeLatestFrame(frame.get(), &time) && time > first + kPeriod) grabs.insert(time);
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    painting = false;
    painter.join();

    const int frames = static_cast<int>((end - first) / kPeriod) - 1;
    int onTime = 0;
    std::set<long> framesGrabbed;
    for (const double grab : grabs) {
      if (offset(grab) >= -0.003 && offset(grab) <= 0.004) ++onTime;
      framesGrabbed.insert(std::lround((grab - first) / kPeriod));
    }
    // A loaded machine wakes the capture late now and then; grabs on their own clock would end
    // anywhere in the frame period, outside that window more often than not.
    EXPECT_GE(framesGrabbed.size(), frames * 8 / 10) << grabs.size() << " grabs";
    EXPECT_GE(onTime, static_cast<int>(grabs.size()) * 8 / 10) << onTime << " of " << grabs.size() << " grabs on time";

    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const int64_t still = session.Captured();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(session.Captured(), still);

    // Changes at times that drift across the frame period; grabbed at once, most would be off time.
    int changesOnTime = 0;
    constexpr int kChanges = 10;
    for (uint32_t change = 1; change <= kChanges; ++change) {
      Recolour(connection_.get(), window, change);
      ASSERT_TRUE(WaitForFrame(session, [&](const AVFrame& f) { return PixelAt(f, 150, 150) == change; }));
      ASSERT_TRUE(session.TakeLatestFrame(frame.get(), &time));
      if (offset(time) >= -0.003 && offset(time) <= 0.004) ++changesOnTime;
      std::this_thread::sleep_for(std::chrono::milliseconds(23));
    }
    EXPECT_GE(changesOnTime, kChanges * 7 / 10);
  });
}

// The encoder's tick, a few milliseconds after a frame's time, gets the picture grabbed for that
// frame even when the grab is still under way: here the X server is held (grabbed by the test) from
// just before the frame's grab until after the tick. A grab held past the tick's deadline leaves
// the tick with the picture it had, in time.
TEST_F(CaptureOnXvfb, TickWaitsForTheGrabOfItsFrame) {
  // The server is held for half a millisecond past the tick.
  real_time_test::RunOnTime(0.004, [&] {
    const xcb_window_t window = ShowColouredWindow(connection_.get(), screen_, 100, 100, 400, 300, kWindowColour);
    ScreenCaptureSession session;
    ASSERT_TRUE(session.Start(monitor_.id, false, {}));
    ASSERT_TRUE(WaitForFrame(session));
    constexpr double kPeriod = 1.0 / 60;
    constexpr double kTick = 0.004;
    const double deadlineAfterFrame = 0.75 * kPeriod;
    struct Case {
      const char* name;
      double heldUntil;  // after the frame's time
      bool thisFramesPicture;
    };
    const Case cases[] = {
        {"grab ends after the tick", 0.0045, true},
        {"grab ends after the tick's deadline", 0.020, false},
    };
    constexpr int kFrames = 8;
    const double first = NowSeconds() + 0.1;
    session.SetFrameGrid(first, kPeriod);
    SleepUntil(first);
    int64_t frame = 3;
    uint32_t colour = 1;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      int got = 0;
      for (int i = 0; i < kFrames; ++i, frame += 4) {
        const double time = first + static_cast<double>(frame) * kPeriod;
        const uint32_t before = colour++;
        const uint32_t held = colour++;
        // A change well ahead of the frame, so that its grab is due; another under the server grab,
        // which the capture's grab, waiting behind it, shows.
        std::thread holder([&] {
          SleepUntil(time - 0.010);
          Recolour(connection_.get(), window, before);
          SleepUntil(time - 0.0045);
          xcb_grab_server(connection_.get());
          Recolour(connection_.get(), window, held);
          SleepUntil(time + c.heldUntil);
          xcb_ungrab_server(connection_.get());
          xcb_flush(connection_.get());
        });
        SleepUntil(time + kTick);
        session.AwaitGrabUnderWay(time + deadlineAfterFrame);
        const double returned = NowSeconds();
        FramePtr picture(av_frame_alloc());
        double grabbed = 0;
        const bool taken = session.TakeLatestFrame(picture.get(), &grabbed);
        holder.join();
        ASSERT_TRUE(taken);
        if (c.thisFramesPicture) {
          got += PixelAt(*picture, 150, 150) == held ? 1 : 0;
        } else {
          EXPECT_NE(PixelAt(*picture, 150, 150), held);
          EXPECT_LT(returned, time + c.heldUntil);
        }
        // The held picture, grabbed late, is taken before the next case's frame.
        ASSERT_TRUE(WaitForFrame(session, [&](const AVFrame& f) { return PixelAt(f, 150, 150) == held; }));
      }
      // A busy machine may wake the capture, or the test's holder, too late for a frame now and then.
      if (c.thisFramesPicture) {
        EXPECT_GE(got, kFrames / 2);
      }
    }
  });
}

TEST_F(CaptureOnXvfb, UnknownMonitorDoesNotStart) {
  ScreenCaptureSession session;
  std::atomic<int> closed{0};
  EXPECT_FALSE(session.Start(X11MonitorId(XCB_ATOM_PRIMARY), true, [&] { ++closed; }));
  EXPECT_EQ(session.Captured(), 0);
  session.Stop();
  EXPECT_EQ(closed, 0);
}

TEST_F(CaptureOnXvfb, ServerKilledMidCaptureIsReportedOnce) {
  ShowColouredWindow(connection_.get(), screen_, 100, 100, 200, 200, kWindowColour);
  ScreenCaptureSession session;
  std::atomic<int> closed{0};
  ASSERT_TRUE(session.Start(monitor_.id, true, [&] { ++closed; }));
  ASSERT_TRUE(WaitForFrame(session));
  connection_.reset();
  server_.Kill();
  ASSERT_TRUE(WaitFor([&] { return closed.load() > 0; }));
  // The last frame stays readable: its memory is ours, not the server's.
  FramePtr frame(av_frame_alloc());
  double time = 0;
  ASSERT_TRUE(session.TakeLatestFrame(frame.get(), &time));
  EXPECT_EQ(PixelAt(*frame, 150, 150), kWindowColour);
  session.Stop();
  EXPECT_EQ(closed, 1);
}

}  // namespace
}  // namespace orvane

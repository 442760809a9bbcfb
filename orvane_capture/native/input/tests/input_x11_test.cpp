/*
 * Runs the tracker and the shortcut listener against private X servers, with input faked through
 * XTest. Events travel from the test's connection through the server to a background thread, so
 * results arrive late: tests poll with WaitFor, then stop the thread before comparing exact
 * contents. To show that something was not recorded, a test usually sends a later event that must
 * be recorded and checks that nothing else came with it. Tracker tests read results through a
 * sidecar file; shortcut tests count callbacks.
 */
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include <orvane_capture/native/foundation/clock.h>
#include <orvane_capture/native/input/hotkey_listener.h>
#include <orvane_capture/native/input/input_tracker.h>
#include <orvane_capture/native/foundation/take_metadata.h>
#include "input_x_desktop.h"

namespace orvane {
namespace {

using input_test::XDesktop;
using video_test::WaitFor;

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;

// Starts the thread before the take begins. Listening may still be getting under way on return, so
// callers wait for a first cursor sample before they click.
std::unique_ptr<InputTracker> StartTracker(xcb_atom_t monitor) {
  auto tracker = std::make_unique<InputTracker>(1, monitor, kWidth, kHeight, 1.0);
  tracker->Start();
  tracker->BeginTake(NowSeconds());
  return tracker;
}

// Reads the entries so far by way of a file in the desktop's folder. Each call overwrites the same
// path, so two trackers on one desktop must be read one after the other.
TakeMetadata Entries(InputTracker& tracker, const XDesktop& desktop) {
  const std::string path = desktop.FilePath("take.orvane.json");
  EXPECT_TRUE(tracker.WriteSidecar(path, 1, {}, 0));
  return ReadTakeMetadata(path).value_or(TakeMetadata{});
}

// Puts the clicks on one line so that a mismatch shows the whole sequence. Coordinates are cut to
// whole numbers, and a space follows every click, the last included.
std::string Describe(const std::vector<ClickEvent>& clicks) {
  std::string text;
  for (const ClickEvent& click : clicks) {
    text += click.button + "/" + click.kind + "@" + std::to_string(int(click.x)) + "," + std::to_string(int(click.y)) + " ";
  }
  return text;
}

TEST(TrackerOnXvfb, KeepsLeftDownAndUpRightDownAndNoWheel) {
  XDesktop desktop;
  ASSERT_EQ(desktop.Start(XDesktop::Server::kXvfb), "");
  const std::vector<X11Monitor> monitors = desktop.Monitors();
  ASSERT_EQ(monitors.size(), 1u);
  desktop.MovePointer(100, 200);
  std::unique_ptr<InputTracker> tracker = StartTracker(monitors.front().nameAtom);
  // Its first sample shows the thread listens for buttons.
  ASSERT_TRUE(WaitFor([&] { return !Entries(*tracker, desktop).cursor.empty(); }));

  desktop.Click(1);
  desktop.Click(3);
  desktop.Click(4);
  desktop.Click(5);
  desktop.Click(2);
  desktop.Click(1);  // the last one shows that every earlier event was handled
  // Six entries: two for the first left click, one right press, none for wheel buttons 4 and 5,
  // one middle press, and two for the last left click.
  ASSERT_TRUE(WaitFor([&] { return Entries(*tracker, desktop).clicks.size() >= 6; }));
  tracker->Stop();

  const TakeMetadata entries = Entries(*tracker, desktop);
  EXPECT_EQ(Describe(entries.clicks),
            "left/down@100,200 left/up@100,200 right/down@100,200 other/down@100,200 left/down@100,200 "
            "left/up@100,200 ");
  for (const CursorSample& sample : entries.cursor) {
    EXPECT_DOUBLE_EQ(sample.x, 100);
    EXPECT_DOUBLE_EQ(sample.y, 200);
    EXPECT_GE(sample.t, 0);
  }
}

// Started ahead of its take, as the recorder does while its screen is open: it keeps nothing before
// the take begins, and a click the instant the take begins is kept.
TEST(TrackerOnXvfb, StartedAheadKeepsTheClickOfItsTakesFirstInstant) {
  XDesktop desktop;
  ASSERT_EQ(desktop.Start(XDesktop::Server::kXvfb), "");
  const std::vector<X11Monitor> monitors = desktop.Monitors();
  ASSERT_EQ(monitors.size(), 1u);
  desktop.MovePointer(300, 400);
  InputTracker tracker(1, monitors.front().nameAtom, kWidth, kHeight, 1.0);
  tracker.Start();
  ASSERT_TRUE(WaitFor([&] { return tracker.Listening(); }));
  desktop.Click(3);
  // There is no event to wait for when nothing should happen, so the click gets a fixed time to
  // reach the thread.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(Entries(tracker, desktop).clicks.empty()) << "a click before the take was kept";
  EXPECT_TRUE(Entries(tracker, desktop).cursor.empty()) << "the cursor was followed before the take";

  tracker.BeginTake(NowSeconds());
  desktop.Click(1);
  // The right click from before the take would have shown up as an extra right/down entry in the
  // comparison below.
  ASSERT_TRUE(WaitFor([&] { return Entries(tracker, desktop).clicks.size() >= 2; }));
  tracker.Stop();
  const TakeMetadata entries = Entries(tracker, desktop);
  EXPECT_EQ(Describe(entries.clicks), "left/down@300,400 left/up@300,400 ");
}

// Two monitors side by side, set by hand on Xorg's dummy driver (Xvfb does not list them).
class TrackerOnTwoMonitors : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string failure = desktop_.Start(XDesktop::Server::kDummyXorg); !failure.empty()) {
      GTEST_SKIP() << failure;
    }
    // Giving this monitor the output DUMMY0 replaces the one the server derives from that output,
    // so exactly two monitors remain.
    left_ = desktop_.AddMonitor("ORVANE-LEFT", 0, false, "DUMMY0");
    right_ = desktop_.AddMonitor("ORVANE-RIGHT", 1920);
    ASSERT_EQ(desktop_.Monitors().size(), 2u);
  }

  XDesktop desktop_;
  xcb_atom_t left_ = XCB_ATOM_NONE;
  xcb_atom_t right_ = XCB_ATOM_NONE;
};

TEST_F(TrackerOnTwoMonitors, AClickOnTheOtherMonitorIsNotKept) {
  desktop_.MovePointer(10, 10);
  std::unique_ptr<InputTracker> left = StartTracker(left_);
  std::unique_ptr<InputTracker> right = StartTracker(right_);
  ASSERT_TRUE(WaitFor([&] { return !Entries(*left, desktop_).cursor.empty(); }));

  // The right monitor starts at x 1920, so the pointer is at 2500 - 1920 = 580 there.
  desktop_.MovePointer(2500, 300);
  ASSERT_TRUE(WaitFor([&] { return !Entries(*right, desktop_).cursor.empty(); }));
  desktop_.Click(1);
  ASSERT_TRUE(WaitFor([&] { return Entries(*right, desktop_).clicks.size() >= 2; }));
  desktop_.MovePointer(50, 60);
  desktop_.Click(3);
  // A right click yields its press alone, so one entry is enough to wait for; a left click needs
  // two.
  ASSERT_TRUE(WaitFor([&] { return !Entries(*left, desktop_).clicks.empty(); }));
  left->Stop();
  right->Stop();

  EXPECT_EQ(Describe(Entries(*left, desktop_).clicks), "right/down@50,60 ");
  EXPECT_EQ(Describe(Entries(*right, desktop_).clicks), "left/down@580,300 left/up@580,300 ");
  // The left tracker may hold samples from before and after the pointer's visit to the right
  // monitor, but none from the visit itself.
  for (const CursorSample& sample : Entries(*left, desktop_).cursor) {
    EXPECT_TRUE((sample.x == 10 && sample.y == 10) || (sample.x == 50 && sample.y == 60)) << sample.x << "," << sample.y;
  }
  for (const CursorSample& sample : Entries(*right, desktop_).cursor) {
    EXPECT_DOUBLE_EQ(sample.x, 580);
    EXPECT_DOUBLE_EQ(sample.y, 300);
  }
}

// The start/stop shortcut on Xvfb, pressed through XTest.
class Shortcut : public ::testing::Test {
 protected:
  void SetUp() override {
    // Fails where the dummy Xorg fixture skips, so the shortcut tests cannot be passed over
    // silently when Xvfb is absent.
    if (const std::string failure = desktop_.Start(XDesktop::Server::kXvfb); !failure.empty()) {
      GTEST_FAIL() << failure;
    }
  }

  // Both modifiers go down before S because the server matches a key grab against the modifiers
  // held at the moment of the press.
  void PressCtrlAltS() {
    desktop_.Key(XK_Control_L, true);
    desktop_.Key(XK_Alt_L, true);
    desktop_.Tap(XK_s);
    desktop_.Key(XK_Alt_L, false);
    desktop_.Key(XK_Control_L, false);
  }

  // Atomic because the listener's thread writes it while the test's thread polls it.
  std::atomic<int> presses_{0};
  // Starts true and is cleared for good if a callback ever runs on the test's own thread.
  std::atomic<bool> onListenerThread_{true};
  std::thread::id mainThread_ = std::this_thread::get_id();
  XDesktop desktop_;
  // Declared last, so it is destroyed first, while the X server and the members its callback uses
  // still exist.
  HotkeyListener listener_{[this] {
                             if (std::this_thread::get_id() == mainThread_) onListenerThread_ = false;
                             ++presses_;
                           },
                           'S', 0x4353};
};

// X compares a grab's modifiers exactly and counts Caps Lock and Num Lock among them, so a grab of
// plain Ctrl+Alt+S would miss presses made under either lock.
TEST_F(Shortcut, FiresUnderCapsLockAndNumLockToo) {
  ASSERT_TRUE(listener_.Start());
  const struct {
    const char* name;
    std::vector<xcb_keysym_t> locks;
  } states[] = {{"no lock", {}}, {"Caps Lock", {XK_Caps_Lock}}, {"Num Lock", {XK_Num_Lock}},
                {"both", {XK_Caps_Lock, XK_Num_Lock}}};
  int expected = 0;
  for (const auto& state : states) {
    SCOPED_TRACE(state.name);
    // A tap toggles a lock, so the same taps after the shortcut restore the state for the next
    // round.
    for (const xcb_keysym_t lock : state.locks) desktop_.Tap(lock);
    PressCtrlAltS();
    ++expected;
    EXPECT_TRUE(WaitFor([&] { return presses_ >= expected; }));
    for (const xcb_keysym_t lock : state.locks) desktop_.Tap(lock);  // off again
  }
  desktop_.Tap(XK_s);  // S alone is not the shortcut
  // Doubles as an end marker: events arrive in order, so once this press is counted the lone S has
  // been dealt with. Four states and this press make 5; a counted S would make 6.
  PressCtrlAltS();
  EXPECT_TRUE(WaitFor([&] { return presses_ >= expected + 1; }));
  listener_.Stop();
  EXPECT_EQ(presses_, expected + 1);
  EXPECT_TRUE(onListenerThread_);
}

TEST_F(Shortcut, HeldDownCountsOnce) {
  ASSERT_TRUE(listener_.Start());
  // The server repeats a held key after 20 ms, 100 times a second.
  ASSERT_EQ(std::system("xset r rate 20 100"), 0);
  desktop_.Key(XK_Control_L, true);
  desktop_.Key(XK_Alt_L, true);
  desktop_.Key(XK_s, true);
  // Long enough for about (300 - 20) / 10 = 28 repeats.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  desktop_.Key(XK_s, false);
  desktop_.Key(XK_Alt_L, false);
  desktop_.Key(XK_Control_L, false);
  // Shows that the release let the key count again, and marks the end of the repeats: the total
  // must be 2, one per real press.
  PressCtrlAltS();
  EXPECT_TRUE(WaitFor([&] { return presses_ >= 2; }));
  listener_.Stop();
  EXPECT_EQ(presses_, 2);
}

TEST_F(Shortcut, StopsAndStartsAgain) {
  ASSERT_TRUE(listener_.Start());
  listener_.Stop();
  // A second Stop must do nothing, and must not prevent the Start below.
  listener_.Stop();
  EXPECT_FALSE(listener_.registered());
  ASSERT_TRUE(listener_.Start());
  PressCtrlAltS();
  EXPECT_TRUE(WaitFor([&] { return presses_ >= 1; }));
}

struct RivalCase {
  const char* name;
  uint16_t lock;  // the variant another client holds
};
void PrintTo(const RivalCase& c, std::ostream* out) { *out << c.name; }

// Inherits the server and listener from Shortcut and adds the variant that a rival client has
// grabbed beforehand.
class ShortcutTaken : public Shortcut, public ::testing::WithParamInterface<RivalCase> {};

TEST_P(ShortcutTaken, FailsWithTheLogLineAndKeepsNoPartOfIt) {
  const uint16_t ctrlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
  const xcb_keycode_t s = desktop_.Keycode(XK_s);
  // A second connection is needed because grabs conflict between clients, not within one.
  XcbConnectionPtr rival = XcbConnect(nullptr, nullptr);
  ASSERT_TRUE(rival);
  const xcb_window_t root = desktop_.root();
  // The checked request waits for the server's verdict: no error means that the rival now holds
  // the combination.
  const auto grab = [&](uint16_t modifiers) {
    XcbReply<xcb_generic_error_t> error(xcb_request_check(
        rival.get(), xcb_grab_key_checked(rival.get(), 0, root, modifiers, s, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
    return !error;
  };
  ASSERT_TRUE(grab(ctrlAlt | GetParam().lock));

  // One refused variant must fail the whole start, even when, as in the Caps Lock case, plain
  // Ctrl+Alt+S is still free.
  EXPECT_FALSE(listener_.Start());
  EXPECT_FALSE(listener_.registered());
  EXPECT_NE(desktop_.Log().find("  hotkey Ctrl+Alt+S is already taken (10)\r\n"), std::string::npos) << desktop_.Log();
  // Every other variant is free again for the rival.
  const uint16_t locks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
  for (const uint16_t lock : locks) {
    // The rival already holds this variant, so grabbing it again would tell nothing about the
    // listener.
    if (lock != GetParam().lock) {
      EXPECT_TRUE(grab(ctrlAlt | lock)) << lock;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ShortcutTaken,
                         ::testing::Values(RivalCase{"Plain", 0}, RivalCase{"OnlyUnderCapsLock", XCB_MOD_MASK_LOCK}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvane

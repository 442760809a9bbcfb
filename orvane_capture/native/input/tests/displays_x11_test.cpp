/*
 * Tests what ListDisplays reports on a private X server: order, labels, sizes and scale. The
 * fixture starts the server or skips the test, and a test then shapes the screen over the
 * fixture's own connection. ListDisplays is handed no connection and looks at the result by
 * itself, so a change must have reached the server before it is called.
 */
#include <gtest/gtest.h>

#include <string>

#include <orvane_capture/native/input/displays.h>
#include "input_x_desktop.h"

namespace orvane {
namespace {

using input_test::XDesktop;

// Monitors set by hand on Xorg's dummy driver, whose one output shows the whole 5760 x 1080 screen.
class DisplaysOfThreeMonitors : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string failure = desktop_.Start(XDesktop::Server::kDummyXorg); !failure.empty()) {
      GTEST_SKIP() << failure;
    }
  }

  // Replaces the root window's resource string. The closing Sync matters because X keeps requests
  // in order within one connection, not between two.
  void SetResources(const std::string& text) {
    xcb_change_property(desktop_.c(), XCB_PROP_MODE_REPLACE, desktop_.root(), XCB_ATOM_RESOURCE_MANAGER,
                        XCB_ATOM_STRING, 8, static_cast<uint32_t>(text.size()), text.data());
    desktop_.Sync();
  }

  XDesktop desktop_;
};

TEST_F(DisplaysOfThreeMonitors, ListWithTheMainScreenFirst) {
  desktop_.AddMonitor("A", 0, false, "DUMMY0");
  desktop_.AddMonitor("B", 1920, true);
  const xcb_atom_t c = desktop_.AddMonitor("C", 3840);

  const std::vector<DisplayInfo> displays = ListDisplays();
  ASSERT_EQ(displays.size(), 3u);
  EXPECT_EQ(displays[0].name, "Écran principal : B");
  EXPECT_TRUE(displays[0].isMain);
  EXPECT_EQ(displays[0].monitor, desktop_.Atom("B"));
  EXPECT_EQ(displays[0].id, static_cast<int32_t>(X11MonitorId(desktop_.Atom("B"))));
  std::vector<std::string> others;
  for (size_t i = 1; i < displays.size(); ++i) {
    EXPECT_FALSE(displays[i].isMain);
    others.push_back(displays[i].name);
    if (displays[i].name == "C") {
      EXPECT_EQ(displays[i].monitor, c);
    }
  }
  // The secondary monitors are held to the server's own order with B taken out, not to the order
  // in which they were added.
  std::vector<std::string> serverOrder;
  for (const X11Monitor& monitor : desktop_.Monitors()) {
    if (monitor.name != "B") serverOrder.push_back(monitor.name);
  }
  EXPECT_EQ(others, serverOrder);
  EXPECT_EQ(others.size(), 2u);
  for (const DisplayInfo& display : displays) {
    EXPECT_EQ(display.width, 1920);
    EXPECT_EQ(display.height, 1080);
    EXPECT_DOUBLE_EQ(display.scaleFactor, 1.0);
  }
}

TEST_F(DisplaysOfThreeMonitors, ScaleComesFromXftDpi) {
  SetResources("Xcursor.size:\t24\nXft.dpi:\t144\n");
  std::vector<DisplayInfo> displays = ListDisplays();
  ASSERT_EQ(displays.size(), 1u);
  EXPECT_EQ(displays[0].name, "Écran principal : DUMMY0");
  // Sizes are divided by the scale: 144 / 96 = 1.5, so 5760 x 1080 becomes 3840 x 720.
  EXPECT_EQ(displays[0].width, 3840);
  EXPECT_EQ(displays[0].height, 720);
  EXPECT_DOUBLE_EQ(displays[0].scaleFactor, 1.5);

  // With the property gone the scale falls back to 1.0 and the width returns to the full 5760.
  xcb_delete_property(desktop_.c(), desktop_.root(), XCB_ATOM_RESOURCE_MANAGER);
  desktop_.Sync();
  displays = ListDisplays();
  ASSERT_EQ(displays.size(), 1u);
  EXPECT_DOUBLE_EQ(displays[0].scaleFactor, 1.0);
  EXPECT_EQ(displays[0].width, 5760);
}

}  // namespace
}  // namespace orvane

/*
 * Checks how monitors reported by the X server become the list of displays, how the scale factor
 * is read from the X resources, and how a monitor's name is taken from its EDID block. All input
 * is built by hand, so no X server is needed. Size and scale cases are parameter tables; the order
 * of the list and the EDID rules have tests of their own.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include <orvane_capture/native/input/displays.h>
#include <orvane_capture/native/platform/x11/output_edid.h>

namespace orvane {
namespace {

// The id is derived from the atom as for a real monitor, so tests can compare it with the atom
// they passed.
X11Monitor Monitor(const char* name, uint32_t atom, int width, int height, bool primary = false) {
  X11Monitor monitor;
  monitor.name = name;
  monitor.nameAtom = atom;
  monitor.id = X11MonitorId(atom);
  monitor.width = width;
  monitor.height = height;
  monitor.primary = primary;
  return monitor;
}

// Stands in for the name lookup and returns the output's name, which makes the expected labels
// predictable.
std::string NameOf(const X11Monitor& monitor) { return monitor.name; }

struct SizeCase {
  const char* name;
  int width;
  int height;
  double scale;
  int32_t expectedWidth;
  int32_t expectedHeight;
};
// GoogleTest finds this through the type's namespace and prints the case's name instead of its raw
// bytes.
void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.name; }

class LogicalSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(LogicalSize, IsThePhysicalSizeOverTheScaleRounded) {
  const SizeCase& c = GetParam();
  const std::vector<DisplayInfo> displays = DescribeDisplays({Monitor("M", 77, c.width, c.height)}, c.scale, NameOf);
  // Stops the test on a wrong count, since the lines below index into the list.
  ASSERT_EQ(displays.size(), 1u);
  EXPECT_EQ(displays[0].width, c.expectedWidth);
  EXPECT_EQ(displays[0].height, c.expectedHeight);
  EXPECT_DOUBLE_EQ(displays[0].scaleFactor, c.scale);
}

// At a scale of 1.25, 1366 / 1.25 = 1092.8 becomes 1093 while 768 / 1.25 = 614.4 becomes 614, so
// the table covers rounding both ways.
INSTANTIATE_TEST_SUITE_P(Cases, LogicalSize,
                         ::testing::Values(SizeCase{"FourKAt150", 3840, 2160, 1.5, 2560, 1440},
                                           SizeCase{"At125RoundsUp", 1366, 768, 1.25, 1093, 614},
                                           SizeCase{"Unscaled", 1920, 1080, 1.0, 1920, 1080}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DisplayList, PutsTheMainScreenFirstAndKeepsTheOthersInOrder) {
  const std::vector<DisplayInfo> displays = DescribeDisplays(
      {Monitor("HDMI-1", 0x101, 1920, 1080), Monitor("DP-1", 0x80000102, 2560, 1440, true),
       Monitor("DP-2", 0x103, 1280, 1024)},
      1.0, NameOf);
  ASSERT_EQ(displays.size(), 3u);
  EXPECT_EQ(displays[0].name, "Écran principal : DP-1");
  EXPECT_TRUE(displays[0].isMain);
  EXPECT_EQ(displays[0].id, 0x102);  // the top bit cleared
  // The atom itself stays whole, top bit included; only the id is cut down to fit a positive
  // signed number.
  EXPECT_EQ(displays[0].monitor, 0x80000102u);
  EXPECT_EQ(displays[1].name, "HDMI-1");
  EXPECT_FALSE(displays[1].isMain);
  EXPECT_EQ(displays[2].name, "DP-2");
}

TEST(DisplayList, CountsOneMainScreenWhenTheServerFlagsTwo) {
  // A monitor set by hand as primary, beside the primary output's own.
  const std::vector<DisplayInfo> displays =
      DescribeDisplays({Monitor("B", 5, 1920, 1080, true), Monitor("DUMMY0", 6, 1920, 1080, true)}, 1.0, NameOf);
  ASSERT_EQ(displays.size(), 2u);
  // The first flagged monitor wins, and the second is listed under its plain name like any other.
  EXPECT_EQ(displays[0].name, "Écran principal : B");
  EXPECT_FALSE(displays[1].isMain);
  EXPECT_EQ(displays[1].name, "DUMMY0");
}

TEST(DisplayList, WithoutAPrimaryMonitorTheFirstIsTheMainScreen) {
  const std::vector<DisplayInfo> displays =
      DescribeDisplays({Monitor("HDMI-1", 7, 1920, 1080), Monitor("DP-1", 8, 2560, 1440)}, 1.0, NameOf);
  ASSERT_EQ(displays.size(), 2u);
  EXPECT_TRUE(displays[0].isMain);
  EXPECT_EQ(displays[0].name, "Écran principal : HDMI-1");
  EXPECT_FALSE(displays[1].isMain);
  EXPECT_EQ(displays[1].name, "DP-1");
}

struct DpiCase {
  const char* name;
  const char* resources;
  double expected;
};
void PrintTo(const DpiCase& c, std::ostream* out) { *out << c.name; }

class ScaleFromResources : public ::testing::TestWithParam<DpiCase> {};

TEST_P(ScaleFromResources, IsXftDpiOver96) {
  EXPECT_DOUBLE_EQ(ScaleFactorFromResources(GetParam().resources), GetParam().expected);
}

// The value is divided by 96, so 144 gives 1.5 and 120 gives 1.25. A missing, unreadable or zero
// value falls back to 1, and the name must match whole: Xft.dpix is not Xft.dpi.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScaleFromResources,
    ::testing::Values(DpiCase{"Set", "Xft.dpi:\t144\n", 1.5},
                      DpiCase{"AmongOthers", "Xcursor.size:\t24\nXft.antialias:\t1\nXft.dpi:\t120\nXft.hinting:\t1\n", 1.25},
                      DpiCase{"Fractional", "Xft.dpi: 108.5", 108.5 / 96},
                      DpiCase{"NotSet", "Xcursor.size:\t24\n", 1.0},
                      DpiCase{"NoResources", "", 1.0},
                      DpiCase{"NotANumber", "Xft.dpi:\tlarge\n", 1.0},
                      DpiCase{"Zero", "Xft.dpi:\t0\n", 1.0},
                      DpiCase{"OtherName", "Xft.dpix:\t200\n", 1.0}),
    [](const auto& info) { return std::string(info.param.name); });

// Builds a 128-byte EDID block with one text descriptor, marked by `tag`. The text must fit the
// descriptor's 13 bytes.
std::array<uint8_t, 128> Edid(const char* descriptorText, uint8_t tag) {
  std::array<uint8_t, 128> edid{};
  const uint8_t header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  std::memcpy(edid.data(), header, sizeof header);
  edid[54] = 1;  // the first descriptor is a timing
  // Descriptors are 18 bytes long and start at byte 54, so this is the second one. Its first bytes
  // stay zero, which marks it as text and not a timing.
  uint8_t* descriptor = edid.data() + 72;
  descriptor[3] = tag;
  // A shorter text ends with a newline and is padded with spaces, neither of which may show up in
  // the name.
  std::memset(descriptor + 5, ' ', 13);
  std::memcpy(descriptor + 5, descriptorText, std::strlen(descriptorText));
  return edid;
}

TEST(EdidName, IsTheMonitorNameDescriptor) {
  const auto named = Edid("DELL U2415\n", 0xFC);
  EXPECT_EQ(EdidMonitorName(named.data(), named.size()), "DELL U2415");
  // Tag 0xFF marks a serial number, which must not be taken for the name.
  const auto serial = Edid("CN0123\n", 0xFF);
  EXPECT_EQ(EdidMonitorName(serial.data(), serial.size()), "");
  auto broken = named;
  // A wrong first byte breaks the fixed header, so the block is refused although its name
  // descriptor is intact.
  broken[0] = 1;
  EXPECT_EQ(EdidMonitorName(broken.data(), broken.size()), "");
  // Fewer than 128 bytes is not a whole block and gives no name, even though the name descriptor
  // ends at byte 90.
  EXPECT_EQ(EdidMonitorName(named.data(), 100), "");
}

}  // namespace
}  // namespace orvane

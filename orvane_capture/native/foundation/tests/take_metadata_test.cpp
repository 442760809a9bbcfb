/*
 * Pins the JSON text that WriteTakeMetadata produces and what ReadTakeMetadata makes of whole,
 * partial and malformed files. The fixture gives each test an empty folder and a path in it, and
 * removes the folder afterwards. The first tests write a take and look at the bytes or read it
 * back. The parameterised ones put hand-written text at the path and check which fallback each
 * missing or mistyped key gets.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <orvane_capture/native/foundation/take_metadata.h>

namespace orvane {
namespace {

namespace fs = std::filesystem;

class Sidecar : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps parallel runs apart, the test name the tests of one run. The name of a
    // parameterised test contains a slash, as in "ReadsWithTheFallbackOfEachKey/NoVersion", so the
    // path can be nested and needs create_directories.
    folder_ = fs::temp_directory_path() / ("orvane-sidecar-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted run with the same process id may have left, so that no test reads
    // an old sidecar.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    path_ = (folder_ / "Orvane 2026-03-09 14.05.07.orvane.json").string();
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Reads the bytes untranslated, as the exact comparison needs. A file that cannot be opened
  // gives "".
  std::string Contents() const {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path folder_;
  std::string path_;
};

// The whole text is compared, so key order, spacing and number format are all part of the
// contract: keys are alphabetical, whole numbers carry no decimal point (400, not 400.0), and no
// newline follows the last brace. An empty `gaps` is still written as [], while the empty
// `videoChecksums` has no key at all.
TEST_F(Sidecar, SmallTakeIsWrittenExactly) {
  TakeMetadata take;
  take.durationSeconds = 1.5;
  take.display = {1, 640, 360, 1.25};
  take.cursor = {{0.016, 812.5, 400}};
  // The fields are t, x, y, button, kind in that order, whereas the file lists them
  // alphabetically.
  take.clicks = {{0.5, 10, 20.3, "left", "down"}};
  take.markers = {{1, "retake"}};
  take.leadInSeconds = 3;
  ASSERT_TRUE(WriteTakeMetadata(take, path_));
  EXPECT_EQ(Contents(),
            "{\n"
            "  \"clicks\" : [\n"
            "    {\n"
            "      \"button\" : \"left\",\n"
            "      \"kind\" : \"down\",\n"
            "      \"t\" : 0.5,\n"
            "      \"x\" : 10,\n"
            "      \"y\" : 20.3\n"
            "    }\n"
            "  ],\n"
            "  \"cursor\" : [\n"
            "    {\n"
            "      \"t\" : 0.016,\n"
            "      \"x\" : 812.5,\n"
            "      \"y\" : 400\n"
            "    }\n"
            "  ],\n"
            "  \"cursorSampleRateHz\" : 60,\n"
            "  \"display\" : {\n"
            "    \"id\" : 1,\n"
            "    \"pixelHeight\" : 360,\n"
            "    \"pixelWidth\" : 640,\n"
            "    \"scaleFactor\" : 1.25\n"
            "  },\n"
            "  \"durationSeconds\" : 1.5,\n"
            "  \"gaps\" : [],\n"
            "  \"generator\" : \"Orvane\",\n"
            "  \"leadInSeconds\" : 3,\n"
            "  \"markers\" : [\n"
            "    {\n"
            "      \"kind\" : \"retake\",\n"
            "      \"t\" : 1\n"
            "    }\n"
            "  ],\n"
            "  \"version\" : 6\n"
            "}");
}

TEST_F(Sidecar, EmptyTakeWritesFourEmptyLists) {
  ASSERT_TRUE(WriteTakeMetadata(TakeMetadata{}, path_));
  const std::string text = Contents();
  // The search text ends in a comma because another key follows each of these lists; `version`
  // comes last. Its two leading spaces tie the match to the indentation of the top level.
  for (const char* key : {"clicks", "cursor", "gaps", "markers"}) {
    EXPECT_NE(text.find("  \"" + std::string(key) + "\" : [],\n"), std::string::npos) << key;
  }
}

TEST_F(Sidecar, RoundTripKeepsEveryListInOrder) {
  TakeMetadata take;
  take.durationSeconds = 12.345;
  take.display = {7, 1920, 1080, 1.5};
  take.cursor = {{0, 0, 0}, {0.016, 812.5, 400.1}, {0.032, 1920, 1080}};
  take.clicks = {{0.5, 10, 20, "left", "down"}, {0.6, 10, 20, "left", "up"}, {1.25, 5.5, 6.5, "right", "down"}};
  take.gaps = {{2, 3.5}};
  // Deliberately not in order of time: 9.75 stands before 3.2 and must still do so after reading,
  // so neither side may sort.
  take.markers = {{9.75, "retake"}, {3.2, "retake"}};
  take.leadInSeconds = 3;
  // 4294967295 is the largest value 32 bits hold and must survive; one more is refused in
  // ChecksumsWithOneOutOfRange. The times include a tiny negative one and one just under 2, which
  // rounding in the text would change.
  take.videoChecksums = {{-1e-7, 120, 4294967295u}, {1.9999998, 1, 0}};
  ASSERT_TRUE(WriteTakeMetadata(take, path_));

  const std::optional<TakeMetadata> read = ReadTakeMetadata(path_);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->version, 6);
  EXPECT_EQ(read->generator, "Orvane");
  // An exact comparison of doubles: 12.345 has no exact binary form, so the text must carry enough
  // digits to give back the same double.
  EXPECT_EQ(read->durationSeconds, 12.345);
  EXPECT_EQ(read->cursorSampleRateHz, 60);
  EXPECT_EQ(read->leadInSeconds, 3);
  EXPECT_EQ(read->display.id, 7);
  EXPECT_EQ(read->display.pixelWidth, 1920);
  EXPECT_EQ(read->display.pixelHeight, 1080);
  EXPECT_EQ(read->display.scaleFactor, 1.5);
  ASSERT_EQ(read->cursor.size(), 3u);
  EXPECT_EQ(read->cursor[1].t, 0.016);
  EXPECT_EQ(read->cursor[1].x, 812.5);
  EXPECT_EQ(read->cursor[1].y, 400.1);
  ASSERT_EQ(read->clicks.size(), 3u);
  EXPECT_EQ(read->clicks[1].kind, "up");
  EXPECT_EQ(read->clicks[2].button, "right");
  EXPECT_EQ(read->clicks[2].x, 5.5);
  ASSERT_EQ(read->gaps.size(), 1u);
  EXPECT_EQ(read->gaps[0].to, 3.5);
  ASSERT_EQ(read->markers.size(), 2u);
  EXPECT_EQ(read->markers[0].t, 9.75);
  EXPECT_EQ(read->markers[1].t, 3.2);
  EXPECT_EQ(read->markers[1].kind, "retake");
  EXPECT_EQ(read->videoChecksums, take.videoChecksums);
}

TEST_F(Sidecar, FailedWriteLeavesNothing) {
  // A folder standing at the target path makes the write fail. After that no ".tmp" file may
  // remain beside it.
  fs::create_directories(path_);
  EXPECT_FALSE(WriteTakeMetadata(TakeMetadata{}, path_));
  EXPECT_FALSE(fs::exists(path_ + ".tmp"));
}

// What a sidecar with the given text reads as.
struct FallbackCase {
  const char* name;
  const char* text;
  bool present;
  // Null in the cases that expect no metadata, where there is nothing to check.
  void (*check)(const TakeMetadata&);
};
void PrintTo(const FallbackCase& c, std::ostream* out) { *out << c.name; }

// Takes the folder and path from Sidecar and adds only the parameter. TestWithParam would bring in
// ::testing::Test a second time and make its members ambiguous.
class SidecarFallbacks : public Sidecar, public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(SidecarFallbacks, ReadsWithTheFallbackOfEachKey) {
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the file is read.
  std::ofstream(path_, std::ios::binary) << GetParam().text;
  const std::optional<TakeMetadata> read = ReadTakeMetadata(path_);
  ASSERT_EQ(read.has_value(), GetParam().present);
  if (read && GetParam().check != nullptr) GetParam().check(*read);
}

INSTANTIATE_TEST_SUITE_P(
    Sidecar, SidecarFallbacks,
    ::testing::Values(
        FallbackCase{"NoVersion", R"({"display":{"pixelWidth":640},"markers":[{"t":1}]})", false, nullptr},
        FallbackCase{"NotAnObject", R"([{"version":6}])", false, nullptr},
        FallbackCase{"NotJson", "version: 6", false, nullptr},
        FallbackCase{"OnlyVersion", R"({"version":null})", true,
                     [](const TakeMetadata& m) {
                       // The key `version` has to be there for a file to be accepted, but its
                       // value need not be usable: null reads as 6, while NoVersion, which lacks
                       // the key, reads as absent.
                       EXPECT_EQ(m.version, 6);
                       // A missing generator reads as "", not as the "Orvane" that a default take
                       // is written with.
                       EXPECT_EQ(m.generator, "");
                       EXPECT_EQ(m.cursorSampleRateHz, 60);
                       EXPECT_EQ(m.display.id, 0);
                       EXPECT_EQ(m.display.pixelWidth, 0);
                       // The scale falls back to 2, unlike the id and the pixel sizes, which fall
                       // back to 0.
                       EXPECT_EQ(m.display.scaleFactor, 2);
                       EXPECT_TRUE(m.cursor.empty() && m.clicks.empty() && m.gaps.empty() && m.markers.empty());
                       EXPECT_TRUE(m.videoChecksums.empty());
                     }},
        FallbackCase{"VersionAsText", R"({"version":"seven","cursorSampleRateHz":30.9})", true,
                     [](const TakeMetadata& m) {
                       EXPECT_EQ(m.version, 6);
                       // The fraction is cut off, not rounded: 30.9 gives 30. The unusable version
                       // beside it does not keep this key from being read.
                       EXPECT_EQ(m.cursorSampleRateHz, 30);
                     }},
        FallbackCase{"EmptyDisplay", R"({"version":6,"display":{}})", true,
                     [](const TakeMetadata& m) {
                       // An empty display object reads the same as a missing one.
                       EXPECT_EQ(m.display.id, 0);
                       EXPECT_EQ(m.display.pixelWidth, 0);
                       EXPECT_EQ(m.display.pixelHeight, 0);
                       EXPECT_EQ(m.display.scaleFactor, 2);
                     }},
        FallbackCase{"ScaleFactorAsText", R"({"version":6,"display":{"pixelWidth":1280.7,"scaleFactor":"1.5"}})",
                     true,
                     [](const TakeMetadata& m) {
                       EXPECT_EQ(m.display.pixelWidth, 1280);
                       // A number written as text is not converted: "1.5" gives the fallback 2,
                       // while the width beside it is kept.
                       EXPECT_EQ(m.display.scaleFactor, 2);
                     }},
        FallbackCase{"CursorAsObject", R"({"version":6,"cursor":{"t":1,"x":2,"y":3}})", true,
                     [](const TakeMetadata& m) { EXPECT_TRUE(m.cursor.empty()); }},
        FallbackCase{"CursorOfNumbers", R"({"version":6,"cursor":[1,2]})", true,
                     [](const TakeMetadata& m) {
                       ASSERT_EQ(m.cursor.size(), 2u);
                       // Entries that are not objects still count, each as a sample of zeros, so
                       // the list keeps its length.
                       for (const CursorSample& s : m.cursor) EXPECT_TRUE(s.t == 0 && s.x == 0 && s.y == 0);
                     }},
        FallbackCase{"ClickWithoutKind", R"({"version":6,"clicks":[{"button":"left","t":2,"x":"3"}]})", true,
                     [](const TakeMetadata& m) {
                       ASSERT_EQ(m.clicks.size(), 1u);
                       EXPECT_EQ(m.clicks[0].kind, "");
                       EXPECT_EQ(m.clicks[0].button, "left");
                       EXPECT_EQ(m.clicks[0].t, 2);
                       // Only the mistyped field falls back; the click itself and its other fields
                       // stay.
                       EXPECT_EQ(m.clicks[0].x, 0);
                     }},
        // A list of checksums that does not read whole is dropped: the take's pictures are then decoded.
        FallbackCase{"ChecksumsWithOneOutOfRange",
                     R"({"version":6,"videoChecksums":[{"t":0,"n":120,"crc":5},{"t":2,"n":120,"crc":4294967296}]})",
                     true, [](const TakeMetadata& m) { EXPECT_TRUE(m.videoChecksums.empty()); }},
        FallbackCase{"ChecksumsWithoutTime", R"({"version":6,"videoChecksums":[{"n":120,"crc":5}]})", true,
                     [](const TakeMetadata& m) { EXPECT_TRUE(m.videoChecksums.empty()); }},
        FallbackCase{"MarkersKeepTheirOrder",
                     R"({"version":6,"markers":[{"kind":"retake","t":3.2},{"kind":"retake","t":9.75},"x"]})", true,
                     [](const TakeMetadata& m) {
                       // The text "x" is no object but still makes a third marker, with an empty
                       // kind.
                       ASSERT_EQ(m.markers.size(), 3u);
                       EXPECT_EQ(m.markers[0].t, 3.2);
                       EXPECT_EQ(m.markers[1].t, 9.75);
                       EXPECT_EQ(m.markers[2].kind, "");
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

// SetUp makes the folder but not the file, so the path names nothing.
TEST_F(Sidecar, MissingFileIsAbsent) { EXPECT_FALSE(ReadTakeMetadata(path_).has_value()); }

}  // namespace
}  // namespace orvane

/*
 * Checks how the loosely typed arguments of a channel call are turned into StartOptions and
 * ExportSettings by ParseStartOptions and ParseExportSettings, called directly with no host or
 * plugin running. Table rows pair an input with its expected fields or with a function that checks
 * the result. The rule behind most rows is that a missing key, a wrong type or an unknown name
 * falls back to the default instead of failing, while a zoom that is out of range is clamped. The
 * last test works on real files, because the default output name depends on what is already in the
 * folder.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include <orvane_capture/native/host/channel_arguments.h>

namespace orvane {
namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;

TEST(StartOptions, DefaultsWithNoArgumentsAtAll) {
  // Null, a bare string and an empty map must all give the complete defaults, so arguments that
  // are not a map are treated like a map without keys.
  for (const EncodableValue& arguments : {EncodableValue(), EncodableValue("x"), EncodableValue(EncodableMap{})}) {
    const StartOptions options = ParseStartOptions(arguments);
    EXPECT_EQ(options.displayId, std::nullopt);
    EXPECT_EQ(options.fps, 60);
    EXPECT_TRUE(options.captureCursor);
    EXPECT_EQ(options.audioSourceId, "");
    EXPECT_TRUE(options.excludeSelf);
    EXPECT_EQ(options.leadInSeconds, 0);
    EXPECT_EQ(options.outputPath, "");
  }
}

struct IntCase {
  const char* name;
  // The same value is put under displayId and fps, so one row shows both fallbacks: no value at
  // all for displayId, 60 for fps.
  EncodableValue value;
  std::optional<int32_t> display_id;
  int32_t fps;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name when a case fails,
// so it has to stay in the namespace of IntCase.
void PrintTo(const IntCase& c, std::ostream* out) { *out << c.name; }

class StartNumbers : public ::testing::TestWithParam<IntCase> {};

TEST_P(StartNumbers, AreCutTowardZeroAndMissingWhenTheyDoNotFit) {
  const auto& c = GetParam();
  const StartOptions options = ParseStartOptions(EncodableMap{{"displayId", c.value}, {"fps", c.value}});
  EXPECT_EQ(options.displayId, c.display_id);
  EXPECT_EQ(options.fps, c.fps);
}

// Fractions are cut, not rounded: 29.97 gives 29 and -2.9 gives -2, not -3. The negative result is
// kept even for fps, so the parser checks only that a number fits 32 bits, not that it makes
// sense. NaN, infinity, 1e300 and 2^40 (1099511627776, above the limit of 2147483647) do not fit
// and count as missing. The text "5" is not parsed and true is not taken as 1.
INSTANTIATE_TEST_SUITE_P(
    Values, StartNumbers,
    ::testing::Values(IntCase{"int32", 2, 2, 2}, IntCase{"int64", int64_t{30}, 30, 30},
                      IntCase{"fraction", 29.97, 29, 29}, IntCase{"negative_fraction", -2.9, -2, -2},
                      IntCase{"text", "5", std::nullopt, 60}, IntCase{"bool", true, std::nullopt, 60},
                      IntCase{"nan", std::nan(""), std::nullopt, 60},
                      IntCase{"infinity", std::numeric_limits<double>::infinity(), std::nullopt, 60},
                      IntCase{"too_big_double", 1e300, std::nullopt, 60},
                      IntCase{"too_big_int64", int64_t{1} << 40, std::nullopt, 60}),
    [](const auto& info) { return std::string(info.param.name); });

// Each value here differs from its default, so a key that was ignored or misspelt in the parser
// would show.
TEST(StartOptions, ReadsEveryKey) {
  const StartOptions options = ParseStartOptions(EncodableMap{{"displayId", 3},
                                                              {"fps", 30},
                                                              {"captureCursor", false},
                                                              {"audioSourceId", "system-audio"},
                                                              {"excludeSelf", false},
                                                              {"leadInSeconds", 3},
                                                              {"outputPath", "/tmp/x.mp4"}});
  EXPECT_EQ(options.displayId, 3);
  EXPECT_EQ(options.fps, 30);
  EXPECT_FALSE(options.captureCursor);
  EXPECT_EQ(options.audioSourceId, "system-audio");
  EXPECT_FALSE(options.excludeSelf);
  // The map holds the integer 3, so a field with fractions has to accept whole numbers too.
  EXPECT_EQ(options.leadInSeconds, 3.0);
  EXPECT_EQ(options.outputPath, "/tmp/x.mp4");
  // A key that is present but null reads the same as a key that is absent.
  EXPECT_EQ(ParseStartOptions(EncodableMap{{"audioSourceId", EncodableValue()}}).audioSourceId, "");
}

TEST(ExportArguments, DefaultsForAMapWithOnlyTheVideo) {
  // The second argument is the take's path, from which the default output name is built; the table
  // below passes maps with no videoPath at all.
  const ExportSettings settings = ParseExportSettings(EncodableMap{{"videoPath", "/v/demo.mp4"}}, "/v/demo.mp4");
  EXPECT_EQ(settings.format, ExportFormat::native);
  EXPECT_EQ(settings.zoom, 1.5);
  EXPECT_FALSE(settings.clickEffect);
  EXPECT_EQ(settings.resolution, ExportResolution::source);
  EXPECT_EQ(settings.quality, ExportQuality::standard);
  EXPECT_TRUE(settings.includeAudio);
  EXPECT_EQ(settings.audioGainDb, 0);
  EXPECT_FALSE(settings.denoise);
  EXPECT_EQ(settings.audioStyle, ExportAudioStyle::none);
  EXPECT_TRUE(settings.segments.empty());
  EXPECT_FALSE(settings.music.has_value());
  // The name comes from the take: "demo" plus " export", in the take's own folder. It holds only
  // while no such file exists there.
  EXPECT_EQ(settings.outputPath, "/v/demo export.mp4");
  EXPECT_FALSE(settings.followCursor);
}

struct ExportCase {
  const char* name;
  EncodableMap arguments;
  // The cases look at different fields, so each row brings its own expectations instead of a full
  // set of expected settings.
  std::function<void(const ExportSettings&)> check;
};

void PrintTo(const ExportCase& c, std::ostream* out) { *out << c.name; }

class ExportArgumentCases : public ::testing::TestWithParam<ExportCase> {};

TEST_P(ExportArgumentCases, ParseAsTheApplicationExpects) {
  // The take's path is the same for each row, which is why the default names expected below start
  // with /v/demo.
  GetParam().check(ParseExportSettings(GetParam().arguments, "/v/demo.mp4"));
}

// Zoom is kept between 1.0 and 4.0, so 0.5 becomes 1.0 and 7 becomes 4.0; NaN has no nearer end
// and gets the default 1.5. Names of formats and resolutions must match exactly, including case:
// "Vertical" leaves the native format, and "4k" leaves the source resolution because the known
// name is "uhd4k".
INSTANTIATE_TEST_SUITE_P(
    Keys, ExportArgumentCases,
    ::testing::Values(
        ExportCase{"zoom_below", {{"zoom", 0.5}}, [](const ExportSettings& s) { EXPECT_EQ(s.zoom, 1.0); }},
        ExportCase{"zoom_above", {{"zoom", 7}}, [](const ExportSettings& s) { EXPECT_EQ(s.zoom, 4.0); }},
        ExportCase{"zoom_nan", {{"zoom", std::nan("")}}, [](const ExportSettings& s) { EXPECT_EQ(s.zoom, 1.5); }},
        ExportCase{"follow_cursor", {{"followCursor", true}, {"zoom", 1.5}},
                   [](const ExportSettings& s) {
                     // Following the cursor must not switch the format by itself.
                     EXPECT_TRUE(s.followCursor);
                     EXPECT_EQ(s.format, ExportFormat::native);
                   }},
        ExportCase{"vertical", {{"format", "vertical"}},
                   [](const ExportSettings& s) {
                     EXPECT_EQ(s.format, ExportFormat::vertical);
                     // The vertical format also changes the word added to the default file name.
                     EXPECT_EQ(s.outputPath, "/v/demo vertical.mp4");
                   }},
        ExportCase{"capital_vertical", {{"format", "Vertical"}},
                   [](const ExportSettings& s) { EXPECT_EQ(s.format, ExportFormat::native); }},
        ExportCase{"resolution_native_and_4k", {{"resolution", "native"}},
                   [](const ExportSettings& s) { EXPECT_EQ(s.resolution, ExportResolution::source); }},
        ExportCase{"resolution_4k", {{"resolution", "4k"}},
                   [](const ExportSettings& s) { EXPECT_EQ(s.resolution, ExportResolution::source); }},
        ExportCase{"resolution_uhd4k", {{"resolution", "uhd4k"}, {"quality", "maximum"}, {"audioStyle", "voice"}},
                   [](const ExportSettings& s) {
                     EXPECT_EQ(s.resolution, ExportResolution::uhd4k);
                     EXPECT_EQ(s.quality, ExportQuality::maximum);
                     EXPECT_EQ(s.audioStyle, ExportAudioStyle::voice);
                   }},
        ExportCase{"segments",
                   {{"segments", EncodableList{EncodableMap{{"startSeconds", 5}, {"endSeconds", 2}},
                                               EncodableMap{{"startSeconds", 1}, {"endSeconds", 3}}, 7,
                                               EncodableMap{{"startSeconds", 8.5}, {"endSeconds", 9.25}}}}},
                   [](const ExportSettings& s) {
                     // Two of the four entries survive, in their order: {5, 2} ends before it
                     // starts and 7 is not a map. A bad entry is dropped alone and does not
                     // discard the list.
                     EXPECT_EQ(s.segments, (std::vector<ExportSegment>{{1, 3}, {8.5, 9.25}}));
                   }},
        ExportCase{"segments_not_a_list", {{"segments", EncodableMap{{"startSeconds", 1}, {"endSeconds", 3}}}},
                   [](const ExportSettings& s) { EXPECT_TRUE(s.segments.empty()); }},
        ExportCase{"empty_music_path", {{"musicPath", ""}, {"musicVolume", 0.9}},
                   [](const ExportSettings& s) { EXPECT_FALSE(s.music.has_value()); }},
        ExportCase{"music_group",
                   {{"musicPath", "/m/a.wav"}, {"musicVolume", 0.9}, {"musicLoop", false}, {"musicFadeIn", "x"}},
                   [](const ExportSettings& s) {
                     // The lines below dereference music, so the case has to stop here when it is
                     // missing.
                     ASSERT_TRUE(s.music.has_value());
                     EXPECT_EQ(s.music->musicPath, "/m/a.wav");
                     EXPECT_EQ(s.music->musicVolume, 0.9);
                     EXPECT_FALSE(s.music->musicLoop);
                     // "x" is not a number, so the fade-in takes its default of 0.8 while the rest
                     // of the group keeps the given values; the fade-out was not given and is 1.5.
                     EXPECT_EQ(s.music->musicFadeIn, 0.8);
                     EXPECT_EQ(s.music->musicFadeOut, 1.5);
                   }},
        ExportCase{"given_output", {{"outputPath", "/o/out.mp4"}},
                   [](const ExportSettings& s) { EXPECT_EQ(s.outputPath, "/o/out.mp4"); }},
        ExportCase{"output_none", {{"outputPath", EncodableValue()}},
                   [](const ExportSettings& s) { EXPECT_EQ(s.outputPath, "/v/demo export.mp4"); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExportArguments, TheDefaultNameSkipsTakenNames) {
  // The process id in the name keeps two runs at the same time out of each other's folder.
  const auto folder = std::filesystem::temp_directory_path() / ("orvane-export-name-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string take = (folder / "demo.mp4").string();
  // The temporary stream closes at the end of this statement, so the file is on disk before the
  // parser looks for it.
  std::ofstream(folder / "demo export.mp4") << "x";
  // "demo export.mp4" is taken, so the number starts at (2). The take itself is never created:
  // only its path counts.
  EXPECT_EQ(ParseExportSettings(EncodableMap{}, take).outputPath, (folder / "demo export (2).mp4").string());
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace orvane

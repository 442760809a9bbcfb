/*
 * Checks the decisions taken before an export encodes anything: output size, kept ranges, whether
 * the take can be copied as it stands, the estimate, the output name and which damage the export
 * would meet. The table suites name each row, and that name becomes the test's name. The
 * plain-copy and estimate suites start from settings and a take that would be copied, then change
 * them, so the defaults of ExportSettings matter to what they expect. The file name tests are the
 * ones that create files, in a folder they remove afterwards.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include <orvane_capture/native/export/export_job.h>
#include <orvane_capture/native/export/take_damage.h>

namespace orvane {
namespace {

// ScaledOutputSize and ScalesUp.
struct SizeCase {
  // Also the gtest test name through the generator at the end of the table, so it must be unique
  // there and hold only letters, digits or underscores.
  const char* name;
  ExportResolution resolution;
  int width;
  int height;
  VideoSize expected;
  // One added pixel on the long side counts: 1365 to 1366 is an upscale. 3x1 to 2x2 is not,
  // although its height grows.
  bool upscales;
};
// gtest finds this overload by argument lookup, so it must stay in the namespace of SizeCase; a
// failure then prints the row's name instead of raw bytes.
void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.name; }

class OutputSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(OutputSize, SetsTheLongSideAndKeepsBothEven) {
  const SizeCase& c = GetParam();
  EXPECT_EQ(ScaledOutputSize(c.resolution, c.width, c.height), c.expected);
  EXPECT_EQ(ScalesUp(c.resolution, c.width, c.height), c.upscales);
}

// A preset fixes the long side and the other follows the take's shape: hd720 on 1366x768 gives
// 1280 and 768 * 1280 / 1366 = 719.6, which ends at 720. On a tall take the same preset fixes the
// height, so 1080x1920 gives 720x1280. Reduced takes two thirds, 1920x1080 to 1280x720. Results
// are even and at least 2, except that an empty 0x0 stays 0x0.
INSTANTIATE_TEST_SUITE_P(
    Table, OutputSize,
    ::testing::Values(SizeCase{"OddWidthAtSourceBecomesEven", ExportResolution::source, 1365, 768, {1366, 768}, true},
                      SizeCase{"Hd720OfQhd", ExportResolution::hd720, 2560, 1440, {1280, 720}, false},
                      SizeCase{"Hd720Of1366", ExportResolution::hd720, 1366, 768, {1280, 720}, false},
                      SizeCase{"ReducedIsTwoThirds", ExportResolution::reduced, 1920, 1080, {1280, 720}, false},
                      SizeCase{"Uhd4kOf1080pUpscales", ExportResolution::uhd4k, 1920, 1080, {3840, 2160}, true},
                      SizeCase{"VerticalSource", ExportResolution::source, 1080, 1920, {1080, 1920}, false},
                      SizeCase{"VerticalHd720", ExportResolution::hd720, 1080, 1920, {720, 1280}, false},
                      SizeCase{"VerticalReduced", ExportResolution::reduced, 1080, 1920, {720, 1280}, false},
                      SizeCase{"VerticalQhd", ExportResolution::qhd1440, 1080, 1920, {1440, 2560}, true},
                      SizeCase{"VerticalUhd4k", ExportResolution::uhd4k, 1080, 1920, {2160, 3840}, true},
                      SizeCase{"VerticalUhd5k", ExportResolution::uhd5k, 1080, 1920, {2880, 5120}, true},
                      SizeCase{"TinyStaysAtLeastTwo", ExportResolution::reduced, 3, 1, {2, 2}, false},
                      SizeCase{"EmptyIsLeftAlone", ExportResolution::hd720, 0, 0, {0, 0}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KeptRanges, ClampsDropsShortOnesAndKeepsTheOrder) {
  // The parser has already dropped [5, 3].
  const std::vector<ExportSegment> segments{{-2, 1}, {10, 10.0005}, {8, 50}, {0.5, 0.7}};
  // Against a 20 s take, -2 is raised to 0 and 50 lowered to 20, and the half-millisecond segment
  // goes. [0.5, 0.7] stays last although it lies inside [0, 1]: ranges are neither sorted nor
  // merged, so a passage may be exported twice or out of order.
  const std::vector<KeptRange> expected{{0, 1}, {8, 20}, {0.5, 0.7}};
  EXPECT_EQ(ClampKeptRanges(segments, 20), expected);

  ExportSettings settings;
  settings.segments = {{-2, 1}, {10, 10.0005}, {8, 50}};
  ExportJob job("/nonexistent/take.mp4", "/nonexistent/take.orvane.json", settings);
  EXPECT_EQ(job.KeptRanges(20).size(), 2u);
  // keptSeconds() is given no take length, so it is read after KeptRanges(20) has supplied one: 1
  // s from [0, 1] plus 12 s from [8, 20].
  EXPECT_DOUBLE_EQ(job.keptSeconds(), 13);
}

TEST(KeptRanges, NoSegmentKeepsTheWholeTakeAndSegmentsPastTheEndKeepNothing) {
  // No segments means no cut, so the whole take is kept. Segments that all miss the take give an
  // empty result instead, and callers must not read that as the whole take.
  EXPECT_EQ(ClampKeptRanges({}, 12.5), (std::vector<KeptRange>{{0, 12.5}}));
  EXPECT_TRUE(ClampKeptRanges({{30, 40}, {25, 26}}, 20).empty());
}

// The plain-copy rule: each row changes one thing from a take that would be copied.
struct CopyCase {
  const char* name;
  // Edits the settings and the take in place, just before the rule is asked.
  std::function<void(ExportSettings&, MasterInfo&)> change;
  bool copies;
};
void PrintTo(const CopyCase& c, std::ostream* out) { *out << c.name; }

class PlainCopyRule : public ::testing::TestWithParam<CopyCase> {};

TEST_P(PlainCopyRule, HoldsOnlyWhenNothingWouldChange) {
  ExportSettings settings;
  MasterInfo master;
  // Both sides are even because an odd one is enough to refuse the copy, as row OddWidth shows.
  master.width = 1920;
  master.height = 1080;
  master.hasAudio = true;
  GetParam().change(settings, master);
  EXPECT_EQ(IsPlainCopy(settings, master), GetParam().copies);
}

// Any segment refuses the copy, even one from 0 to 1e9 that cuts nothing. An odd width refuses it
// because the output would have to become even, 1365 to 1366, which takes a re-encode.
INSTANTIATE_TEST_SUITE_P(
    OneConditionPerRow, PlainCopyRule,
    ::testing::Values(
        CopyCase{"Defaults", [](ExportSettings&, MasterInfo&) {}, true},
        CopyCase{"Vertical", [](ExportSettings& s, MasterInfo&) { s.format = ExportFormat::vertical; }, false},
        CopyCase{"FollowingTheCursor", [](ExportSettings& s, MasterInfo&) { s.followCursor = true; }, false},
        CopyCase{"FollowingAtZoomOne",
                 [](ExportSettings& s, MasterInfo&) {
                   s.followCursor = true;
                   // At zoom 1 the window is the whole picture and has nowhere to move, so
                   // following the cursor changes nothing. The row above keeps the default zoom
                   // and is not copied.
                   s.zoom = 1;
                 },
                 true},
        CopyCase{"OtherResolution", [](ExportSettings& s, MasterInfo&) { s.resolution = ExportResolution::hd1080; },
                 false},
        CopyCase{"OtherQuality", [](ExportSettings& s, MasterInfo&) { s.quality = ExportQuality::maximum; }, false},
        CopyCase{"ClickRings", [](ExportSettings& s, MasterInfo&) { s.clickEffect = true; }, false},
        CopyCase{"Gain", [](ExportSettings& s, MasterInfo&) { s.audioGainDb = 0.5; }, false},
        CopyCase{"Denoise", [](ExportSettings& s, MasterInfo&) { s.denoise = true; }, false},
        CopyCase{"VoiceStyle", [](ExportSettings& s, MasterInfo&) { s.audioStyle = ExportAudioStyle::voice; }, false},
        CopyCase{"Music", [](ExportSettings& s, MasterInfo&) { s.music = ExportMusic{"/music.mp3"}; }, false},
        CopyCase{"SegmentOverTheWholeTake", [](ExportSettings& s, MasterInfo&) { s.segments = {{0, 1e9}}; }, false},
        CopyCase{"NoSoundFromATakeWithSound", [](ExportSettings& s, MasterInfo&) { s.includeAudio = false; }, false},
        CopyCase{"NoSoundFromASilentTake",
                 [](ExportSettings& s, MasterInfo& m) {
                   // Leaving sound out is a change only when the take has some, so this row clears
                   // both flags.
                   s.includeAudio = false;
                   m.hasAudio = false;
                 },
                 true},
        CopyCase{"OddWidth", [](ExportSettings&, MasterInfo& m) { m.width = 1365; }, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Gives each test a fresh 20 s stereo take, 1920x1080 at 60 fps, with default settings. Untouched,
// the pair counts as a plain copy, so a test that wants a re-encode must change something first.
class Estimate : public ::testing::Test {
 protected:
  Estimate() {
    master_.width = 1920;
    master_.height = 1080;
    master_.fps = 60;
    master_.durationSeconds = 20;
    master_.pictureSeconds = 20;
    master_.hasAudio = true;
    master_.channels = 2;
  }
  MasterInfo master_;
  ExportSettings settings_;
};

TEST_F(Estimate, PlainCopyTellsTheTakeItself) {
  // The last argument is the take's size in bytes. A copy reports it unchanged, with both bitrates
  // at 0 because nothing is encoded.
  const ExportEstimate estimate = EstimateExport(settings_, master_, 123'456'789);
  EXPECT_TRUE(estimate.isCopy);
  EXPECT_EQ(estimate.width, 1920);
  EXPECT_EQ(estimate.height, 1080);
  EXPECT_DOUBLE_EQ(estimate.durationSeconds, 20);
  EXPECT_EQ(estimate.bytes, 123'456'789);
  EXPECT_EQ(estimate.videoBitrate, 0);
  EXPECT_EQ(estimate.audioBitrate, 0);
  EXPECT_EQ(estimate.masterWidth, 1920);
  EXPECT_DOUBLE_EQ(estimate.masterDurationSeconds, 20);
}

TEST_F(Estimate, ReEncodeCountsKeptTimeAtBothRates) {
  settings_.segments = {{2, 12}};
  // The segment alone forces the re-encode. A take size of 1 byte shows that the estimate comes
  // from the rates instead: (7,917,785 + 192,000) * 10 / 8 = 10,137,231 bytes in whole numbers.
  const ExportEstimate estimate = EstimateExport(settings_, master_, 1);
  EXPECT_FALSE(estimate.isCopy);
  EXPECT_EQ(estimate.videoBitrate, 7'917'785);
  EXPECT_EQ(estimate.audioBitrate, 192'000);
  EXPECT_DOUBLE_EQ(estimate.durationSeconds, 10);
  EXPECT_EQ(estimate.bytes, (7'917'785 + 192'000) * 10 / 8);
  EXPECT_EQ(estimate.fps, 60);
}

TEST_F(Estimate, SoundRateFollowsTheTakeAndTheMusic) {
  // A plain copy reports an audio bitrate of 0, so another resolution is needed before the sound
  // rate can be seen.
  settings_.resolution = ExportResolution::hd720;
  master_.channels = 1;
  EXPECT_EQ(EstimateExport(settings_, master_, 1).audioBitrate, 128'000);

  master_.hasAudio = false;
  EXPECT_EQ(EstimateExport(settings_, master_, 1).audioBitrate, 0);
  // The steps build on each other: the take is now silent and still marked as one channel, yet
  // music brings the 192,000 rate. Turning includeAudio off then wins over the music.
  settings_.music = ExportMusic{"/music.mp3"};
  EXPECT_EQ(EstimateExport(settings_, master_, 1).audioBitrate, 192'000);
  settings_.includeAudio = false;
  EXPECT_EQ(EstimateExport(settings_, master_, 1).audioBitrate, 0);
}

TEST_F(Estimate, VerticalIsTallWhateverTheTake) {
  settings_.format = ExportFormat::vertical;
  settings_.resolution = ExportResolution::uhd4k;
  const ExportEstimate estimate = EstimateExport(settings_, master_, 1);
  EXPECT_EQ(estimate.width, 2160);
  EXPECT_EQ(estimate.height, 3840);
  EXPECT_TRUE(estimate.upscales);
}

TEST_F(Estimate, NothingKeptIsNoFailure) {
  // The segment lies past the 20 s take. The estimate answers with zeros, while running such an
  // export is refused with the code nothing_kept.
  settings_.segments = {{30, 40}};
  const ExportEstimate estimate = EstimateExport(settings_, master_, 1);
  EXPECT_DOUBLE_EQ(estimate.durationSeconds, 0);
  EXPECT_EQ(estimate.bytes, 0);
}

TEST(EstimateOfAJob, MissingTakeIsNotFound) {
  ExportJob job("/nonexistent/take.mp4", "/nonexistent/take.orvane.json", ExportSettings{});
  ExportEstimate estimate;
  std::string code;
  std::string message;
  EXPECT_FALSE(job.Estimate(estimate, code, message));
  EXPECT_EQ(code, "master_not_found");
  EXPECT_EQ(message, "La prise d'origine est introuvable.");
}

TEST(Progress, ReportsEachWholePercentOnce) {
  ExportJob job("/nonexistent/take.mp4", "", ExportSettings{});
  std::vector<double> reported;
  job.SetProgress([&](double fraction) { reported.push_back(fraction); });
  // Fractions are rounded to whole percents and a repeated percent is skipped: 0.004 rounds to 0
  // again, 0.424 stays at 42, 0.425 becomes 43 and is reported as 0.43, and the second 1.0 is
  // dropped.
  for (double x : {0.0, 0.004, 0.42, 0.424, 0.425, 0.9, 1.0, 1.0}) job.ReportProgress(x);
  EXPECT_EQ(reported, (std::vector<double>{0.0, 0.42, 0.43, 0.9, 1.0}));
}

class ExportName : public ::testing::Test {
 protected:
  ExportName() {
    // The process id keeps test processes running at the same time out of each other's folder.
    folder_ = std::filesystem::temp_directory_path() / ("orvane-export-name-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
  }
  ~ExportName() override { std::filesystem::remove_all(folder_); }
  std::string In(const std::string& name) const { return (folder_ / name).string(); }
  // The temporary stream closes at the end of the statement, so the file exists before the next
  // name is asked for.
  void Touch(const std::string& name) const { std::ofstream(In(name)) << "x"; }

  std::filesystem::path folder_;
};

TEST_F(ExportName, SitsBesideTheTakeAndNeverTakesAnExistingName) {
  EXPECT_EQ(MakeExportFileName(In("demo.mp4"), ExportFormat::native), In("demo export.mp4"));
  EXPECT_EQ(MakeExportFileName(In("demo.mp4"), ExportFormat::vertical), In("demo vertical.mp4"));
  Touch("demo export.mp4");
  // Numbering starts at 2 and goes up until a name is free.
  EXPECT_EQ(MakeExportFileName(In("demo.mp4"), ExportFormat::native), In("demo export (2).mp4"));
  Touch("demo export (2).mp4");
  EXPECT_EQ(MakeExportFileName(In("demo.mp4"), ExportFormat::native), In("demo export (3).mp4"));
  // The point in the folder's name must not be taken for the start of an extension.
  EXPECT_EQ(MakeExportFileName(In("v1.2/demo"), ExportFormat::native), In("v1.2/demo export.mp4"));
}

// A take whose name hides it (or is made only of points) still exports to a file ls shows.
TEST_F(ExportName, NeverBeginsWithAPoint) {
  struct Case {
    std::string take;
    ExportFormat format;
    std::string expected;
  };
  // Leading points and blanks are stripped from the file name. When nothing is left, as with
  // ".mp4" or "...", the word for the format stands alone, without a space before it.
  const Case cases[] = {
      {".demo.mp4", ExportFormat::native, "demo export.mp4"},
      {".. .. x.mp4", ExportFormat::vertical, "x vertical.mp4"},
      {".mp4", ExportFormat::native, "export.mp4"},
      {"...", ExportFormat::vertical, "vertical.mp4"},
      {" .take.mp4", ExportFormat::native, "take export.mp4"},
      {".hidden/demo.mp4", ExportFormat::native, ".hidden/demo export.mp4"},  // the folder is the user's
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MakeExportFileName(In(c.take), c.format), In(c.expected)) << c.take;
  }
  Touch("export.mp4");
  EXPECT_EQ(MakeExportFileName(In(".mp4"), ExportFormat::native), In("export (2).mp4"));
}

}  // namespace
}  // namespace orvane

namespace orvane {
namespace {

// Which damage an export meets: passages on the file's timeline (origin 0.1 s) against the kept
// spans of a 10 s take; a span kept to the take's end meets what lies beyond it.
struct DamageSpanCase {
  const char* name;
  std::vector<DamagedPassage> found;
  // On the take's own timeline, so a found passage at 5.1 s is compared as 5.0 s.
  std::vector<TimeSpan> kept;
  size_t within;
};
void PrintTo(const DamageSpanCase& c, std::ostream* out) { *out << c.name; }

class DamageInKeptPassages : public ::testing::TestWithParam<DamageSpanCase> {};

TEST_P(DamageInKeptPassages, CountsOnlyWhatIsKept) {
  const DamageSpanCase& c = GetParam();
  EXPECT_EQ(DamageWithin(c.found, 0.1, c.kept, 10).size(), c.within);
}

// The end of a passage from which nothing more can be read.
constexpr double kEnd = std::numeric_limits<double>::infinity();
// Touching is not meeting: 5.1 to 6.1 becomes 5 to 6 on the take, and a span kept from 6 does not
// count it. An open-ended passage from 8 counts against [0, 10] but not against [0, 7], which
// stops before it.
INSTANTIATE_TEST_SUITE_P(
    Table, DamageInKeptPassages,
    ::testing::Values(DamageSpanCase{"InsideTheWholeTake", {{5.1, 5.2}}, {{0, 10}}, 1},
                      DamageSpanCase{"CutOut", {{5.1, 5.2}}, {{0, 4}, {6, 10}}, 0},
                      DamageSpanCase{"EndingWhereAPassageStarts", {{5.1, 6.1}}, {{6, 10}}, 0},
                      DamageSpanCase{"UnreadableAfterTheKeptEnd", {{8.1, kEnd}}, {{0, 10}}, 1},
                      DamageSpanCase{"UnreadableAfterAnEarlierCut", {{8.1, kEnd}}, {{0, 7}}, 0},
                      DamageSpanCase{"TwoOfThree", {{1.1, 1.2}, {5.1, 5.2}, {9.1, 9.2}}, {{0, 6}}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DamagedTake, TheMessageNamesTheFirstPassageInWholeTenthsOfTheTake) {
  DamageRecord record;
  record.Mark(3725.5, 3725.6);
  record.Mark(125.04, 125.07);
  // The gap from 125.07 to 125.9 is 0.83 s, so the two join as 125.04 to 126.11. The message
  // rounds the start down and the end up, to 2:05,0 and 2:06,2, so that the damage stays inside
  // the times shown. First means earliest in the take, not first marked.
  record.Mark(125.9, 126.11);  // within a second: one passage
  ASSERT_EQ(record.passages().size(), 2u);
  EXPECT_EQ(DamagedTakeMessage(DamageWithin(record.passages(), 0, {{0, 4000}}, 4000)),
            "La prise est endommagée de 2:05,0 à 2:06,2 (et 1 autre passage) : ces images ne peuvent pas être "
            "décodées. Retirez ce passage pour exporter le reste de la prise.");
  EXPECT_EQ(TakeClock(3725.55), "1:02:05,6");
  record = {};
  record.MarkUnreadableFrom(15.03);
  EXPECT_EQ(DamagedTakeMessage(record.passages()),
            "La prise est endommagée à partir de 0:15,0 : la suite ne peut pas être lue. Seul ce qui précède peut "
            "être exporté.");
  // No damage gives no message, so the text can be tested for emptiness.
  EXPECT_EQ(DamagedTakeMessage({}), "");
}

}  // namespace
}  // namespace orvane

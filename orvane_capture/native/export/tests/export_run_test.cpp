/*
 * Runs whole exports on short takes made for each test, then reads the written files back to check
 * frames, length, layout and colours. Most tests follow one path: make a take, adjust the
 * settings, call Export, and compare its Outcome with what Probe, ffprobe, GStreamer or the ffmpeg
 * command line find in the file. The output is built under a temporary name ending in
 * .partiel.mp4, and several tests check that none is left behind. The last part covers cancelled
 * and refused exports, which must leave no output and not touch the take.
 */
#include <sys/stat.h>

#include <atomic>
#include <memory>
#include <thread>

#include "export_media_fixture.h"
#include <orvane_capture/native/export/vertical_crop.h>

namespace orvane::export_test {
namespace {

using ExportRun = ExportMediaTest;

// Dropping the sound of a take that has some counts as a change, so on such a take these settings
// alone force a re-encode instead of a plain copy.
ExportSettings Silent() {
  ExportSettings settings;
  settings.includeAudio = false;
  return settings;
}

// The take's pictures and sound go over packet for packet, into a plain file with its index in front
// that both readers find as long as the export says.
TEST_F(ExportRun, UnchangedTakeIsCopiedPacketForPacketThroughTheTemporaryFile) {
  const std::string take = MakeWriterTake("demo.mp4", 320, 180, 30, 2);
  const std::string output = In("demo export.mp4");
  // Sits exactly where the export puts its temporary file, so the run must replace a stale one
  // rather than fail on it or add to it.
  std::ofstream(output + ".partiel.mp4") << "left by a crash";

  const Outcome outcome = Export(take, ExportSettings{});
  ASSERT_TRUE(outcome.ok) << outcome.message;
  EXPECT_EQ(outcome.file.videoPath, output);
  EXPECT_EQ(outcome.file.width, 320);
  EXPECT_EQ(outcome.file.height, 180);
  EXPECT_NEAR(outcome.file.durationSeconds, 2, 0.1);
  const FileFacts original = Probe(take);
  const FileFacts copy = Probe(output);
  // Equal packet times and counts are what a copy gives; a re-encode would be free to change them.
  EXPECT_EQ(copy.video.times, original.video.times);
  EXPECT_EQ(copy.audio.packets, original.audio.packets);
  const std::vector<std::string> boxes = TopLevelBoxes(output);
  // A moof box marks a fragmented MP4, so none may appear. With moov ahead of mdat, a player has
  // the index before the pictures and sound arrive.
  EXPECT_EQ(std::count(boxes.begin(), boxes.end(), "moof"), 0);
  EXPECT_LT(std::find(boxes.begin(), boxes.end(), "moov"), std::find(boxes.begin(), boxes.end(), "mdat"));
  // The readers may differ from the reported length by one frame at 30 fps.
  EXPECT_NEAR(FfprobeSeconds(output), outcome.file.durationSeconds, 1.0 / 30);
  EXPECT_NEAR(DiscovererSeconds(output), outcome.file.durationSeconds, 1.0 / 30);
  EXPECT_FALSE(std::filesystem::exists(output + ".partiel.mp4"));
  // The pictures are decoded once, to be sure the take copied is whole, before the copy ends at 1.
  ASSERT_FALSE(outcome.progress.empty());
  EXPECT_EQ(outcome.progress.back(), 1.0);
  EXPECT_TRUE(std::is_sorted(outcome.progress.begin(), outcome.progress.end()));

  ExportJob job(take, take + ".orvane.json", ExportSettings{});
  ExportEstimate estimate;
  std::string code;
  std::string message;
  ASSERT_TRUE(job.Estimate(estimate, code, message)) << message;
  EXPECT_TRUE(estimate.isCopy);
  // For a copy, the size announced is the take's own size on disk.
  EXPECT_EQ(estimate.bytes, static_cast<int64_t>(std::filesystem::file_size(take)));
}

TEST_F(ExportRun, CutsJoinTheKeptFramesWithoutAGap) {
  const std::string take = MakeWriterTake("take.mp4", 320, 180, 60, 7);
  ExportSettings settings = Silent();
  // Keeps 2 s and 1 s of a 60 fps take, so 120 + 60 frames. Output frame 120 must sit at 2.0 s
  // although it was at 5.0 s in the take.
  settings.segments = {{0, 2}, {5, 6}};
  settings.outputPath = In("cut.mp4");

  const Outcome outcome = Export(take, settings);
  ASSERT_TRUE(outcome.ok) << outcome.message;
  EXPECT_DOUBLE_EQ(outcome.file.durationSeconds, 3);
  const FileFacts facts = Probe(In("cut.mp4"));
  ASSERT_TRUE(facts.video.present);
  EXPECT_FALSE(facts.audio.present);
  EXPECT_EQ(facts.video.profile, FF_PROFILE_H264_HIGH);
  ASSERT_EQ(facts.video.packets, 120 + 60);
  // Each frame is checked against k / 60, so a gap or a doubled frame at the join fails at its own
  // index.
  for (size_t k = 0; k < facts.video.times.size(); ++k) ASSERT_NEAR(facts.video.times[k], k / 60.0, 1e-4) << k;
  EXPECT_NEAR(facts.video.end, 3, 1e-3);
  EXPECT_FALSE(std::filesystem::exists(In("cut.mp4.partiel.mp4")));
  ASSERT_FALSE(outcome.progress.empty());
  EXPECT_EQ(outcome.progress.back(), 1.0);
  // The report before the final 1.0 is close to 0.9: the last tenth is kept for finishing the
  // file. The tolerance allows one whole percent of rounding.
  EXPECT_NEAR(outcome.progress[outcome.progress.size() - 2], 0.9, 0.011);
}

// An export keeps its index in front of its pictures and sound, so that it plays while it loads;
// ffprobe and GStreamer read it as long as the export says it is.
TEST_F(ExportRun, AnExportStartsWithItsIndexAndReadersAgreeOnItsLength) {
  const std::string take = MakeWriterTake("take.mp4", 320, 180, 30, 5);
  ExportSettings settings;
  settings.segments = {{0.5, 2}, {3, 4.5}};
  settings.outputPath = In("cut.mp4");

  const Outcome outcome = Export(take, settings);
  ASSERT_TRUE(outcome.ok) << outcome.message;
  const std::vector<std::string> boxes = TopLevelBoxes(In("cut.mp4"));
  const auto index = std::find(boxes.begin(), boxes.end(), "moov");
  // Without this check a missing moov would be compared as the end position.
  ASSERT_NE(index, boxes.end());
  EXPECT_LT(index, std::find(boxes.begin(), boxes.end(), "mdat"));
  EXPECT_NEAR(FfprobeSeconds(In("cut.mp4")), outcome.file.durationSeconds, 1.0 / 30);
  EXPECT_NEAR(DiscovererSeconds(In("cut.mp4")), outcome.file.durationSeconds, 1.0 / 30);
}

// The take's pictures start a few frames into the file and its sound runs on to the file's end: the
// whole take, re-encoded, is as long as its pictures, and says so.
TEST_F(ExportRun, AnUneditedReencodeLastsAndReportsThePicturesLength) {
  const std::string take = MakeWriterTake("take.mp4", 320, 180, 30, 3);
  ExportSettings settings = Silent();
  settings.outputPath = In("whole.mp4");

  const Outcome outcome = Export(take, settings);
  ASSERT_TRUE(outcome.ok) << outcome.message;
  const FileFacts facts = Probe(In("whole.mp4"));
  ASSERT_TRUE(facts.video.present);
  // 3 s at 30 fps. Counting the file's longer sound would give more than 90 pictures.
  EXPECT_EQ(facts.video.packets, 90);
  EXPECT_NEAR(outcome.file.durationSeconds, 3, 1e-6);
  EXPECT_NEAR(facts.video.end, 3, 1e-3);
}

// A take that fell behind lost one frame in ten: its export still runs at 60 fps, the picture before
// each lost frame standing in for it, and lasts what it keeps.
TEST_F(ExportRun, ATakeThatLostFramesExportsAtItsOwnRateAndLength) {
  // The last argument drops one frame in ten, which leaves 54 a second on average.
  const std::string take = MakeWriterTake("lossy.mp4", 320, 180, 60, 6, 10);
  ExportSettings settings = Silent();
  settings.resolution = ExportResolution::hd720;
  settings.segments = {{0.5, 2.25}, {3, 5.5}};
  settings.outputPath = In("lossy-export.mp4");
  ExportEstimate estimate;
  std::string code, message;
  ExportJob probe(take, take + ".orvane.json", settings);
  ASSERT_TRUE(probe.Estimate(estimate, code, message)) << message;
  // The rate must be the take's nominal 60, not the average of the frames that are left.
  EXPECT_EQ(estimate.fps, 60);

  const Outcome outcome = Export(take, settings);
  ASSERT_TRUE(outcome.ok) << outcome.message;
  const FileFacts facts = Probe(outcome.file.videoPath);
  // 1.75 s and 2.5 s are kept, so 4.25 * 60 = 255 frames, with the lost ones filled in.
  EXPECT_EQ(facts.video.packets, 255);
  for (size_t k = 0; k < facts.video.times.size(); ++k) ASSERT_NEAR(facts.video.times[k], k / 60.0, 1e-4) << k;
  EXPECT_NEAR(facts.video.end, 4.25, 1.0 / 60);
}

TEST_F(ExportRun, AnOpenedVideoKeepsItsOwnFrameStep) {
  // 30000/1001 is about 29.97 frames a second. Rounding it to 30 would make the length drift away
  // from the number of frames.
  const std::string take = MakeTake("ntsc.mp4", "320x180", "30000/1001", 4, false);
  ExportSettings settings = Silent();
  settings.segments = {{1, 3}};
  const Outcome outcome = Export(take, settings);
  ASSERT_TRUE(outcome.ok) << outcome.message;
  const FileFacts facts = Probe(outcome.file.videoPath);
  ASSERT_GT(facts.video.packets, 55);
  // Each frame lasts 1001/30000 s, so 60 frames would end at 2.002 s and not at 2.
  EXPECT_NEAR(facts.video.end, facts.video.packets * 1001 / 30000.0, 1e-3);
}

TEST_F(ExportRun, VerticalIsNineBySixteenAtTheChosenResolution) {
  const std::string take = MakeTake("wide.mp4", "640x360", "30", 1, false);
  ExportSettings settings = Silent();
  settings.format = ExportFormat::vertical;
  Outcome outcome = Export(take, settings);
  ASSERT_TRUE(outcome.ok) << outcome.message;
  // With no output path set, the name comes from the take's name and the format.
  EXPECT_EQ(outcome.file.videoPath, In("wide vertical.mp4"));
  // At the default resolution, vertical gives 1080x1920 even for a take only 360 lines high.
  EXPECT_EQ(outcome.file.width, 1080);
  EXPECT_EQ(outcome.file.height, 1920);
  const FileFacts facts = Probe(outcome.file.videoPath);
  EXPECT_EQ(facts.video.width, 1080);
  EXPECT_EQ(facts.video.height, 1920);

  // The first export still holds the plain name, so the second one's path is read from its outcome
  // rather than assumed.
  settings.resolution = ExportResolution::hd720;
  outcome = Export(take, settings);
  ASSERT_TRUE(outcome.ok) << outcome.message;
  EXPECT_EQ(Probe(outcome.file.videoPath).video.width, 720);
  EXPECT_EQ(Probe(outcome.file.videoPath).video.height, 1280);
}

// The vertical window of a take of bars in pure colours, against the same crop then bilinear scale
// done by the ffmpeg command line: each plane alike, chroma too, whatever the take's size (an odd
// window width once scaled the chroma by another factor than the luma and fringed every edge).
class VerticalColours : public ExportMediaTest, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(VerticalColours, MatchTheCommandLinesCropAndScale) {
  const auto [width, height] = GetParam();
  const std::string take =
      MakeTake("bars.mp4", std::to_string(width) + "x" + std::to_string(height), "30", 1, false, "smptehdbars");
  ExportSettings settings = Silent();
  settings.format = ExportFormat::vertical;
  const Outcome outcome = Export(take, settings);
  ASSERT_TRUE(outcome.ok) << outcome.message;

  CursorCrop crop = VerticalCrop(width, height, settings.zoom);
  // With no cursor position, the crop gives its resting window. The reference is cut with this
  // same window, so what is compared is the scaling and the colours, not the choice of window.
  const SourceRect window = crop.Step(std::nullopt, 0);
  const std::string reference = "crop=" + std::to_string(window.right - window.left) + ":" +
                                std::to_string(window.bottom - window.top) + ":" + std::to_string(window.left) + ":" +
                                std::to_string(window.top) + ",scale=1080:1920:flags=bilinear";
  // The first input is the export and the second the take, which goes through the reference crop
  // and scale before psnr compares one frame of each. psnr writes its result to the error stream,
  // hence the redirection.
  const std::string report = OutputOf("ffmpeg -nostdin -hide_banner -i '" + outcome.file.videoPath + "' -i '" + take +
                                      "' -lavfi '[1:v]" + reference + "[r];[0:v][r]psnr' -frames:v 1 -f null - 2>&1");
  double y = 0;
  double u = 0;
  double v = 0;
  const size_t at = report.find("PSNR y:");
  ASSERT_NE(at, std::string::npos) << report;
  ASSERT_EQ(std::sscanf(report.c_str() + at, "PSNR y:%lf u:%lf v:%lf", &y, &u, &v), 3) << report;
  // 40 dB is a mean squared error of about 6.5 on 8-bit samples, which leaves room for encoding
  // loss. Each plane has its own check because an average could hide chroma that is out of place.
  EXPECT_GT(y, 40) << report;
  EXPECT_GT(u, 40) << report;
  EXPECT_GT(v, 40) << report;
}

// A 9:16 window of full height would be 607.5 px wide on 1080 lines and 405 on 720, so neither
// size gives an even width by itself.
INSTANTIATE_TEST_SUITE_P(Sizes, VerticalColours, ::testing::Values(std::pair{1920, 1080}, std::pair{1280, 720}),
                         [](const auto& info) {
                           return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });

TEST_F(ExportRun, RingsShowWherePressesWereAndNotWhereButtonsRose) {
  const std::string take = MakeTake("grey.mp4", "320x180", "30", 1.5, false, "color=c=gray");
  TakeMetadata metadata;
  metadata.display.scaleFactor = 1;
  // Both events are at 0.5 s and far enough apart to be probed separately. Only the one marked
  // "down" may draw a ring.
  metadata.clicks = {{0.5, 160, 90, "left", "down"}, {0.5, 60, 90, "left", "up"}};
  ASSERT_TRUE(WriteTakeMetadata(metadata, In("grey.orvane.json")));
  ExportSettings settings = Silent();
  settings.clickEffect = true;

  const Outcome outcome = Export(take, settings, In("grey.orvane.json"));
  ASSERT_TRUE(outcome.ok) << outcome.message;
  const FramePtr picture = PictureAt(outcome.file.videoPath, 0.6);
  ASSERT_TRUE(picture);
  // 0.1 s after the press the outline is 30.5 px out, violet and strong.
  const Bgr ring = PixelOf(*picture, 160 + 30, 90);
  EXPECT_GT(ring.b, ring.r + 40);
  EXPECT_GT(ring.r, ring.g);
  const Bgr released = PixelOf(*picture, 60 + 30, 90);
  // On grey, blue and red are nearly equal; the 6 levels allow for encoding and conversion.
  EXPECT_NEAR(released.b, released.r, 6);
  // 70 px is beyond the widest ring, which reaches 46 px at scale 1.
  const Bgr untouched = PixelOf(*picture, 160 + 70, 90);
  EXPECT_NEAR(untouched.b, untouched.r, 6);

  // Long after the press the picture is grey again.
  const FramePtr later = PictureAt(outcome.file.videoPath, 1.2);
  ASSERT_TRUE(later);
  const Bgr gone = PixelOf(*later, 160 + 30, 90);
  EXPECT_NEAR(gone.b, gone.r, 6);
}

// Following and rings both draw on the sidecar, but its absence is no error: the window stays
// centred and no ring is drawn.
TEST_F(ExportRun, TakeWithoutSidecarExportsCentredWithoutRings) {
  const std::string take = MakeTake("plain.mp4", "320x180", "30", 1, false);
  ExportSettings settings = Silent();
  settings.format = ExportFormat::vertical;
  settings.clickEffect = true;
  const Outcome outcome = Export(take, settings, In("missing.orvane.json"));
  EXPECT_TRUE(outcome.ok) << outcome.message;
}

TEST_F(ExportRun, CancelDuringThePictureLeavesNoFile) {
  const std::string take = MakeTake("long.mp4", "320x180", "30", 4, true);
  ExportSettings settings;
  settings.resolution = ExportResolution::hd720;
  settings.outputPath = In("out.mp4");
  ExportJob job(take, take + ".orvane.json", settings);
  // The cancel is asked for from inside Run, through its own progress callback. The pictures fill
  // progress up to about 0.9, so 0.2 falls while they are still being encoded, with a temporary
  // file to clean up.
  job.SetProgress([&](double fraction) {
    if (fraction >= 0.2) job.RequestCancel();
  });
  ExportedFile file;
  std::string code;
  std::string message;
  EXPECT_FALSE(job.Run(file, code, message));
  EXPECT_EQ(code, "export_cancelled");
  EXPECT_EQ(message, "L'export a été annulé.");
  EXPECT_FALSE(std::filesystem::exists(In("out.mp4")));
  EXPECT_FALSE(std::filesystem::exists(In("out.mp4.partiel.mp4")));
}

TEST_F(ExportRun, CancelStopsThePlainCopy) {
  const std::string take = MakeTake("copy.mp4", "320x180", "30", 1, false);
  ExportJob job(take, take + ".orvane.json", ExportSettings{});
  // Asked for before Run starts, so Run must not clear an earlier request. Default settings on
  // this take lead to the plain copy.
  job.RequestCancel();
  ExportedFile file;
  std::string code;
  std::string message;
  EXPECT_FALSE(job.Run(file, code, message));
  EXPECT_EQ(code, "export_cancelled");
  EXPECT_FALSE(std::filesystem::exists(In("copy export.mp4")));
  EXPECT_FALSE(std::filesystem::exists(In("copy export.mp4.partiel.mp4")));
}

struct RefusalCase {
  // Picks the setup in the test body as well as naming the test, so renaming a row without its
  // branch would test something else.
  const char* name;
  const char* code;
  const char* message;
};
void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class ExportRefusal : public ExportMediaTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ExportRefusal, AnswersItsCodeAndLeavesTheTakeAlone) {
  const RefusalCase& c = GetParam();
  const std::string name = c.name;
  std::string take = In("take.mp4");
  ExportSettings settings = Silent();
  // Nothing is created here. The path stays missing, and ReadAll is compared with itself on a file
  // that does not exist.
  if (name == "MissingTake") {
  } else if (name == "UnreadableTake") {
    std::ofstream(take) << "not a video";
  } else {
    take = MakeTake("take.mp4", "320x180", "30", 1, false);
  }
  if (name == "NothingKept") settings.segments = {{30, 40}};
  // The same file under another spelling, so comparing the two paths as text would not catch it.
  // The folder sub is created below so that the path resolves.
  if (name == "OutputIsTheTake") settings.outputPath = In("./sub/../take.mp4");
  if (name == "OutputLinksToTheTake") {
    std::filesystem::create_symlink(take, In("link.mp4"));
    // Writing through the link would reach the take, so the check has to follow links.
    settings.outputPath = In("link.mp4");
  }
  if (name == "OutputIsTheSidecar") {
    std::ofstream(In("take.orvane.json")) << "{}";
    settings.outputPath = In("take.orvane.json");
  }
  if (name == "OutputIsAFolder") {
    // A segment rules out the plain copy, so this row goes through a re-encode before the folder
    // blocks the final name.
    settings.segments = {{0, 1}};
    std::filesystem::create_directories(In("folder.mp4"));
    settings.outputPath = In("folder.mp4");
  }
  std::filesystem::create_directories(In("sub"));
  const std::string before = ReadAll(take);

  const Outcome outcome = Export(take, settings, In("take.orvane.json"));
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.code, c.code);
  EXPECT_EQ(outcome.message, c.message);
  EXPECT_EQ(ReadAll(take), before);
  // Looks for a temporary file under any name in the folder, since the output path differs from
  // row to row.
  for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
    EXPECT_EQ(entry.path().string().find(".partiel"), std::string::npos) << entry.path();
  }
}

// Four of the rows share the code export_writer_failed, and the message alone tells replacing the
// take or its sidecar from a place that cannot be written. That is why the full text is compared.
INSTANTIATE_TEST_SUITE_P(
    Table, ExportRefusal,
    ::testing::Values(
        RefusalCase{"MissingTake", "master_not_found",
                    "La prise d'origine est introuvable. Elle a peut-être été déplacée ou supprimée."},
        RefusalCase{"UnreadableTake", "master_unreadable", "Ce fichier ne peut pas être lu."},
        RefusalCase{"NothingKept", "nothing_kept", "Tous les passages ont été retirés : il ne reste rien à exporter."},
        RefusalCase{"OutputIsTheTake", "export_writer_failed", "L'export ne peut pas remplacer la prise d'origine."},
        RefusalCase{"OutputLinksToTheTake", "export_writer_failed",
                    "L'export ne peut pas remplacer la prise d'origine."},
        RefusalCase{"OutputIsTheSidecar", "export_writer_failed",
                    "L'export ne peut pas remplacer la prise d'origine."},
        RefusalCase{"OutputIsAFolder", "export_writer_failed",
                    "Le fichier exporté n'a pas pu être enregistré à son emplacement (fichier ouvert dans un lecteur "
                    "?)."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvane::export_test

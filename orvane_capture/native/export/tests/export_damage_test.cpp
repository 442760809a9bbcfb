#include "export_media_fixture.h"
#include <orvane_capture/native/export/take_damage.h>
#include <orvane_capture/native/export/take_damage_scan.h>
#include <orvane_capture/native/recording/take_rewrite.h>

namespace orvane::export_test {
namespace {

// 2000 bytes written over: in the middle of a take of the project's writer (its fragments' index
// and sound), inside the picture at 2 s of a take from the command line, or inside a B-frame at
// 10.2 s, which the decoder conceals (it still gives a picture, patched up); or a file whose index
// in front tells more than the half of it that is left. Plain copies and re-encodes alike refuse
// the take and name where it is damaged; nothing is written.
enum class Harm { writerTake, picture, concealedBFrame, truncated };
struct DamageCase {
  const char* name;
  Harm harm;
  bool plainCopy;
};
void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.name; }

class DamagedTake : public ExportMediaTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedTake, IsRefusedWithThePassageNamed) {
  const DamageCase& c = GetParam();
  std::string take;
  std::string named = "La prise est endommagée ";
  if (c.harm == Harm::truncated) {
    const std::string whole = MakeTake("whole.mp4", "640x360", "30", 4, true);
    take = In("take.mp4");
    const std::string command =
        "ffmpeg -nostdin -v error -y -i '" + whole + "' -c copy -movflags +faststart '" + take + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::filesystem::resize_file(take, std::filesystem::file_size(take) / 2);
    named += "à partir de ";
  } else if (c.harm == Harm::writerTake) {
    take = MakeWriterTake("take.mp4", 640, 360, 30, 12);
    Damage(take, static_cast<int64_t>(std::filesystem::file_size(take) / 2), 2000);
  } else {
    const bool concealed = c.harm == Harm::concealedBFrame;
    take = concealed ? MakeTake("take.mp4", "640x360", "30", 20, true, "testsrc2", "-preset superfast -bf 2")
                     : MakeTake("take.mp4", "640x360", "30", 4, true);
    const PacketPlace picture = concealed ? BFramePacketAt(take, 10.2) : VideoPacketAt(take, 2);
    ASSERT_GT(picture.size, 2000);
    Damage(take, picture.position + picture.size / 2 - 1000, 2000);
    named += "de " + TakeClock(std::floor(picture.seconds * 10) / 10) + " à ";
  }
  ExportSettings settings;
  if (!c.plainCopy) settings.resolution = ExportResolution::hd720;
  settings.outputPath = In("out.mp4");

  const Outcome outcome = Export(take, settings);
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.code, "master_unreadable");
  EXPECT_EQ(outcome.message.rfind(named, 0), 0u) << outcome.message;
  EXPECT_FALSE(std::filesystem::exists(In("out.mp4")));
  EXPECT_FALSE(std::filesystem::exists(In("out.mp4.partiel.mp4")));
}

INSTANTIATE_TEST_SUITE_P(Table, DamagedTake,
                         ::testing::Values(DamageCase{"WriterTakeCopied", Harm::writerTake, true},
                                           DamageCase{"WriterTakeReencoded", Harm::writerTake, false},
                                           DamageCase{"PictureCopied", Harm::picture, true},
                                           DamageCase{"PictureReencoded", Harm::picture, false},
                                           DamageCase{"ConcealedBFrameCopied", Harm::concealedBFrame, true},
                                           DamageCase{"ConcealedBFrameReencoded", Harm::concealedBFrame, false},
                                           DamageCase{"TruncatedCopied", Harm::truncated, true},
                                           DamageCase{"TruncatedReencoded", Harm::truncated, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A take of the project's writer keeps, in its sidecar, the checksums of its video packets; they
// outlive the stop's rewrite, which keeps the packets' data. A plain copy then reads its packets
// without decoding one; damage is found where a checksum fails, and only that run is decoded to
// name the passage. Both kinds of export refuse it.
class ChecksummedTake : public ExportMediaTest {
 protected:
  std::string Take() {
    const std::string take = MakeWriterTake("take.mp4", 640, 360, 30, 12, 0, 0, 0, true);
    EXPECT_EQ(RewriteWithIndexFirst(take), TakeRewrite::kRewritten);
    return take;
  }
  TakeDamageScan Scan(const std::string& take) {
    const std::optional<TakeMetadata> metadata = ReadTakeMetadata(take + ".orvane.json");
    EXPECT_TRUE(metadata && !metadata->videoChecksums.empty());
    return ScanTakeDamage(take, metadata ? metadata->videoChecksums : std::vector<PacketGroupChecksum>{}, 1.0 / 30,
                          {}, [] { return false; }, {});
  }
};

TEST_F(ChecksummedTake, IsCopiedWithoutDecodingItsPictures) {
  const std::string take = Take();
  const TakeDamageScan scan = Scan(take);
  EXPECT_TRUE(scan.readToEnd);
  EXPECT_EQ(scan.runs, 6u);
  EXPECT_EQ(scan.decodedRuns, 0u);
  EXPECT_TRUE(scan.damage.empty());

  ExportSettings settings;
  settings.outputPath = In("out.mp4");
  const Outcome outcome = Export(take, settings);
  ASSERT_TRUE(outcome.ok) << outcome.message;
  EXPECT_NEAR(outcome.file.durationSeconds, 12, 0.1);
  EXPECT_NEAR(FfprobeSeconds(In("out.mp4")), outcome.file.durationSeconds, 1.0 / 30);
  EXPECT_NEAR(DiscovererSeconds(In("out.mp4")), outcome.file.durationSeconds, 1.0 / 30);
}

TEST_F(ChecksummedTake, DamagedIsRefusedByBothExportsDecodingOnlyWhereAChecksumFails) {
  const std::string take = Take();
  const PacketPlace picture = VideoPacketAt(take, 6.5);
  ASSERT_GT(picture.size, 8);
  Damage(take, picture.position + picture.size / 2, std::min(picture.size / 2, 2000));
  const TakeDamageScan scan = Scan(take);
  EXPECT_EQ(scan.decodedRuns, 1u);
  ASSERT_EQ(scan.damage.size(), 1u);
  EXPECT_LE(scan.damage[0].from, picture.seconds);
  EXPECT_GE(scan.damage[0].to, picture.seconds);

  for (const bool plainCopy : {true, false}) {
    ExportSettings settings;
    if (!plainCopy) settings.resolution = ExportResolution::hd720;
    settings.outputPath = In("out.mp4");
    const Outcome outcome = Export(take, settings);
    EXPECT_FALSE(outcome.ok) << plainCopy;
    EXPECT_EQ(outcome.code, "master_unreadable");
    EXPECT_EQ(outcome.message.rfind("La prise est endommagée de 0:0", 0), 0u) << outcome.message;
    EXPECT_FALSE(std::filesystem::exists(In("out.mp4")));
  }
}

// The damage runs on to the next key frame (at 4 s), through the pictures made from the damaged
// one. Once the user cut that passage out, the rest exports whole, as long as it says, by both readers.
TEST_F(ExportMediaTest, ADamagedPassageCutOutLeavesTheRestToExport) {
  const std::string take = MakeTake("take.mp4", "640x360", "30", 6, true);
  const PacketPlace picture = VideoPacketAt(take, 2);
  Damage(take, picture.position + picture.size / 2 - 1000, 2000);
  ExportSettings settings;
  settings.segments = {{0, 1.5}, {3, 6}};
  settings.outputPath = In("out.mp4");
  EXPECT_EQ(Export(take, settings).message.rfind("La prise est endommagée de 0:02,0 à 0:04,0 :", 0), 0u);

  settings.segments = {{0, 1.5}, {4, 6}};
  const Outcome outcome = Export(take, settings);
  ASSERT_TRUE(outcome.ok) << outcome.message;
  EXPECT_NEAR(outcome.file.durationSeconds, 3.5, 1e-6);
  EXPECT_EQ(OutputOf("ffmpeg -nostdin -v error -i '" + In("out.mp4") + "' -f null - 2>&1"), "");
  EXPECT_NEAR(FfprobeSeconds(In("out.mp4")), outcome.file.durationSeconds, 1.0 / 30);
  EXPECT_NEAR(DiscovererSeconds(In("out.mp4")), outcome.file.durationSeconds, 1.0 / 30);
}

}  // namespace
}  // namespace orvane::export_test

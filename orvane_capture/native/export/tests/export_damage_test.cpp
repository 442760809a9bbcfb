#include "export_media_fixture.h"
#include "take_damage.h"

namespace orvane::export_test {
namespace {

// 2000 bytes written over: in the middle of a take of the project's writer (its fragments' index
// and sound), or inside the picture at 2 s of a take from the command line; or a file whose index
// in front tells more than the half of it that is left. Plain copies and
// re-encodes alike refuse the take and name where it is damaged; nothing is written.
struct DamageCase {
  const char* name;
  bool writerTake;
  bool plainCopy;
  bool truncated = false;  // an index in front that tells more than the file still holds
};
void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.name; }

class DamagedTake : public ExportMediaTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedTake, IsRefusedWithThePassageNamed) {
  const DamageCase& c = GetParam();
  std::string take;
  std::string named = "La prise est endommagée ";
  if (c.truncated) {
    const std::string whole = MakeTake("whole.mp4", "640x360", "30", 4, true);
    take = In("take.mp4");
    const std::string command =
        "ffmpeg -nostdin -v error -y -i '" + whole + "' -c copy -movflags +faststart '" + take + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::filesystem::resize_file(take, std::filesystem::file_size(take) / 2);
    named += "à partir de ";
  } else if (c.writerTake) {
    take = MakeWriterTake("take.mp4", 640, 360, 30, 12);
    Damage(take, static_cast<int64_t>(std::filesystem::file_size(take) / 2), 2000);
  } else {
    take = MakeTake("take.mp4", "640x360", "30", 4, true);
    const PacketPlace picture = VideoPacketAt(take, 2);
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
                         ::testing::Values(DamageCase{"WriterTakeCopied", true, true},
                                           DamageCase{"WriterTakeReencoded", true, false},
                                           DamageCase{"PictureCopied", false, true},
                                           DamageCase{"PictureReencoded", false, false},
                                           DamageCase{"TruncatedCopied", false, true, true},
                                           DamageCase{"TruncatedReencoded", false, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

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

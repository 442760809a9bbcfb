#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include <orvane_capture/native/recording/video_packet_checksums.h>

namespace orvane {
namespace {

using Bytes = std::vector<uint8_t>;

// The same two units framed as the encoder gives them and as an MP4 file holds them: one checksum.
struct FramingCase {
  const char* name;
  Bytes data;
  int lengthSize;
};
void PrintTo(const FramingCase& c, std::ostream* out) { *out << c.name; }

class PictureDataFraming : public ::testing::TestWithParam<FramingCase> {};

TEST_P(PictureDataFraming, GivesTheChecksumOfTheUnits) {
  Bytes lengths{0, 0, 0, 5, 0x65, 0x88, 0x84, 0x00, 0x21, 0, 0, 0, 3, 0x06, 0x01, 0x02};
  const uint32_t reference = PictureDataCrc(0, lengths.data(), lengths.size(), 4);
  const FramingCase& c = GetParam();
  EXPECT_EQ(PictureDataCrc(0, c.data.data(), c.data.size(), c.lengthSize), reference);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PictureDataFraming,
    ::testing::Values(
        FramingCase{"FourByteStartCodes", {0, 0, 0, 1, 0x65, 0x88, 0x84, 0x00, 0x21, 0, 0, 0, 1, 0x06, 0x01, 0x02}, 0},
        FramingCase{"ThreeByteStartCodes", {0, 0, 1, 0x65, 0x88, 0x84, 0x00, 0x21, 0, 0, 1, 0x06, 0x01, 0x02}, 0},
        FramingCase{"TwoByteLengths", {0, 5, 0x65, 0x88, 0x84, 0x00, 0x21, 0, 3, 0x06, 0x01, 0x02}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// A unit of 257 bytes: its length, 00 00 01 01, starts like a start code.
TEST(PictureDataCrc, TakesLengthsThatLookLikeStartCodesAsLengths) {
  Bytes unit(257, 0x5a);
  unit[0] = 0x41;
  Bytes codes{0, 0, 0, 1};
  codes.insert(codes.end(), unit.begin(), unit.end());
  Bytes lengths{0, 0, 1, 1};
  lengths.insert(lengths.end(), unit.begin(), unit.end());
  EXPECT_EQ(PictureDataCrc(0, lengths.data(), lengths.size(), 4), PictureDataCrc(0, codes.data(), codes.size(), 0));
}

TEST(PictureDataCrc, SeesOneChangedByte) {
  Bytes units{0, 0, 0, 1, 0x65, 0x88, 0x84, 0x00, 0x21};
  const uint32_t whole = PictureDataCrc(0, units.data(), units.size(), 0);
  units[6] ^= 0x10;
  EXPECT_NE(PictureDataCrc(0, units.data(), units.size(), 0), whole);
}

// Packets of three groups at 30 fps (times in 1/30 s), as the writer makes them and as a file
// read back holds them: proven whole, altered, short at the file's end, missing in the middle, or
// the checksums of another file.
struct Packet {
  int64_t dts;
  bool key;
  uint8_t byte;
};

std::vector<PacketGroupChecksum> Recorded(const std::vector<Packet>& packets) {
  VideoPacketChecksums checksums;
  for (const Packet& p : packets) {
    uint8_t data[] = {0, 0, 0, 1, 0x65, p.byte, 0x21};
    AVPacket packet{};
    packet.data = data;
    packet.size = sizeof data;
    packet.dts = packet.pts = p.dts;
    packet.flags = p.key ? AV_PKT_FLAG_KEY : 0;
    checksums.Add(packet, AVRational{1, 30});
  }
  checksums.Close();
  return checksums.Groups();
}

VideoPacketCheck::Verdict Checked(const std::vector<PacketGroupChecksum>& groups, const std::vector<Packet>& packets) {
  VideoPacketCheck check(groups, 4, 1.0 / 30);
  for (const Packet& p : packets) {
    uint8_t data[] = {0, 0, 0, 3, 0x65, p.byte, 0x21};
    AVPacket packet{};
    packet.data = data;
    packet.size = sizeof data;
    packet.dts = packet.pts = p.dts * 1000;  // another timescale
    check.Add(packet, AVRational{1, 30000});
  }
  return check.Finish();
}

TEST(VideoPacketCheck, TellsWhichGroupsAreProvenWhole) {
  std::vector<Packet> written;
  for (int64_t i = 0; i < 9; ++i) written.push_back({i, i % 3 == 0, static_cast<uint8_t>(i + 1)});
  const std::vector<PacketGroupChecksum> groups = Recorded(written);
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_NEAR(groups[1].t, 0.1, 1e-9);
  EXPECT_EQ(groups[1].packets, 3);

  EXPECT_TRUE(Checked(groups, written).unproven.empty());

  std::vector<Packet> altered = written;
  altered[4].byte = 0x7f;
  VideoPacketCheck::Verdict verdict = Checked(groups, altered);
  ASSERT_EQ(verdict.unproven.size(), 1u);
  ASSERT_EQ(verdict.altered.size(), 1u);
  EXPECT_NEAR(verdict.altered[0].first, 0.1 - 1.0 / 60, 1e-9);
  EXPECT_NEAR(verdict.altered[0].second, 0.2 - 1.0 / 60, 1e-9);

  // A file that ends in its last group: only the decoder can judge what is left of it.
  const std::vector<Packet> shorter(written.begin(), written.begin() + 7);
  verdict = Checked(groups, shorter);
  EXPECT_EQ(verdict.unproven.size(), 1u);
  EXPECT_TRUE(verdict.altered.empty());

  std::vector<Packet> holed = written;
  holed.erase(holed.begin() + 4);
  EXPECT_EQ(Checked(groups, holed).altered.size(), 1u);

  std::vector<Packet> other = written;
  for (Packet& p : other) p.byte ^= 0x40;
  verdict = Checked(groups, other);
  EXPECT_EQ(verdict.unproven.size(), 1u);
  EXPECT_TRUE(verdict.altered.empty());
}

}  // namespace
}  // namespace orvane

#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/rational.h>
}

#include <orvane_capture/native/foundation/take_metadata.h>

namespace orvane {

// The CRC-32 of a packet's pictures, continuing `crc`: the bytes of each of its NAL units, whether
// they are framed by start codes (as the encoder gives them) or by lengths of `lengthSize` bytes
// (as an MP4 file holds them), so that the muxer's reframing leaves it unchanged.
uint32_t PictureDataCrc(uint32_t crc, const uint8_t* data, size_t size, int lengthSize);

// The length size of an MP4 file's H.264 NAL units, from its decoder configuration; 0 when the
// extradata is not one (start codes then frame the units).
int NalLengthSize(const uint8_t* extradata, int size);

// The checksums of a take's video packets as they are written, a group from each key frame to the
// next. Fed by the thread that writes the video; read from any thread.
class VideoPacketChecksums {
 public:
  void Add(const AVPacket& packet, AVRational timeBase);
  // Ends the last group: the take is complete.
  void Close();
  // The groups complete so far, in order.
  std::vector<PacketGroupChecksum> Groups() const;

 private:
  mutable std::mutex lock_;
  std::vector<PacketGroupChecksum> groups_;
  std::optional<PacketGroupChecksum> open_;
};

// What a file's video packets, read in order, say against the checksums made while they were
// written: the groups whose packets are all there with the same data are proven whole.
class VideoPacketCheck {
 public:
  // `frameSeconds` is the take's frame step: packet times are matched to group starts within half
  // of it, whatever the file's timescale.
  VideoPacketCheck(std::vector<PacketGroupChecksum> groups, int lengthSize, double frameSeconds);

  void Add(const AVPacket& packet, AVRational timeBase);

  struct Verdict {
    // [from, to) in decoding seconds: groups not proven whole (packets missing, added or moved),
    // and before the first group; `to` is infinite for the last.
    std::vector<std::pair<double, double>> unproven;
    // Those of them whose packets are all there but whose data differ, or that lack packets before
    // the file's end.
    std::vector<std::pair<double, double>> altered;
  };
  Verdict Finish() const;

 private:
  struct Tally {
    int64_t packets = 0;
    uint32_t crc = 0;
  };
  std::vector<PacketGroupChecksum> groups_;
  std::vector<Tally> tallies_;
  int lengthSize_ = 4;
  double slack_ = 0;
  bool before_ = false;  // packets before the first group
  double lastSeconds_ = 0;
  bool any_ = false;
};

}  // namespace orvane

#include "video_packet_checksums.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/crc.h>
}

namespace orvane {
namespace {

const AVCRC* CrcTable() { return av_crc_get_table(AV_CRC_32_IEEE_LE); }

uint32_t Crc(uint32_t crc, const uint8_t* data, size_t size) { return av_crc(CrcTable(), crc, data, size); }

// The next start code (00 00 01) at or after `from`, or `end`.
const uint8_t* StartCode(const uint8_t* from, const uint8_t* end) {
  for (const uint8_t* at = from; at + 3 <= end; ++at) {
    if (at[0] == 0 && at[1] == 0 && at[2] == 1) return at;
  }
  return end;
}

double SecondsOf(int64_t time, AVRational timeBase) {
  return static_cast<double>(time) * av_q2d(timeBase);
}

int64_t DecodingTime(const AVPacket& packet) { return packet.dts != AV_NOPTS_VALUE ? packet.dts : packet.pts; }

}  // namespace

uint32_t PictureDataCrc(uint32_t crc, const uint8_t* data, size_t size, int lengthSize) {
  const uint8_t* end = data + size;
  // A length of 256 to 511 reads as a start code: the framing is told, never guessed.
  if (lengthSize <= 0) {
    // As a muxer splits them: leading zeros belong to no unit, nor does the zero before a
    // four-byte start code.
    const uint8_t* at = StartCode(data, end);
    while (at < end) {
      at += 3;
      const uint8_t* next = StartCode(at, end);
      const uint8_t* unitEnd = next;
      while (unitEnd > at && next < end && unitEnd[-1] == 0) --unitEnd;
      crc = Crc(crc, at, static_cast<size_t>(unitEnd - at));
      at = next;
    }
    return crc;
  }
  const uint8_t* at = data;
  while (end - at >= lengthSize) {
    size_t length = 0;
    for (int i = 0; i < lengthSize; ++i) length = (length << 8) | at[i];
    at += lengthSize;
    length = std::min(length, static_cast<size_t>(end - at));
    crc = Crc(crc, at, length);
    at += length;
  }
  // Bytes that frame no whole unit count as they are.
  return Crc(crc, at, static_cast<size_t>(end - at));
}

int NalLengthSize(const uint8_t* extradata, int size) {
  if (extradata == nullptr || size < 7 || extradata[0] != 1) return 0;
  return (extradata[4] & 3) + 1;
}

void VideoPacketChecksums::Add(const AVPacket& packet, AVRational timeBase) {
  const int64_t time = DecodingTime(packet);
  std::lock_guard guard(lock_);
  if ((packet.flags & AV_PKT_FLAG_KEY) || !open_) {
    if (open_) groups_.push_back(*open_);
    open_ = PacketGroupChecksum{time != AV_NOPTS_VALUE ? SecondsOf(time, timeBase) : 0, 0, 0};
  }
  ++open_->packets;
  open_->crc = PictureDataCrc(open_->crc, packet.data, static_cast<size_t>(packet.size), 0);
}

void VideoPacketChecksums::Close() {
  std::lock_guard guard(lock_);
  if (open_) groups_.push_back(*open_);
  open_.reset();
}

std::vector<PacketGroupChecksum> VideoPacketChecksums::Groups() const {
  std::lock_guard guard(lock_);
  return groups_;
}

VideoPacketCheck::VideoPacketCheck(std::vector<PacketGroupChecksum> groups, int lengthSize, double frameSeconds)
    : groups_(std::move(groups)),
      tallies_(groups_.size()),
      lengthSize_(lengthSize),
      slack_(std::max(frameSeconds, 0.0) / 2) {}

void VideoPacketCheck::Add(const AVPacket& packet, AVRational timeBase) {
  const int64_t time = DecodingTime(packet);
  const double seconds = time != AV_NOPTS_VALUE ? SecondsOf(time, timeBase) : lastSeconds_;
  lastSeconds_ = seconds;
  any_ = true;
  // The last group that starts at or before the packet.
  const auto after = std::upper_bound(groups_.begin(), groups_.end(), seconds + slack_,
                                      [](double t, const PacketGroupChecksum& group) { return t < group.t; });
  if (after == groups_.begin()) {
    before_ = true;
    return;
  }
  Tally& tally = tallies_[static_cast<size_t>(after - groups_.begin() - 1)];
  ++tally.packets;
  tally.crc = PictureDataCrc(tally.crc, packet.data, static_cast<size_t>(packet.size), lengthSize_);
}

VideoPacketCheck::Verdict VideoPacketCheck::Finish() const {
  Verdict verdict;
  const double infinite = std::numeric_limits<double>::infinity();
  if (groups_.empty()) {
    if (any_) verdict.unproven.emplace_back(-infinite, infinite);
    return verdict;
  }
  if (before_) verdict.unproven.emplace_back(-infinite, groups_.front().t - slack_);
  // Groups after the last packet read belong to a file that ends sooner (a take salvaged up to its
  // last fragment): its own length tells, not them.
  size_t last = groups_.size();
  while (last > 0 && tallies_[last - 1].packets == 0) --last;
  // Checksums of which not one group matches are another file's (a video replaced under the
  // sidecar's name): the decoder judges it alone.
  const bool theirs = std::none_of(groups_.begin(), groups_.begin() + static_cast<ptrdiff_t>(last), [&](const auto& group) {
    const Tally& tally = tallies_[static_cast<size_t>(&group - groups_.data())];
    return tally.packets == group.packets && tally.crc == group.crc;
  });
  if (theirs) {
    verdict.unproven.assign(1, {-infinite, infinite});
    return verdict;
  }
  for (size_t i = 0; i < last; ++i) {
    const PacketGroupChecksum& group = groups_[i];
    const Tally& tally = tallies_[i];
    if (tally.packets == group.packets && tally.crc == group.crc) continue;
    const std::pair<double, double> span{group.t - slack_, i + 1 < groups_.size() ? groups_[i + 1].t - slack_ : infinite};
    verdict.unproven.push_back(span);
    // Packets with other data, or missing before the file's last ones: pictures that are not the
    // ones recorded. More packets than were written only the decoder can judge.
    const bool holed = tally.packets < group.packets && i + 1 < last;
    if (tally.packets == group.packets || holed) verdict.altered.push_back(span);
  }
  return verdict;
}

}  // namespace orvane

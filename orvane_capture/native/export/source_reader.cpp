/*
 * Reads one stream of a media file, decoded or as packets, and records the times at which its
 * content was damaged, lost or unreadable. Select has to succeed before reads and seeks work, and
 * before StopAfter and JudgeOnly take effect, since they need the stream's time base. Read and
 * ReadPacket both draw on NextPacket, which filters packets and judges the file's end. Sent notes
 * each packet's time in pending_, and Received compares the decoded frames with it to find what
 * never came out. Times stay in stream units until damage_ gets them in seconds.
 */
#include "source_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <orvane_capture/native/capture/mp4_box_header.h>

namespace orvane {
namespace {

// A stream whose pictures end this much before the length its file gives lost the rest.
constexpr double kLengthSlack = 1.0;

// A top-level MP4 box header: four printable characters of type and a size that holds at least
// the header. Bytes that were written over rarely look like one.
bool PlausibleBoxType(const uint8_t* type) {
  return std::all_of(type, type + 4, [](uint8_t c) { return c >= 0x20 && c < 0x7f; });
}

// The file's top-level boxes follow one another to its end; the last may be cut short, as a take
// ended by a crash is, but none in between is unreadable.
bool BoxesHoldTogether(AVIOContext* io) {
  const int64_t size = avio_size(io);
  // A size that is unknown or zero gives nothing to judge, so it does not count as damage.
  if (size <= 0) return true;
  int64_t at = 0;
  // Fewer than 8 bytes left over cannot hold a header and are ignored.
  while (at + 8 <= size) {
    uint8_t header[16];
    if (avio_seek(io, at, SEEK_SET) < 0 || avio_read(io, header, 8) != 8) return false;
    if (HasLargeSize(header) && avio_read(io, header + 8, 8) != 8) return false;
    const Mp4BoxHeader box = DecodeMp4BoxHeader(header, static_cast<uint64_t>(size - at));
    if (!PlausibleBoxType(header + 4) || box.size < box.length) return false;
    // A last box that claims 500 bytes with 300 left counts as cut short, not as broken.
    if (box.size > static_cast<uint64_t>(size - at)) return true;  // the file's cut end
    at += static_cast<int64_t>(box.size);
  }
  return true;
}

}  // namespace

SourceReader::SourceReader(FormatPtr format) : format_(std::move(format)), packet_(av_packet_alloc()) {}

SourceReader::~SourceReader() = default;

std::unique_ptr<SourceReader> OpenSourceReader(const std::string& path) {
  AVFormatContext* format = nullptr;
  // On failure avformat_open_input frees the context itself, so ownership is taken only after it
  // succeeds.
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return nullptr;
  SourceReader::FormatPtr owned(format);
  if (avformat_find_stream_info(owned.get(), nullptr) < 0) return nullptr;
  auto reader = std::make_unique<SourceReader>(std::move(owned));
  return reader;
}

bool SeekReader(SourceReader& reader, double seconds) { return reader.Seek(seconds); }

int SourceReader::FirstStream(AVMediaType type) const {
  for (unsigned i = 0; i < format_->nb_streams; ++i) {
    const AVStream* stream = format_->streams[i];
    if (stream->codecpar->codec_type != type) continue;
    if (type == AVMEDIA_TYPE_VIDEO && (stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) continue;
    return static_cast<int>(i);
  }
  return -1;
}

double SourceReader::DurationSeconds() const {
  if (format_->duration == AV_NOPTS_VALUE || format_->duration < 0) return 0;
  return static_cast<double>(format_->duration) / AV_TIME_BASE;
}

bool SourceReader::Select(AVMediaType type, Threads threads) {
  const int index = FirstStream(type);
  if (index < 0 || !packet_) return false;
  const AVStream* stream = format_->streams[index];
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (codec == nullptr) return false;
  CodecContextPtr decoder(avcodec_alloc_context3(codec));
  if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0) return false;
  decoder->pkt_timebase = stream->time_base;
  decoder->thread_count = threads == Threads::one ? 1 : 0;  // 0: as many as the machine has
  if (avcodec_open2(decoder.get(), codec, nullptr) < 0) return false;
  // Done after the decoder has opened, so a failed Select leaves the earlier selection and its
  // discard settings untouched.
  for (unsigned i = 0; i < format_->nb_streams; ++i) {
    format_->streams[i]->discard = static_cast<int>(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  }
  decoder_ = std::move(decoder);
  stream_ = index;
  draining_ = false;
  return true;
}

SourceReader::ReadResult SourceReader::Read(AVFrame* frame) {
  if (!decoder_) return ReadResult::failed;
  for (;;) {
    const int received = avcodec_receive_frame(decoder_.get(), frame);
    if (received >= 0) {
      Received(*frame);
      return ReadResult::frame;
    }
    if (received == AVERROR_EOF) {
      // No more frames can come out, so whatever is still pending was lost; the largest time takes
      // in every entry below it.
      LoseAllBefore(std::numeric_limits<int64_t>::max());
      return ReadResult::end;
    }
    if (received != AVERROR(EAGAIN)) return ReadResult::failed;
    // A draining decoder that asks for input has nothing left to give, and no packet may follow
    // the null one.
    if (draining_) return ReadResult::end;

    const ReadResult read = NextPacket();
    if (read == ReadResult::failed) return read;
    if (read == ReadResult::end) {
      // The decoder still holds the last pictures: drain it.
      draining_ = true;
      if (avcodec_send_packet(decoder_.get(), nullptr) < 0) return ReadResult::end;
      continue;
    }
    // A packet refused as invalid stays in pending_, so its time is recorded as lost once a later
    // frame comes out or the decoder ends. The unref below gives up just this reader's reference;
    // the decoder keeps its own.
    const int sent = avcodec_send_packet(decoder_.get(), packet_.get());
    av_packet_unref(packet_.get());
    // A damaged packet loses its picture only.
    if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA) return ReadResult::failed;
  }
}

SourceReader::ReadResult SourceReader::ReadPacket(AVPacket* packet) {
  if (!decoder_) return ReadResult::failed;
  const ReadResult read = NextPacket();
  // Moves the reference to the caller and leaves packet_ blank for the next read. Packets flagged
  // corrupt are still recorded on this path, but without decoding no frames are compared with
  // pending_.
  if (read == ReadResult::frame) av_packet_move_ref(packet, packet_.get());
  return read;
}

SourceReader::ReadResult SourceReader::NextPacket() {
  for (;;) {
    const int read = av_read_frame(format_.get(), packet_.get());
    if (read == AVERROR_EOF) {
      // A demuxer can report an ordinary end when it merely lost its way, so the end is checked
      // against the file's boxes and the stream's stated length. Either sign marks everything
      // after the last packet read as unreadable.
      if (StoppedShort() || EndsBeforeItsLength()) damage_.MarkUnreadableFrom(Seconds(readThrough_));
      return ReadResult::end;
    }
    if (read < 0) {
      damage_.MarkUnreadableFrom(Seconds(readThrough_));
      return ReadResult::failed;
    }
    if (packet_->stream_index != stream_) {
      av_packet_unref(packet_.get());
      continue;
    }
    // A packet at exactly the stop time is still read. This return skips the checks above, so
    // stopping on purpose is not taken for a file that ends early.
    if (packet_->pts != AV_NOPTS_VALUE && packet_->pts > stopAfter_) {
      av_packet_unref(packet_.get());
      return ReadResult::end;
    }
    Sent(*packet_);
    return ReadResult::frame;
  }
}

void SourceReader::StopAfter(double seconds) {
  if (stream_ < 0) return;
  const AVRational base = format_->streams[stream_]->time_base;
  // Times given back from the file's own are whole units of it.
  stopAfter_ = std::isfinite(seconds) ? std::llround(seconds / av_q2d(base)) : std::numeric_limits<int64_t>::max();
}

void SourceReader::JudgeOnly(double from, double to) {
  if (stream_ < 0) return;
  const AVRational base = format_->streams[stream_]->time_base;
  // The range is half open: with a time base of 1/1000, judging 2 s to 4 s includes a picture at
  // 2000 and leaves out one at 4000. Bounds that are not finite leave that side open.
  judgedFrom_ = std::isfinite(from) ? std::llround(from / av_q2d(base)) : std::numeric_limits<int64_t>::min();
  judgedTo_ = std::isfinite(to) ? std::llround(to / av_q2d(base)) : std::numeric_limits<int64_t>::max();
}

void SourceReader::MarkJudged(int64_t from, int64_t to) {
  // The picture's start alone decides. One that begins before the range and reaches into it is not
  // recorded, while one that begins inside is recorded to its full end.
  if (from < judgedFrom_ || from >= judgedTo_) return;
  damage_.Mark(Seconds(from), Seconds(to));
}

double SourceReader::FrameSeconds(const AVFrame& frame) const {
  int64_t time = frame.best_effort_timestamp;
  if (time == AV_NOPTS_VALUE) time = frame.pts;
  // Callers have to test for NaN, since every ordered comparison with it is false.
  if (time == AV_NOPTS_VALUE || stream_ < 0) return std::numeric_limits<double>::quiet_NaN();
  return static_cast<double>(time) * av_q2d(format_->streams[stream_]->time_base);
}

double SourceReader::StartSeconds() const {
  if (stream_ < 0) return 0;
  const AVStream* stream = format_->streams[stream_];
  if (stream->start_time == AV_NOPTS_VALUE) return 0;
  return static_cast<double>(stream->start_time) * av_q2d(stream->time_base);
}

bool SourceReader::Seek(double seconds) {
  if (!decoder_ || !std::isfinite(seconds)) return false;
  // The nearest whole 100 ns, in the stream's own units.
  const int64_t units = std::llround(std::max(seconds, 0.0) * 10'000'000);
  const int64_t target = av_rescale_q(units, kSampleTimeBase, format_->streams[stream_]->time_base);
  const int code = av_seek_frame(format_.get(), stream_, target, AVSEEK_FLAG_BACKWARD);
  // The decoder is emptied and the state reset even when the seek was refused. The frames of
  // pending packets are gone after the flush, and keeping their entries would report them as lost.
  // damage_ and readThrough_ carry on across seeks.
  avcodec_flush_buffers(decoder_.get());
  draining_ = false;
  pending_.clear();
  tainted_ = false;
  return code >= 0;
}

double SourceReader::Seconds(int64_t time) const {
  return static_cast<double>(time) * av_q2d(format_->streams[stream_]->time_base);
}

void SourceReader::Sent(const AVPacket& packet) {
  if (packet.pts == AV_NOPTS_VALUE) return;
  const int64_t duration = std::max<int64_t>(packet.duration, 0);
  // Packets arrive in decoding order, so their times can step back. Times 0, 120, 40, 80 with a
  // duration of 40 give 40 and then stay at 160.
  readThrough_ = std::max(readThrough_, packet.pts + duration);
  if (packet.flags & AV_PKT_FLAG_CORRUPT) MarkJudged(packet.pts, packet.pts + duration);
  // A packet the demuxer marks to be dropped gives no frame.
  if (!(packet.flags & AV_PKT_FLAG_DISCARD)) pending_[packet.pts] = duration;
}

void SourceReader::Received(const AVFrame& frame) {
  // pts comes first here, unlike in FrameSeconds, because pending_ is keyed by the packets' pts.
  const int64_t time = frame.pts != AV_NOPTS_VALUE ? frame.pts : frame.best_effort_timestamp;
  if (time == AV_NOPTS_VALUE) return;
  // Has to run before the key frame check below: losses ahead of a key frame set tainted_, which
  // that key frame then clears. If 0, 40 and 80 are pending and the frame at 80 comes out, 0 and
  // 40 are marked as lost.
  LoseAllBefore(time);
  const auto sent = pending_.find(time);
  const int64_t duration = sent != pending_.end() ? sent->second : 0;
  if (sent != pending_.end()) pending_.erase(sent);
  // Pictures made from a damaged one carry its damage on, up to the next key frame.
  if (frame.key_frame) tainted_ = false;
  // A key frame that is itself damaged passes the reset above but sets tainted_ again here, so the
  // pictures after it are marked as well.
  if (tainted_ || frame.decode_error_flags != 0 || (frame.flags & AV_FRAME_FLAG_CORRUPT)) {
    MarkJudged(time, time + duration);
    tainted_ = true;
  }
}

void SourceReader::LoseAllBefore(int64_t time) {
  // The map is sorted by time, so the walk can stop at the first entry that is not earlier. Each
  // entry is erased as it is marked and so is reported once.
  for (auto lost = pending_.begin(); lost != pending_.end() && lost->first < time; lost = pending_.erase(lost)) {
    MarkJudged(lost->first, lost->first + lost->second);
    tainted_ = true;
  }
}

bool SourceReader::EndsBeforeItsLength() const {
  const AVStream* stream = format_->streams[stream_];
  if (stream->duration == AV_NOPTS_VALUE || stream->duration <= 0) return false;
  const int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
  // For a stream from 0 s to 60 s, packets that end at 58.5 s leave 1.5 s missing and count as
  // short; an end at 59.2 s is within the slack.
  return Seconds(start + stream->duration) - Seconds(readThrough_) > kLengthSlack;
}

// Runs at the demuxer's end of file. The format name is searched for "mp4" and not compared whole,
// because libavformat gives one demuxer a comma-separated list of names.
bool SourceReader::StoppedShort() {
  AVIOContext* io = format_->pb;
  // Only MP4 files are walked box by box; other files are taken at their demuxer's word.
  if (io == nullptr || !(io->seekable & AVIO_SEEKABLE_NORMAL) || std::strstr(format_->iformat->name, "mp4") == nullptr) {
    return false;
  }
  // The demuxer reads through this same io, so its position is put back after the walk, whatever
  // the result.
  const int64_t resume = avio_tell(io);
  const bool whole = BoxesHoldTogether(io);
  avio_seek(io, resume, SEEK_SET);
  return !whole;
}

}  // namespace orvane

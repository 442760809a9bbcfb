#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include <orvane_capture/native/foundation/media_types.h>
#include "take_damage.h"

namespace orvane {

// A media file read by the export's passes: one of its streams decoded, from a position on.
class SourceReader {
 public:
  enum class ReadResult { frame, end, failed };

  struct FormatDeleter {
    void operator()(AVFormatContext* format) const { avformat_close_input(&format); }
  };
  using FormatPtr = std::unique_ptr<AVFormatContext, FormatDeleter>;

  explicit SourceReader(FormatPtr format);
  ~SourceReader();
  SourceReader(const SourceReader&) = delete;
  SourceReader& operator=(const SourceReader&) = delete;

  // The first stream of that kind (a cover picture is no video), or -1.
  int FirstStream(AVMediaType type) const;
  const AVStream& Stream(int index) const { return *format_->streams[index]; }
  // The presentation's duration in seconds; 0 when the file does not say.
  double DurationSeconds() const;

  // Opens the decoder of the first stream of that kind; every other stream is skipped from then on.
  // False when there is none or it cannot be decoded. A decoder on one thread reports every picture
  // it had to patch up; one on several may lose those reports, and serves pictures, not verdicts.
  enum class Threads { all, one };
  bool Select(AVMediaType type, Threads threads = Threads::all);
  const AVCodecContext* decoder() const { return decoder_.get(); }

  // The next decoded frame of the selected stream; `end` once the stream is drained.
  ReadResult Read(AVFrame* frame);
  // The next packet of the selected stream, not decoded (`frame` stands for a packet); the checks
  // of the file's end are made as Read makes them.
  ReadResult ReadPacket(AVPacket* packet);
  // The reads end before the first packet shown after `seconds` (file timeline, a time of the
  // file's own); infinite for none.
  void StopAfter(double seconds);
  // Only damage to pictures shown from `from` to before `to` (file timeline) is recorded from now
  // on; a file unreadable from some point always is.
  void JudgeOnly(double from, double to);
  // A decoded frame's time in seconds on the file's timeline.
  double FrameSeconds(const AVFrame& frame) const;
  // Where the selected stream starts on the file's timeline, in seconds; 0 when the file does not say.
  double StartSeconds() const;

  // Moves to the key frame at or before `seconds`; the next reads start there. False when refused.
  bool Seek(double seconds);

  // What the reads so far could not decode, on the file's timeline: frames that came out damaged
  // or not at all, and where the file stopped being readable before its end.
  const std::vector<DamagedPassage>& damage() const { return damage_.passages(); }

 private:
  struct PacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
  };

  // Packets sent since the last seek whose frame has not come out yet: time -> duration, in the
  // stream's units. Frames come out in time order, so one earlier than a frame out is lost.
  void Sent(const AVPacket& packet);
  void Received(const AVFrame& frame);
  void LoseAllBefore(int64_t time);
  // The next packet of the selected stream into packet_.
  ReadResult NextPacket();
  void MarkJudged(int64_t from, int64_t to);
  double Seconds(int64_t time) const;
  // The demuxer found the end while more than the file's index lies after where it stopped.
  bool StoppedShort();
  // The stream's packets ended well before the length its file gives it.
  bool EndsBeforeItsLength() const;

  FormatPtr format_;
  CodecContextPtr decoder_;
  std::unique_ptr<AVPacket, PacketDeleter> packet_;
  int stream_ = -1;
  bool draining_ = false;
  std::map<int64_t, int64_t> pending_;
  int64_t readThrough_ = 0;  // the end of the selected stream's packets read so far
  bool tainted_ = false;     // a picture since the last key frame was damaged or lost
  int64_t stopAfter_ = std::numeric_limits<int64_t>::max();
  int64_t judgedFrom_ = std::numeric_limits<int64_t>::min();
  int64_t judgedTo_ = std::numeric_limits<int64_t>::max();
  DamageRecord damage_;
};

// None when the file cannot be opened or its streams cannot be read.
std::unique_ptr<SourceReader> OpenSourceReader(const std::string& path);
bool SeekReader(SourceReader& reader, double seconds);

}  // namespace orvane

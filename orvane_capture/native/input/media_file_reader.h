#pragma once

#include <memory>
#include <optional>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

#include <orvane_capture/native/foundation/media_types.h>

namespace orvane {

// The file opened and its streams probed; none when it cannot be read, the libav error in `*error`.
FormatContextPtr OpenMediaFile(const std::string& path, int* error = nullptr);

// A media file read through libavformat, one of its streams decoded frame after frame.
class MediaFileReader {
 public:
  // None when the file cannot be opened or its streams cannot be read; the libav error in `*error`.
  static std::unique_ptr<MediaFileReader> Open(const std::string& path, int* error = nullptr);

  explicit MediaFileReader(FormatContextPtr format);

  // The index of the first stream of that kind that a decoder can read, or -1. A cover picture
  // is not a video stream.
  int FirstStream(AVMediaType type) const;
  const AVStream& Stream(int index) const { return *format_->streams[index]; }
  // The presentation's duration in seconds; 0 when the file does not say.
  double DurationSeconds() const;
  // See ReadableLengthSeconds: none when the file holds every sample its index lists.
  std::optional<double> ReadableSeconds(int stream) const;

  // Opens the stream's decoder; the other streams are no longer read.
  bool Decode(int stream);
  const AVCodecContext& Decoder() const { return *decoder_; }
  // The stream's next decoded frame; false at its end or on a read error.
  bool NextFrame(AVFrame* frame);

 private:
  FormatContextPtr format_;
  CodecContextPtr decoder_;
  PacketPtr packet_;
  int stream_ = -1;
  bool draining_ = false;
};

}  // namespace orvane

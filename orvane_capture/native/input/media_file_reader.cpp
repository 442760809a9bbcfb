/*
 * Opens media files through libavformat and decodes one chosen stream on demand. A reader is made
 * only from a file whose streams were probed; Decode then picks the stream and NextFrame pulls its
 * frames, feeding packets to the decoder whenever that runs dry. Reading moves the file position
 * forward and nothing here seeks back, so the frames can be gone through once per reader.
 */
#include "media_file_reader.h"

#include <media/readable_length.h>

namespace orvane {

FormatContextPtr OpenMediaFile(const std::string& path, int* error) {
  AVFormatContext* opened = nullptr;
  int status = avformat_open_input(&opened, path.c_str(), nullptr, nullptr);
  // Owned from here on, so each return below closes the file. A failed open leaves the pointer
  // null, which makes this an empty owner.
  FormatContextPtr format(opened);
  if (status >= 0) status = avformat_find_stream_info(format.get(), nullptr);
  if (status < 0) {
    if (error != nullptr) *error = status;
    return nullptr;
  }
  return format;
}

std::unique_ptr<MediaFileReader> MediaFileReader::Open(const std::string& path, int* error) {
  FormatContextPtr format = OpenMediaFile(path, error);
  if (!format) return nullptr;
  return std::make_unique<MediaFileReader>(std::move(format));
}

MediaFileReader::MediaFileReader(FormatContextPtr format) : format_(std::move(format)) {}

int MediaFileReader::FirstStream(AVMediaType type) const {
  for (unsigned index = 0; index < format_->nb_streams; ++index) {
    const AVStream& stream = *format_->streams[index];
    if (stream.codecpar->codec_type != type) continue;
    if ((stream.disposition & AV_DISPOSITION_ATTACHED_PIC) != 0) continue;
    if (avcodec_find_decoder(stream.codecpar->codec_id) == nullptr) continue;
    return static_cast<int>(index);
  }
  return -1;
}

double MediaFileReader::DurationSeconds() const {
  if (format_->duration == AV_NOPTS_VALUE || format_->duration <= 0) return 0;
  // libavformat counts this duration in microseconds: 2500000 gives 2.5 s.
  return static_cast<double>(format_->duration) / AV_TIME_BASE;
}

std::optional<double> MediaFileReader::ReadableSeconds(int stream) const {
  return ReadableLengthSeconds(*format_, stream);
}

bool MediaFileReader::Decode(int stream) {
  if (stream < 0 || stream >= static_cast<int>(format_->nb_streams)) return false;
  const AVCodecParameters& parameters = *format_->streams[stream]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(parameters.codec_id);
  if (codec == nullptr) return false;
  CodecContextPtr decoder(avcodec_alloc_context3(codec));
  PacketPtr packet(av_packet_alloc());
  if (!decoder || !packet || avcodec_parameters_to_context(decoder.get(), &parameters) < 0) return false;
  // Has to be set before the decoder is opened: it tells the decoder the unit of the packets'
  // timestamps.
  decoder->pkt_timebase = format_->streams[stream]->time_base;
  if (avcodec_open2(decoder.get(), codec, nullptr) < 0) return false;
  for (unsigned index = 0; index < format_->nb_streams; ++index) {
    format_->streams[index]->discard = static_cast<int>(index) == stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  }
  // The members change only once everything has succeeded, so a failed call leaves an earlier
  // decoder in place.
  decoder_ = std::move(decoder);
  packet_ = std::move(packet);
  stream_ = stream;
  draining_ = false;
  return true;
}

bool MediaFileReader::NextFrame(AVFrame* frame) {
  if (!decoder_) return false;
  for (;;) {
    const int received = avcodec_receive_frame(decoder_.get(), frame);
    if (received >= 0) return true;
    // EAGAIN means the decoder wants more input. After the empty packet there is none to give, so
    // whatever is not a frame then ends the stream.
    if (received != AVERROR(EAGAIN) || draining_) return false;
    const int read = av_read_frame(format_.get(), packet_.get());
    if (read < 0) {
      // The end of the file: what the decoder still holds comes out after an empty packet.
      draining_ = true;
      avcodec_send_packet(decoder_.get(), nullptr);
      continue;
    }
    if (packet_->stream_index == stream_) {
      // A damaged packet is skipped, as a player would.
      avcodec_send_packet(decoder_.get(), packet_.get());
    }
    // Each read hands over a reference to the packet's data, to be dropped for packets of other
    // streams too.
    av_packet_unref(packet_.get());
  }
}

}  // namespace orvane

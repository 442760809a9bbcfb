/*
 * Copies the packets of a take into a new MP4 file without decoding them. RemuxTake first builds
 * an output stream for each one it keeps, then writes the header, the packets with their times
 * converted, and the trailer, in the order the muxer demands. The output context is owned by a
 * deleter, so an early return releases it and closes its file, but leaves on disk what was
 * written.
 */
#include "take_remux.h"

#include <memory>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include <orvane_capture/native/input/media_file_reader.h>
#include <orvane_capture/native/foundation/media_types.h>

namespace orvane {
namespace {

struct OutputDeleter {
  void operator()(AVFormatContext* format) const {
    // Freeing the context does not close its file, so that comes first. After a successful copy
    // avio_closep has already set pb to null, and nothing is closed twice.
    if (format->pb != nullptr && !(format->oformat->flags & AVFMT_NOFILE)) avio_closep(&format->pb);
    avformat_free_context(format);
  }
};
using OutputPtr = std::unique_ptr<AVFormatContext, OutputDeleter>;

}  // namespace

bool RemuxTake(const std::string& takePath, const std::string& outputPath, const std::function<bool()>& cancelled) {
  const FormatContextPtr input = OpenMediaFile(takePath);
  if (!input) return false;
  AVFormatContext* made = nullptr;
  if (avformat_alloc_output_context2(&made, nullptr, "mp4", outputPath.c_str()) < 0 || made == nullptr) return false;
  const OutputPtr output(made);

  // Each picture and sound stream of the take maps to one of the output; any other is left out.
  std::vector<int> mapped(input->nb_streams, -1);
  int timescale = 0;
  for (unsigned i = 0; i < input->nb_streams; ++i) {
    AVStream* stream = input->streams[i];
    const AVMediaType type = stream->codecpar->codec_type;
    // Cover art is also a video stream, told apart only by its disposition.
    if ((type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO) || (stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
      stream->discard = AVDISCARD_ALL;
      continue;
    }
    AVStream* copy = avformat_new_stream(output.get(), nullptr);
    if (copy == nullptr || avcodec_parameters_copy(copy->codecpar, stream->codecpar) < 0) return false;
    // The tag belongs to the source's container; zero lets the MP4 muxer choose one that it
    // accepts.
    copy->codecpar->codec_tag = 0;
    copy->time_base = stream->time_base;
    copy->avg_frame_rate = stream->avg_frame_rate;
    mapped[i] = copy->index;
    if (type == AVMEDIA_TYPE_VIDEO && timescale == 0) timescale = stream->time_base.den;
  }
  if (output->nb_streams == 0 || avio_open(&output->pb, outputPath.c_str(), AVIO_FLAG_WRITE) < 0) return false;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "movflags", "+faststart", 0);
  // The index counts time as the pictures do, so that its edit list places them to the tick.
  if (timescale > 0) av_dict_set_int(&options, "movie_timescale", timescale, 0);
  const int header = avformat_write_header(output.get(), &options);
  av_dict_free(&options);
  if (header < 0) return false;

  const PacketPtr packet(av_packet_alloc());
  if (!packet) return false;
  bool written = true;
  for (;;) {
    if (cancelled()) return false;
    const int read = av_read_frame(input.get(), packet.get());
    if (read == AVERROR_EOF) break;
    if (read < 0) return false;
    const int target = mapped[packet->stream_index];
    if (target >= 0) {
      // Writing the header may have changed the output's time base, so it is read from the stream
      // here. A time of 3000 at 1/90000 becomes 1000 at 1/30000.
      av_packet_rescale_ts(packet.get(), input->streams[packet->stream_index]->time_base,
                           output->streams[target]->time_base);
      packet->stream_index = target;
      packet->pos = -1;
      // The muxer takes over the packet's data and leaves it blank, so the unref below matters for
      // packets of streams left out.
      written = av_interleaved_write_frame(output.get(), packet.get()) >= 0;
    }
    av_packet_unref(packet.get());
    if (!written) return false;
  }
  if (av_write_trailer(output.get()) < 0) return false;
  // A short write (a full disk) is only remembered by the I/O context.
  avio_flush(output->pb);
  // The error has to be read before closing, which frees the I/O context.
  return output->pb->error >= 0 && avio_closep(&output->pb) >= 0;
}

}  // namespace orvane

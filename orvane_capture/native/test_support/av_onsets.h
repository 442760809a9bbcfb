#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace orvane {

// How long a decoded picture plays: its sample's own duration when the reader tells it, else a
// frame of the nominal rate, which the frames a recorder lost (the picture before lasting longer)
// do not lower as they do the average.
inline double PictureSeconds(const AVFrame& frame, const AVStream& stream) {
  if (frame.pkt_duration > 0) return static_cast<double>(frame.pkt_duration) * av_q2d(stream.time_base);
  const AVRational rate = stream.r_frame_rate.num > 0 ? stream.r_frame_rate : stream.avg_frame_rate;
  return rate.num > 0 && rate.den > 0 ? 1 / av_q2d(rate) : 0;
}

// When a player shows each picture that turns white and plays each sound that starts after a
// silence of at least `quiet` seconds, in seconds; and where the pictures and the sound end.
struct AllOnsets {
  std::vector<double> pictures;
  std::vector<double> sounds;
  double firstPicture = -1;
  double pictureEnd = 0;
  double soundEnd = 0;
};

inline AllOnsets FindAllOnsets(const std::string& path, double quiet = 0.05) {
  AllOnsets onsets;
  bool light = false;
  double last_loud = -1e9;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return onsets;
  avformat_find_stream_info(format, nullptr);
  std::vector<AVCodecContext*> decoders(format->nb_streams, nullptr);
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVCodec* codec = avcodec_find_decoder(format->streams[i]->codecpar->codec_id);
    decoders[i] = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoders[i], format->streams[i]->codecpar);
    decoders[i]->pkt_timebase = format->streams[i]->time_base;
    avcodec_open2(decoders[i], codec, nullptr);
  }
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  auto drain = [&](unsigned index) {
    const AVStream* stream = format->streams[index];
    while (avcodec_receive_frame(decoders[index], frame) >= 0) {
      const double start = frame->best_effort_timestamp * av_q2d(stream->time_base);
      if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
        if (onsets.firstPicture < 0) onsets.firstPicture = start;
        const bool white = frame->data[0][0] > 128;
        if (white && !light) onsets.pictures.push_back(start);
        light = white;
        onsets.pictureEnd = std::max(onsets.pictureEnd, start + PictureSeconds(*frame, *stream));
      }
      if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
        const auto* left = reinterpret_cast<const float*>(frame->data[0]);
        for (int s = 0; s < frame->nb_samples; ++s) {
          if (std::fabs(left[s]) <= 0.2f) continue;
          const double at = start + static_cast<double>(s) / frame->sample_rate;
          if (at - last_loud > quiet) onsets.sounds.push_back(at);
          last_loud = at;
        }
        onsets.soundEnd = std::max(onsets.soundEnd, start + static_cast<double>(frame->nb_samples) / frame->sample_rate);
      }
    }
  };
  while (av_read_frame(format, packet) >= 0) {
    avcodec_send_packet(decoders[packet->stream_index], packet);
    drain(packet->stream_index);
    av_packet_unref(packet);
  }
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    avcodec_send_packet(decoders[i], nullptr);
    drain(i);
    avcodec_free_context(&decoders[i]);
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avformat_close_input(&format);
  return onsets;
}

// When a player shows the first white picture and plays the first loud sample, in seconds.
struct Onsets {
  double picture = -1;
  double sound = -1;
};

inline Onsets FindOnsets(const std::string& path) {
  const AllOnsets all = FindAllOnsets(path);
  return Onsets{all.pictures.empty() ? -1 : all.pictures.front(), all.sounds.empty() ? -1 : all.sounds.front()};
}

}  // namespace orvane

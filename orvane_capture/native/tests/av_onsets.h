/*
 * Decodes a whole media file to find when its picture first turns bright and when its sound first
 * turns loud. FindOnsets opens one decoder per stream, feeds it that stream's packets, and has the
 * drain step examine the decoded frames and keep the first match of each sort in one shared
 * Onsets. Both times come from frame timestamps scaled to seconds, so they can be compared with
 * each other.
 */
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cmath>
#include <string>
#include <vector>

namespace orvane {

// When a player shows the first white picture and plays the first loud sample, in seconds.
struct Onsets {
  // Stays -1 when no frame matched or the file could not be opened.
  double picture = -1;
  double sound = -1;
};

inline Onsets FindOnsets(const std::string& path) {
  Onsets onsets;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return onsets;
  avformat_find_stream_info(format, nullptr);
  std::vector<AVCodecContext*> decoders(format->nb_streams, nullptr);
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVCodec* codec = avcodec_find_decoder(format->streams[i]->codecpar->codec_id);
    decoders[i] = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoders[i], format->streams[i]->codecpar);
    // Lets the decoder correct timestamps when it drops priming samples at the start of a sound
    // stream.
    decoders[i]->pkt_timebase = format->streams[i]->time_base;
    avcodec_open2(decoders[i], codec, nullptr);
  }
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  auto drain = [&](unsigned index) {
    const AVStream* stream = format->streams[index];
    while (avcodec_receive_frame(decoders[index], frame) >= 0) {
      const double start = frame->best_effort_timestamp * av_q2d(stream->time_base);
      // Looks at one byte only, the first of the first plane: in planar YUV, the luma of the top
      // left pixel.
      if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && onsets.picture < 0 && frame->data[0][0] > 128) {
        onsets.picture = start;
      }
      if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && onsets.sound < 0) {
        const auto* left = reinterpret_cast<const float*>(frame->data[0]);
        for (int s = 0; s < frame->nb_samples; ++s) {
          if (std::fabs(left[s]) > 0.2f) {
            // Sample 480 at 48000 Hz, in a frame that starts at 1.0, gives 1.01.
            onsets.sound = start + static_cast<double>(s) / frame->sample_rate;
            break;
          }
        }
      }
    }
  };
  while (av_read_frame(format, packet) >= 0) {
    avcodec_send_packet(decoders[packet->stream_index], packet);
    drain(packet->stream_index);
    av_packet_unref(packet);
  }
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    // A null packet makes the decoder hand out the frames it still holds back, so the last drain
    // must come before the context is freed.
    avcodec_send_packet(decoders[i], nullptr);
    drain(i);
    avcodec_free_context(&decoders[i]);
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avformat_close_input(&format);
  return onsets;
}

}  // namespace orvane

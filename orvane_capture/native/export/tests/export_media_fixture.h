#pragma once

// Takes made at test time (the ffmpeg command line, or the take writer) and what a reader finds in
// an exported file.

#include <gtest/gtest.h>

#include <unistd.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <orvane_capture/native/export/export_job.h>
#include <orvane_capture/native/capture/gpu_device.h>
#include <orvane_capture/native/recording/take_writer.h>
#include <orvane_capture/native/capture/video_converter.h>

namespace orvane::export_test {

struct StreamFacts {
  bool present = false;
  int width = 0;
  int height = 0;
  int profile = 0;
  int channels = 0;
  int sampleRate = 0;
  int64_t packets = 0;
  double end = 0;                  // where the stream ends, seconds
  std::vector<double> times;       // presentation times, in order
};

struct FileFacts {
  bool opened = false;
  StreamFacts video;
  StreamFacts audio;
};

inline FileFacts Probe(const std::string& path) {
  FileFacts facts;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return facts;
  if (avformat_find_stream_info(format, nullptr) < 0) {
    avformat_close_input(&format);
    return facts;
  }
  facts.opened = true;
  AVPacket* packet = av_packet_alloc();
  while (av_read_frame(format, packet) >= 0) {
    const AVStream* stream = format->streams[packet->stream_index];
    const AVCodecParameters* codec = stream->codecpar;
    StreamFacts* target = codec->codec_type == AVMEDIA_TYPE_VIDEO   ? &facts.video
                          : codec->codec_type == AVMEDIA_TYPE_AUDIO ? &facts.audio
                                                                    : nullptr;
    if (target != nullptr) {
      target->present = true;
      target->width = codec->width;
      target->height = codec->height;
      target->profile = codec->profile;
      target->channels = codec->ch_layout.nb_channels;
      target->sampleRate = codec->sample_rate;
      ++target->packets;
      const double time = packet->pts * av_q2d(stream->time_base);
      target->times.push_back(time);
      target->end = std::max(target->end, time + packet->duration * av_q2d(stream->time_base));
    }
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  // The container's own length of each stream, when it tells one.
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVStream* stream = format->streams[i];
    StreamFacts* target = stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO   ? &facts.video
                          : stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO ? &facts.audio
                                                                               : nullptr;
    if (target != nullptr && stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
      const int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
      target->end = static_cast<double>(start + stream->duration) * av_q2d(stream->time_base);
    }
  }
  avformat_close_input(&format);
  std::sort(facts.video.times.begin(), facts.video.times.end());
  return facts;
}

// The decoded picture shown at `seconds` of the file's first video stream, as BGRA of its own size.
inline FramePtr PictureAt(const std::string& path, double seconds) {
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return nullptr;
  avformat_find_stream_info(format, nullptr);
  const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (index < 0) {
    avformat_close_input(&format);
    return nullptr;
  }
  const AVStream* stream = format->streams[index];
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  CodecContextPtr decoder(avcodec_alloc_context3(codec));
  avcodec_parameters_to_context(decoder.get(), stream->codecpar);
  avcodec_open2(decoder.get(), codec, nullptr);
  FramePtr frame(av_frame_alloc());
  FramePtr best;
  double bestDistance = 1e9;
  AVPacket* packet = av_packet_alloc();
  const auto take = [&] {
    while (avcodec_receive_frame(decoder.get(), frame.get()) >= 0) {
      const double distance = std::abs(frame->best_effort_timestamp * av_q2d(stream->time_base) - seconds);
      if (distance < bestDistance) {
        bestDistance = distance;
        best.reset(av_frame_clone(frame.get()));
      }
      av_frame_unref(frame.get());
    }
  };
  while (av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == index) avcodec_send_packet(decoder.get(), packet);
    av_packet_unref(packet);
    take();
  }
  avcodec_send_packet(decoder.get(), nullptr);
  take();
  av_packet_free(&packet);
  avformat_close_input(&format);
  if (!best) return nullptr;
  GpuDevice device;
  device.Create();
  VideoConverter converter;
  FramePtr picture = CreateBgraFrame(best->width, best->height);
  if (!converter.Init(device, best->width, best->height, best->width, best->height) ||
      !converter.Convert(*best, *picture)) {
    return nullptr;
  }
  return picture;
}

struct Bgr {
  int b = 0;
  int g = 0;
  int r = 0;
};

inline Bgr PixelOf(const AVFrame& picture, int x, int y) {
  const uint8_t* p = picture.data[0] + y * picture.linesize[0] + x * 4;
  return Bgr{p[0], p[1], p[2]};
}

inline std::string ReadAll(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// The types of the file's top-level boxes, in file order.
inline std::vector<std::string> TopLevelBoxes(const std::string& path) {
  std::vector<std::string> types;
  std::ifstream file(path, std::ios::binary);
  const auto size = static_cast<uint64_t>(std::filesystem::file_size(path));
  for (uint64_t at = 0; at + 8 <= size;) {
    unsigned char header[16];
    file.seekg(static_cast<std::streamoff>(at));
    if (!file.read(reinterpret_cast<char*>(header), 8)) break;
    uint64_t box = (uint64_t{header[0]} << 24) | (uint64_t{header[1]} << 16) | (uint64_t{header[2]} << 8) | header[3];
    if (box == 1 && file.read(reinterpret_cast<char*>(header + 8), 8)) {
      box = 0;
      for (int i = 8; i < 16; ++i) box = (box << 8) | header[i];
    }
    types.emplace_back(reinterpret_cast<char*>(header + 4), 4);
    if (box < 8) break;
    at += box;
  }
  return types;
}

// What a command prints on its standard output.
inline std::string OutputOf(const std::string& command) {
  std::string text;
  const std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) return text;
  std::array<char, 4096> chunk;
  while (const size_t got = std::fread(chunk.data(), 1, chunk.size(), pipe.get())) text.append(chunk.data(), got);
  return text;
}

// The file's length as ffprobe reads it, in seconds; -1 when it reads none.
inline double FfprobeSeconds(const std::string& path) {
  const std::string text =
      OutputOf("ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 '" + path + "'");
  return text.empty() ? -1 : std::atof(text.c_str());
}

// The file's length as GStreamer's discoverer reads it ("Duration: 0:00:03.000000000"); -1 when none.
inline double DiscovererSeconds(const std::string& path) {
  const std::string text = OutputOf("gst-discoverer-1.0 '" + path + "' 2>/dev/null");
  const size_t at = text.find("Duration: ");
  int hours = 0;
  int minutes = 0;
  double seconds = 0;
  if (at == std::string::npos || std::sscanf(text.c_str() + at, "Duration: %d:%d:%lf", &hours, &minutes, &seconds) != 3) {
    return -1;
  }
  return hours * 3600.0 + minutes * 60.0 + seconds;
}

// Where the first video packet at or after `seconds` lies in the file, and its time.
struct PacketPlace {
  int64_t position = -1;
  int size = 0;
  double seconds = 0;
};
inline PacketPlace VideoPacketAt(const std::string& path, double seconds) {
  PacketPlace place;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return place;
  avformat_find_stream_info(format, nullptr);
  const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  AVPacket* packet = av_packet_alloc();
  while (index >= 0 && place.position < 0 && av_read_frame(format, packet) >= 0) {
    const double time = packet->pts * av_q2d(format->streams[index]->time_base);
    if (packet->stream_index == index && time >= seconds) place = PacketPlace{packet->pos, packet->size, time};
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  avformat_close_input(&format);
  return place;
}

// Where the first B-frame at or after `seconds` lies in the file, as ffprobe reads its pictures.
inline PacketPlace BFramePacketAt(const std::string& path, double seconds) {
  const std::string pictures = OutputOf("ffprobe -v error -select_streams v:0 -show_entries "
                                        "frame=pts_time,pict_type,pkt_pos,pkt_size -of csv=p=0 '" + path + "'");
  std::istringstream lines(pictures);
  for (std::string line; std::getline(lines, line);) {
    double time = 0;
    long long position = 0;
    int size = 0;
    char type = 0;
    if (std::sscanf(line.c_str(), "%lf,%lld,%d,%c", &time, &position, &size, &type) == 4 && type == 'B' &&
        time >= seconds) {
      return PacketPlace{position, size, time};
    }
  }
  return {};
}

// Writes `count` bytes of noise over the file at `offset`, as a failing disk or a bad copy does.
inline void Damage(const std::string& path, int64_t offset, int count) {
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  std::mt19937 noise(7);
  std::string bytes(static_cast<size_t>(count), '\0');
  for (char& byte : bytes) byte = static_cast<char>(noise());
  file.seekp(offset);
  file.write(bytes.data(), count);
}

class ExportMediaTest : public ::testing::Test {
 protected:
  ExportMediaTest() {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '-');  // a case of a table is "Name/Row"
    folder_ = std::filesystem::temp_directory_path() / ("orvane-export-" + std::to_string(::getpid()) + "-" + name);
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  ~ExportMediaTest() override { std::filesystem::remove_all(folder_); }

  std::string In(const std::string& name) const { return (folder_ / name).string(); }

  // A take from the command line: a test pattern (or a flat grey) with, when asked, a 440 Hz tone.
  // `encoding` are the x264 words: the fastest preset has no B-frames.
  std::string MakeTake(const std::string& name, const std::string& size, const std::string& rate, double seconds,
                       bool sound, const std::string& source = "testsrc2",
                       const std::string& encoding = "-preset ultrafast") const {
    const std::string path = In(name);
    std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i " + source +
                          (source.find('=') == std::string::npos ? "=" : ":") + "s=" + size + ":r=" + rate +
                          ":d=" + std::to_string(seconds);
    if (sound) command += " -f lavfi -i sine=f=440:r=48000:d=" + std::to_string(seconds);
    command += " -c:v libx264 " + encoding + " -g 60 -pix_fmt yuv420p";
    if (sound) command += " -c:a aac -b:a 128k";
    command += " '" + path + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return path;
  }

  // A take from the project's own writer: `seconds` of fps pictures, each a different grey, and a tone;
  // with `loseEvery`, every loseEvery-th frame is lost as a take that falls behind loses it; the
  // frames from lostFrom up to lostTo (excluded) are lost too, the sound going on.
  // With `checksums`, its sidecar holds the checksums the writer made of its video packets.
  std::string MakeWriterTake(const std::string& name, int width, int height, int fps, double seconds,
                             int loseEvery = 0, int lostFrom = 0, int lostTo = 0, bool checksums = false) const {
    const std::string path = In(name);
    TakeWriter writer;
    std::string message;
    EXPECT_TRUE(writer.Create(path, width, height, fps, CapturedSoundFormat{2, 48000}, message)) << message;
    EXPECT_TRUE(writer.Begin());
    FramePtr picture = CreateNv12Frame(width, height);
    const int frames = static_cast<int>(std::lround(seconds * fps));
    std::vector<float> tone(static_cast<size_t>(48000 / fps) * 2);
    for (int index = 0; index < frames; ++index) {
      av_frame_make_writable(picture.get());
      for (int y = 0; y < height; ++y) std::memset(picture->data[0] + y * picture->linesize[0], 16 + index % 200, width);
      for (int y = 0; y < height / 2; ++y) std::memset(picture->data[1] + y * picture->linesize[1], 128, width);
      const bool lost = (loseEvery != 0 && index % loseEvery == loseEvery - 1) || (index >= lostFrom && index < lostTo);
      if (!lost) {
        EXPECT_TRUE(writer.WriteVideoFrame(*picture, index));
      }
      for (size_t i = 0; i < tone.size() / 2; ++i) {
        tone[2 * i] = tone[2 * i + 1] = 0.2f * std::sin(0.0576f * static_cast<float>(index * tone.size() / 2 + i));
      }
      writer.WriteAudioSamples(tone.data(), static_cast<int>(tone.size() / 2), static_cast<double>(index) / fps);
    }
    EXPECT_TRUE(writer.Finish(seconds));
    if (checksums) {
      TakeMetadata metadata;
      metadata.durationSeconds = seconds;
      metadata.videoChecksums = writer.videoChecksums();
      EXPECT_TRUE(WriteTakeMetadata(metadata, path + ".orvane.json"));
    }
    return path;
  }

  struct Outcome {
    bool ok = false;
    ExportedFile file;
    std::string code;
    std::string message;
    std::vector<double> progress;
  };

  Outcome Export(const std::string& take, ExportSettings settings, const std::string& sidecar = {}) {
    ExportJob job(take, sidecar.empty() ? take + ".orvane.json" : sidecar, std::move(settings));
    Outcome outcome;
    job.SetProgress([&](double fraction) { outcome.progress.push_back(fraction); });
    outcome.ok = job.Run(outcome.file, outcome.code, outcome.message);
    return outcome;
  }

  std::filesystem::path folder_;
};

}  // namespace orvane::export_test

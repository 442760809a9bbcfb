#include "take_rewrite.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include <orvane_capture/native/foundation/diagnostics_log.h>
#include <orvane_capture/native/foundation/media_types.h>
#include <orvane_capture/native/capture/mp4_box_header.h>
#include <orvane_capture/native/foundation/paths.h>
#include <orvane_capture/native/foundation/unique_fd.h>
#include "take_file.h"

namespace orvane {
namespace {

// The index of a plain take holds a few words per packet: sizes, times, offsets. The space kept for
// it at the head of the copy is made generous, since a copy whose index does not fit is given up.
constexpr int64_t kIndexBaseBytes = 64 * 1024;
constexpr int64_t kIndexBytesPerPacket = 48;
// What the copy must leave free on the disk, as a take running there would.
constexpr uint64_t kRoomLeftBytes = 209'715'200;
// A picture of a take cut short is kept while it ends within this of its whole sound's end.
constexpr double kHalfSoundFrame = 512.0 / 48000;
// Sound and pictures count time in units of their own: an end within this of another is the same.
constexpr double kRoundingSlack = 0.0005;

// One packet's length in its stream's time base: its frame of samples.
int64_t SoundFrameLength(const AVFormatContext& input, int index) {
  const AVStream& stream = *input.streams[index];
  const int samples = stream.codecpar->frame_size > 0 ? stream.codecpar->frame_size : 1024;
  const int rate = stream.codecpar->sample_rate > 0 ? stream.codecpar->sample_rate : 48000;
  return av_rescale_q(samples, AVRational{1, rate}, stream.time_base);
}

std::function<void(RewriteStep)>& Observer() {
  static std::function<void(RewriteStep)> observer;
  return observer;
}

void Tell(RewriteStep step) {
  if (Observer()) Observer()(step);
}

struct Box {
  uint64_t at = 0;
  uint64_t size = 0;  // up to the end of the file for a box cut short
  uint64_t header = 0;
  char type[4] = {};
  bool Is(const char* name) const { return std::memcmp(type, name, 4) == 0; }
};

// The box at `at`, among boxes that end at `end`; false when there is none.
bool ReadBox(int fd, uint64_t at, uint64_t end, Box& box) {
  unsigned char head[16];
  if (at + 8 > end || ::pread(fd, head, sizeof head, static_cast<off_t>(at)) < 8) return false;
  if (HasLargeSize(head) && at + 16 > end) return false;
  const Mp4BoxHeader header = DecodeMp4BoxHeader(head, end - at);
  box.at = at;
  box.size = header.size;
  box.header = header.length;
  std::memcpy(box.type, head + 4, 4);
  if (box.size < box.header) return false;
  box.size = std::min(box.size, end - at);
  return true;
}

bool HasChild(int fd, const Box& parent, const char* name) {
  const uint64_t end = parent.at + parent.size;
  Box child;
  for (uint64_t at = parent.at + parent.header; ReadBox(fd, at, end, child); at += child.size) {
    if (child.Is(name)) return true;
  }
  return false;
}

struct OutputDeleter {
  void operator()(AVFormatContext* context) const { avformat_free_context(context); }
};
using OutputPtr = std::unique_ptr<AVFormatContext, OutputDeleter>;

// `every_sample`: the index as the file holds it, before an edit list leaves out what it does not show.
FormatContextPtr OpenLocalMp4(const std::string& path, bool every_sample = false) {
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  if (every_sample) av_dict_set(&options, "ignore_editlist", "1", 0);
  AVFormatContext* opened = nullptr;
  const int code = avformat_open_input(&opened, path.c_str(), av_find_input_format("mp4"), &options);
  av_dict_free(&options);
  return code < 0 ? nullptr : FormatContextPtr(opened);
}

std::vector<int64_t> IndexedPackets(const AVFormatContext& format) {
  std::vector<int64_t> counts;
  for (unsigned i = 0; i < format.nb_streams; ++i) {
    counts.push_back(avformat_index_get_entries_count(format.streams[i]));
  }
  return counts;
}

// Where the sound of a file cut short ends: the end of its last packet whose bytes are all in the
// file. A crash cuts a fragment's data, which holds the picture's samples before the sound's, so
// the picture may run on beyond it. None when the file has no sound.
std::optional<double> WholeSoundEnd(AVFormatContext& input, int64_t file_size) {
  const int sound = av_find_best_stream(&input, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (sound < 0) return std::nullopt;
  AVStream* stream = input.streams[sound];
  const int frame_size = stream->codecpar->frame_size > 0 ? stream->codecpar->frame_size : 1024;
  const int rate = stream->codecpar->sample_rate;
  std::optional<double> end;
  const int count = avformat_index_get_entries_count(stream);
  for (int i = 0; i < count && rate > 0; ++i) {
    const AVIndexEntry* entry = avformat_index_get_entry(stream, i);
    if (entry == nullptr || entry->pos + entry->size > file_size) continue;
    const double at = static_cast<double>(entry->timestamp) * av_q2d(stream->time_base) +
                      static_cast<double>(frame_size) / rate;
    end = std::max(end.value_or(0.0), at);
  }
  return end;
}

TakeRewrite Failed(const std::string& path, const char* why) {
  DiagnosticsLog(std::string("take: the file stays in fragments (") + why + ") — " + path);
  return TakeRewrite::kFailed;
}

// The packets of each stream a copy wrote, and those it left out.
struct CopiedPackets {
  std::vector<int64_t> copied;
  std::vector<int64_t> leftOut;
};

// Copies every whole packet of `input` into `file` as a plain MP4 with `index_bytes` kept for its
// index at its head, or none when the copy failed. Sound beyond the last whole picture is left
// out: a crash cuts the tracks unevenly, and a full disk refuses the last pictures of a take
// whose sound the encoder had ahead of them. Each sound packet waits until the pictures have reached
// its end.
// The track's samples follow one another in decoding order; where frames were left out, a picture
// is shown later after its decoding than the first one is, and a muxer that ended each picture at
// its next decoding time would declare a track longer than its pictures. Each picture is told to
// last a frame at most, the shortest time between two pictures, and the last one decoded up to
// the end of the last one shown: the track lasts from its first picture to the end of its last.
// `sound_end`: where the whole sound of a take cut short ends; its pictures stop there too.
std::optional<CopiedPackets> CopyPackets(AVFormatContext& input, TakeFile& file, int64_t index_bytes,
                                         std::optional<double> sound_end, const std::atomic<bool>* give_up) {
  AVFormatContext* made = nullptr;
  if (avformat_alloc_output_context2(&made, nullptr, "mp4", nullptr) < 0 || made == nullptr) return std::nullopt;
  OutputPtr output(made);
  output->pb = file.io();
  output->flags |= AVFMT_FLAG_CUSTOM_IO;
  // The times stay exactly as the take's writer placed them.
  output->avoid_negative_ts = AVFMT_AVOID_NEG_TS_DISABLED;
  for (unsigned i = 0; i < input.nb_streams; ++i) {
    AVStream* stream = avformat_new_stream(output.get(), nullptr);
    if (stream == nullptr || avcodec_parameters_copy(stream->codecpar, input.streams[i]->codecpar) < 0) {
      return std::nullopt;
    }
    stream->codecpar->codec_tag = 0;
    // Read from the index alone, an AAC track does not say its frame size, which is the take's.
    if (stream->codecpar->codec_id == AV_CODEC_ID_AAC && stream->codecpar->frame_size == 0) {
      stream->codecpar->frame_size = 1024;
    }
    stream->time_base = input.streams[i]->time_base;
    stream->avg_frame_rate = input.streams[i]->avg_frame_rate;
    stream->disposition = input.streams[i]->disposition;
  }
  AVDictionary* options = nullptr;
  av_dict_set_int(&options, "moov_size", index_bytes, 0);
  const int header = avformat_write_header(output.get(), &options);
  av_dict_free(&options);
  if (header < 0) return std::nullopt;

  std::vector<int64_t> copied(input.nb_streams, 0);
  std::vector<int64_t> left_out(input.nb_streams, 0);
  const auto write = [&](AVPacket* packet) {
    const int index = packet->stream_index;
    av_packet_rescale_ts(packet, input.streams[index]->time_base, output->streams[index]->time_base);
    packet->pos = -1;
    ++copied[static_cast<size_t>(index)];
    const bool written = av_interleaved_write_frame(output.get(), packet) >= 0;
    Tell(RewriteStep::kPacketCopied);
    return written;
  };
  const auto seconds = [&input](const AVPacket& packet, int64_t at) {
    return static_cast<double>(at) * av_q2d(input.streams[packet.stream_index]->time_base);
  };
  const int picture = av_find_best_stream(&input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  double picture_end = 0;
  // Where the latest picture written is shown: the pictures reach at least this far, whereas a
  // picture's end may still be cut back once the last one is known.
  double latest_shown = 0;
  std::deque<PacketPtr> waiting;
  PacketPtr packet(av_packet_alloc());
  PacketPtr held(av_packet_alloc());
  if (!packet || !held) return std::nullopt;
  bool pictures_ended = false;
  std::optional<int64_t> first_dts;
  int64_t first_pts = std::numeric_limits<int64_t>::max();
  int64_t last_pts = std::numeric_limits<int64_t>::min();
  int64_t frame = std::numeric_limits<int64_t>::max();
  // `end_pts`: for the last picture decoded, where the last one shown ends.
  const auto write_held = [&](std::optional<int64_t> next_dts, std::optional<int64_t> end_pts) {
    if (!held->data) return true;
    if (next_dts) {
      const int64_t step = *next_dts - held->dts;
      if (step > 0) frame = std::min(frame, step);
      held->duration = std::max<int64_t>(1, std::min(step, frame));
    }
    if (end_pts && held->pts != AV_NOPTS_VALUE && first_dts) {
      // The last picture decoded is decoded as late as it may, so that it is shown no further
      // after its decoding than the first one is: the samples then last as long as the pictures.
      const int64_t shown_after = first_pts - *first_dts;
      held->dts = std::max(held->dts, held->pts - shown_after);
      held->duration = std::max<int64_t>(1, *end_pts - shown_after - held->dts);
    }
    if (held->pts != AV_NOPTS_VALUE) {
      picture_end = std::max(picture_end, seconds(*held, held->pts + held->duration));
      latest_shown = std::max(latest_shown, seconds(*held, held->pts));
    }
    const bool written = write(held.get());
    av_packet_unref(held.get());
    return written;
  };
  // Sound waits until a picture is shown past its end. At the end, the packet that the last
  // picture's end cuts is left out, since a player decodes a packet's samples whole whatever length
  // the index gives it: the sound stops less than a packet before its picture, never after it.
  const auto write_sound = [&](bool last) {
    const double until = last ? picture_end + kRoundingSlack : latest_shown;
    while (!waiting.empty()) {
      AVPacket& sound = *waiting.front();
      // A packet the take's writer left without a length lasts its frame, as the muxer will say.
      const int64_t duration = sound.duration > 0 ? sound.duration : SoundFrameLength(input, sound.stream_index);
      if (seconds(sound, sound.pts + duration) > until) break;
      if (!write(&sound)) return false;
      waiting.pop_front();
    }
    return true;
  };
  // A read that fails ends the packets: a file cut short ends in the middle of one.
  while (av_read_frame(&input, packet.get()) >= 0) {
    if (give_up != nullptr && *give_up) return std::nullopt;
    const int index = packet->stream_index;
    if ((packet->flags & AV_PKT_FLAG_CORRUPT) != 0 || index < 0 || index >= static_cast<int>(copied.size())) {
      av_packet_unref(packet.get());
      continue;
    }
    if (picture < 0) {
      if (!write(packet.get())) return std::nullopt;
      continue;
    }
    if (index == picture && (pictures_ended || (sound_end && frame < std::numeric_limits<int64_t>::max() &&
                                                packet->pts != AV_NOPTS_VALUE &&
                                                seconds(*packet, packet->pts + frame) > *sound_end + kHalfSoundFrame))) {
      // Decoding order is cut here, so that every picture kept still has what it refers to.
      pictures_ended = true;
      av_packet_unref(packet.get());
      continue;
    }
    if (index == picture) {
      if (!first_dts) first_dts = packet->dts;
      if (packet->pts != AV_NOPTS_VALUE) {
        first_pts = std::min(first_pts, packet->pts);
        last_pts = std::max(last_pts, packet->pts);
      }
      if (!write_held(packet->dts, std::nullopt)) return std::nullopt;
      av_packet_move_ref(held.get(), packet.get());
    } else {
      waiting.emplace_back(av_packet_clone(packet.get()));
      av_packet_unref(packet.get());
      if (!waiting.back()) return std::nullopt;
    }
    if (!write_sound(false)) return std::nullopt;
  }
  std::optional<int64_t> end_pts;
  if (first_pts <= last_pts && frame < std::numeric_limits<int64_t>::max()) end_pts = last_pts + frame;
  if (!write_held(std::nullopt, end_pts) || !write_sound(true)) return std::nullopt;
  for (const PacketPtr& sound : waiting) ++left_out[static_cast<size_t>(sound->stream_index)];
  if (av_write_trailer(output.get()) < 0) return std::nullopt;
  return CopiedPackets{copied, left_out};
}

}  // namespace

TakeLayout ReadTakeLayout(const std::string& path) {
  const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) return TakeLayout::kUnknown;
  const int fd = file.get();
  struct stat info {};
  TakeLayout layout = TakeLayout::kUnknown;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    const auto end = static_cast<uint64_t>(info.st_size);
    Box box;
    for (uint64_t at = 0; ReadBox(fd, at, end, box); at += box.size) {
      if (!box.Is("moov")) continue;
      if (!HasChild(fd, box, "mvex")) {
        layout = TakeLayout::kPlain;
        break;
      }
      // A finished take ends with "mfra", whose last box is the 16-byte "mfro".
      char tail[8] = {};
      const bool closed = end >= 16 && ::pread(fd, tail, sizeof tail, static_cast<off_t>(end - 16)) == 8 &&
                          std::memcmp(tail, "\0\0\0\x10mfro", 8) == 0;
      layout = closed ? TakeLayout::kFinishedFragments : TakeLayout::kCutFragments;
      break;
    }
  }
  return layout;
}

TakeRewrite RewriteWithIndexFirst(const std::string& path, const std::atomic<bool>* give_up) {
  const auto left = [&path] {
    DiagnosticsLog("take: the program is closing; the copy with the index first is left to the next start — " + path);
    return TakeRewrite::kLeft;
  };
  if (give_up != nullptr && *give_up) return left();
  const TakeLayout layout = ReadTakeLayout(path);
  if (layout != TakeLayout::kCutFragments && layout != TakeLayout::kFinishedFragments) {
    return TakeRewrite::kNotFragmented;
  }
  FormatContextPtr input = OpenLocalMp4(path);
  if (!input) return Failed(path, "unreadable");
  // The demuxer has read every fragment's table: these are all the packets the file lists.
  const std::vector<int64_t> indexed = IndexedPackets(*input);
  int64_t packets = 0;
  for (const int64_t count : indexed) packets += count;
  const int64_t index_bytes = kIndexBaseBytes + kIndexBytesPerPacket * packets;
  struct stat original {};
  if (::stat(path.c_str(), &original) != 0 || index_bytes > INT_MAX) return Failed(path, "unreadable");
  const uint64_t needed = static_cast<uint64_t>(original.st_size) + static_cast<uint64_t>(index_bytes) + kRoomLeftBytes;
  if (FreeDiskBytes(path) < needed) {
    DiagnosticsLog("take: no room on the disk to copy the take with its index first; it stays in fragments — " +
                   path);
    return TakeRewrite::kNoRoom;
  }

  const std::string partial = path + ".partiel.mp4";
  std::remove(partial.c_str());
  std::unique_ptr<TakeFile> file = TakeFile::CreateReplacement(path, partial);
  if (!file) return Failed(path, "no copy could be created");
  const std::optional<double> sound_end =
      layout == TakeLayout::kCutFragments ? WholeSoundEnd(*input, original.st_size) : std::nullopt;
  const std::optional<CopiedPackets> copy = CopyPackets(*input, *file, index_bytes, sound_end, give_up);
  input.reset();
  if (!copy && give_up != nullptr && *give_up) {
    file->Discard();
    return left();
  }
  bool ok = copy.has_value();
  if (ok && layout == TakeLayout::kFinishedFragments) {
    for (size_t i = 0; i < indexed.size(); ++i) ok = ok && copy->copied[i] + copy->leftOut[i] == indexed[i];
  }
  ok = ok && file->Name(partial);
  ok = file->Close() && ok;
  if (!ok) {
    std::remove(partial.c_str());
    return Failed(path, copy ? "the copy is incomplete" : "the copy could not be written");
  }
  // The copy replaces the take only once it reads back with every packet it was given.
  const FormatContextPtr check = OpenLocalMp4(partial, true);
  if (!check || IndexedPackets(*check) != copy->copied || check->duration <= 0 ||
      ::chmod(partial.c_str(), original.st_mode & 0777) != 0 || ::rename(partial.c_str(), path.c_str()) != 0) {
    std::remove(partial.c_str());
    return Failed(path, "the copy did not read back");
  }
  if (!TakeFile::SyncFolderOf(path)) {
    DiagnosticsLog("take: the folder of the rewritten take could not be synced — " + path);
  }
  Tell(RewriteStep::kInPlace);
  return TakeRewrite::kRewritten;
}

bool MayHaveRoomToRewrite(const std::string& path) {
  struct stat original {};
  return ::stat(path.c_str(), &original) == 0 &&
         FreeDiskBytes(path) >= static_cast<uint64_t>(original.st_size) + kIndexBaseBytes + kRoomLeftBytes;
}

void ObserveRewrites(std::function<void(RewriteStep)> observer) { Observer() = std::move(observer); }

}  // namespace orvane

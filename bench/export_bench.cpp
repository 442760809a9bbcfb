// Exports of take-like 60 fps files with sound through the export job: of a 1280x720 one, two kept
// passages at the take's size, the same passages in vertical 9:16, and the whole take as a plain
// copy; of a 1920x1080 one of a minute, the passages in vertical 9:16 and the plain copy, of the
// file as the command line made it (no checksums: every picture is decoded) and of the same
// pictures recorded by the take writer and rewritten as a stop does (checksums in its sidecar); and
// of a desktop as a screen take shows one (still windows, a terminal scrolling text, a moving
// cursor), recorded by the take writer, the passages in vertical 9:16.
// Each beside the ffmpeg command line doing the same cut, scale and encode with the same codec
// settings, or the same copy into the same container.
// Each side runs as a process of its own, counted whole, in three rounds whose order alternates;
// both files must hold the same frames. One line per figure, as the median of the rounds and their
// spread.
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "bench_support.h"
#include <orvane_capture/native/export/export_job.h>
#include <orvane_capture/native/capture/gpu_device.h>
#include <orvane_capture/native/foundation/media_types.h>
#include <orvane_capture/native/foundation/paths.h>
#include <orvane_capture/native/export/source_reader.h>
#include <orvane_capture/native/foundation/take_metadata.h>
#include <orvane_capture/native/recording/take_rewrite.h>
#include <orvane_capture/native/recording/take_writer.h>
#include <orvane_capture/native/export/vertical_crop.h>
#include <orvane_capture/native/capture/video_converter.h>

namespace orvane {
namespace {

constexpr int kFps = 60;
constexpr int kAudioBitRate = 192'000;
const std::vector<ExportSegment> kPassages{{2.0, 9.5}, {14.0, 26.0}};

struct Source {
  const char* name;
  int width;
  int height;
  int seconds;
  bool recorded;  // by the take writer, with its sidecar's checksums
  bool desktop;   // a desktop's pictures rather than the full-motion test pattern
};
constexpr Source kHd{"bench-export-take.mp4", 1280, 720, 30, false, false};
constexpr Source kFullHd{"bench-export-take-1080.mp4", 1920, 1080, 60, false, false};
constexpr Source kRecorded{"bench-export-take-1080-recorded.mp4", 1920, 1080, 60, true, false};
constexpr Source kDesktopPictures{"bench-export-desktop-1080.mp4", 1920, 1080, 60, false, true};
constexpr Source kDesktop{"bench-export-desktop-1080-recorded.mp4", 1920, 1080, 60, true, true};

enum class Mode { source, vertical, copy, vertical1080, copy1080, copyRecorded, verticalDesktop };

const char* ModeName(Mode mode) {
  switch (mode) {
    case Mode::source:
      return "two passages at the take's size";
    case Mode::vertical:
      return "two passages in vertical 9:16";
    case Mode::copy:
      return "plain copy";
    case Mode::vertical1080:
      return "1080p: two passages in vertical 9:16";
    case Mode::copy1080:
      return "1080p: plain copy of a take without checksums";
    case Mode::copyRecorded:
      return "1080p: plain copy of a recorded take with checksums";
    case Mode::verticalDesktop:
      return "1080p desktop take: two passages in vertical 9:16";
  }
  return "";
}

constexpr Mode kModes[] = {Mode::source, Mode::vertical, Mode::copy, Mode::vertical1080, Mode::copy1080,
                           Mode::copyRecorded, Mode::verticalDesktop};

const Source& SourceOf(Mode mode) {
  if (mode == Mode::copyRecorded) return kRecorded;
  if (mode == Mode::verticalDesktop) return kDesktop;
  return mode == Mode::vertical1080 || mode == Mode::copy1080 ? kFullHd : kHd;
}
bool IsCopy(Mode mode) { return mode == Mode::copy || mode == Mode::copy1080 || mode == Mode::copyRecorded; }
bool IsVertical(Mode mode) {
  return mode == Mode::vertical || mode == Mode::vertical1080 || mode == Mode::verticalDesktop;
}

// How the export child is told its mode.
std::string ModeWord(Mode mode) {
  if (IsCopy(mode)) return "copy";
  return IsVertical(mode) ? "vertical" : "source";
}

std::optional<Mode> ModeOf(const std::string& word) {
  for (const Mode mode : {Mode::source, Mode::vertical, Mode::copy}) {
    if (ModeWord(mode) == word) return mode;
  }
  return std::nullopt;
}

// The export child: one export job run to its end.
int RunExport(Mode mode, const std::string& take, const std::string& output) {
  // As quiet as the ffmpeg side, which runs with -loglevel error.
  av_log_set_level(AV_LOG_ERROR);
  ExportSettings settings;
  settings.outputPath = output;
  if (!IsCopy(mode)) settings.segments = kPassages;
  if (IsVertical(mode)) settings.format = ExportFormat::vertical;
  ExportJob job(take, ReplaceExtension(take, ".orvane.json"), settings);
  ExportedFile result;
  std::string code;
  std::string message;
  if (!job.Run(result, code, message)) {
    std::fprintf(stderr, "export_bench: %s: %s\n", code.c_str(), message.c_str());
    return 1;
  }
  return 0;
}

std::vector<std::string> H264Words(int width, int height) {
  const std::string rate = std::to_string(VideoBitRate(width, height, kFps, 2));
  return {"-c:v", "libx264", "-preset", "superfast", "-profile:v", "high", "-b:v", rate, "-minrate", rate,
          "-maxrate", rate, "-bufsize", rate, "-pix_fmt", "nv12"};
}

std::vector<std::string> Ffmpeg(std::vector<std::string> words) {
  words.insert(words.begin(), {"ffmpeg", "-hide_banner", "-nostdin", "-nostats", "-loglevel", "error", "-y"});
  return words;
}

// A desktop of the take's size as ffmpeg's inputs: two still windows, a terminal scrolling lines
// of code in the lower left, and a cursor to move over it all. None when the terminal's text cannot
// be written.
std::vector<std::string> DesktopInputs(const std::string& size, const std::string& timing) {
  const std::string lines = Scratch() + "/bench-export-terminal.txt";
  {
    std::ofstream text(lines);
    const char* words[] = {"const", "auto", "frame", "=", "reader->Read();", "if", "(!converted)", "continue;",
                           "return", "true;", "//", "the", "take", "is", "whole", "std::vector<int>", "rows;"};
    for (int line = 0; line < 4000; ++line) {
      text << line << "  ";
      for (int word = 0; word < 3 + (line * 7) % 10; ++word) text << words[(line * 13 + word * 5) % 17] << ' ';
      text << '\n';
    }
    if (!text) return {};
  }
  return {"-f", "lavfi", "-i",
          "color=c=0x2d5a88:size=" + size + timing +
              ",drawbox=x=120:y=90:w=1000:h=420:color=0xeeeeee:t=fill,drawbox=x=120:y=90:w=1000:h=32:color=0x444444:t="
              "fill,drawbox=x=1180:y=140:w=620:h=760:color=0xfafafa:t=fill,drawbox=x=1200:y=200:w=580:h=14:color="
              "0x888888:t=fill,drawbox=x=1200:y=240:w=500:h=14:color=0x888888:t=fill",
          "-f", "lavfi", "-i",
          "color=c=black:size=900x460" + timing +
              ",drawtext=fontfile=/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf:textfile=" + lines +
              ":fontsize=15:fontcolor=0x33ff66:x=8:y=460-t*90",
          "-f", "lavfi", "-i", "color=c=white:size=14x20" + timing};
}

// What lays the desktop's inputs out as one picture, and takes the sound input after them.
std::vector<std::string> DesktopGraph() {
  return {"-filter_complex",
          "[0:v][1:v]overlay=140:560[d];[d][2:v]overlay=x='960+600*sin(t*0.9)':y='420+300*sin(t*1.3)':eval=frame,"
          "format=yuv420p[v]",
          "-map", "[v]", "-map", "3:a"};
}

// A take as the recorder writes one: H.264 High at the take's bit rate, a key frame every two
// seconds, AAC sound, fragmented MP4.
bool MakeSource(const Source& source, const std::string& path) {
  const std::string size = std::to_string(source.width) + "x" + std::to_string(source.height);
  const std::string timing = ":rate=" + std::to_string(kFps) + ":duration=" + std::to_string(source.seconds);
  std::vector<std::string> words;
  if (source.desktop) {
    words = DesktopInputs(size, timing);
    if (words.empty()) return false;
  } else {
    words = {"-f", "lavfi", "-i", "testsrc2=size=" + size + timing};
  }
  for (const std::string& word :
       {std::string("-f"), std::string("lavfi"), std::string("-i"),
        "sine=frequency=440:sample_rate=48000:duration=" + std::to_string(source.seconds)}) {
    words.push_back(word);
  }
  if (source.desktop) {
    for (const std::string& word : DesktopGraph()) words.push_back(word);
  }
  for (const std::string& word : H264Words(source.width, source.height)) words.push_back(word);
  for (const char* word : {"-g", "120", "-ac", "2", "-c:a", "aac", "-b:a", "192k", "-movflags",
                           "+frag_keyframe+empty_moov+default_base_moof"}) {
    words.emplace_back(word);
  }
  words.push_back(path);
  return RunChild(Ffmpeg(std::move(words))).ok;
}

// The pictures of `from` recorded by the take writer with a tone, rewritten as a stop rewrites a
// take, and its sidecar with the checksums the writer made.
bool RecordSource(const std::string& from, const std::string& path) {
  const std::unique_ptr<SourceReader> reader = OpenSourceReader(from);
  if (!reader || !reader->Select(AVMEDIA_TYPE_VIDEO)) return false;
  const AVStream& stream = reader->Stream(reader->FirstStream(AVMEDIA_TYPE_VIDEO));
  const int width = stream.codecpar->width;
  const int height = stream.codecpar->height;
  TakeWriter writer;
  std::string message;
  if (!writer.Create(path, width, height, kFps, CapturedSoundFormat{2, 48000}, message)) return false;
  writer.WarmUp();
  GpuDevice device;
  device.Create();
  VideoConverter converter;
  FramePtr frame(av_frame_alloc());
  FramePtr picture = CreateNv12Frame(width, height);
  if (!frame || !picture || !converter.Init(device, width, height, width, height) || !writer.Begin()) return false;
  std::vector<float> tone(static_cast<size_t>(48000 / kFps) * 2);
  int64_t index = 0;
  while (reader->Read(frame.get()) == SourceReader::ReadResult::frame) {
    const bool converted = converter.Convert(*frame, *picture);
    av_frame_unref(frame.get());
    if (!converted || !writer.WriteVideoFrame(*picture, index)) return false;
    for (size_t i = 0; i < tone.size() / 2; ++i) {
      tone[2 * i] = tone[2 * i + 1] =
          0.2f * std::sin(0.0576f * static_cast<float>(static_cast<size_t>(index) * tone.size() / 2 + i));
    }
    writer.WriteAudioSamples(tone.data(), static_cast<int>(tone.size() / 2), static_cast<double>(index) / kFps);
    ++index;
  }
  const double seconds = static_cast<double>(index) / kFps;
  if (index == 0 || !writer.Finish(seconds) || RewriteWithIndexFirst(path) != TakeRewrite::kRewritten) return false;
  TakeMetadata metadata;
  metadata.durationSeconds = seconds;
  metadata.display = {0, width, height, 1};
  metadata.videoChecksums = writer.videoChecksums();
  return WriteTakeMetadata(metadata, ReplaceExtension(path, ".orvane.json"));
}

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", seconds);
  return text;
}

// Where the file places the take's first picture, in seconds: the encoder's reordering delay, which
// a fragmented MP4 has no edit list to take back. Kept passages count from that picture.
double PictureOrigin(const std::string& take) {
  std::string text;
  const bool ok = ReadChildOutput({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                   "stream=start_time", "-of", "default=noprint_wrappers=1:nokey=1", take},
                                  [&text](const uint8_t* data, size_t size) {
                                    text.append(reinterpret_cast<const char*>(data), size);
                                  });
  const double origin = ok ? std::atof(text.c_str()) : 0;
  return std::isfinite(origin) && origin > 0 ? origin : 0;
}

// The same cut with ffmpeg: each passage read from its own seek, joined, then scaled and encoded,
// written with its index in front as the export writes its files. The seeks are on the file's
// clock, so the picture origin is added to them: a passage from 2 s starts at the take's picture
// 120 on both sides.
std::vector<std::string> FfmpegExport(Mode mode, const std::string& take, double origin, const std::string& output) {
  if (IsCopy(mode)) return Ffmpeg({"-i", take, "-map", "0", "-c", "copy", "-movflags", "+faststart", output});
  const Source& source = SourceOf(mode);
  std::vector<std::string> words;
  std::string graph;
  for (size_t i = 0; i < kPassages.size(); ++i) {
    for (const std::string& word : {std::string("-ss"), Seconds(kPassages[i].start + origin), std::string("-t"),
                                    Seconds(kPassages[i].end - kPassages[i].start), std::string("-i"), take}) {
      words.push_back(word);
    }
    const std::string input = std::to_string(i);
    graph.append("[").append(input).append(":v][").append(input).append(":a]");
  }
  graph += "concat=n=" + std::to_string(kPassages.size()) + ":v=1:a=1";
  int width = source.width;
  int height = source.height;
  if (IsVertical(mode)) {
    CursorCrop crop = VerticalCrop(source.width, source.height, ExportSettings{}.zoom);
    const SourceRect rect = crop.Step(std::nullopt, 0);
    const int left = rect.left & ~1;
    const int top = rect.top & ~1;
    width = 1080;
    height = 1920;
    graph += "[c][a];[c]crop=" + std::to_string(rect.right - rect.left) + ":" + std::to_string(rect.bottom - rect.top) +
             ":" + std::to_string(left) + ":" + std::to_string(top) + ",scale=" + std::to_string(width) + ":" +
             std::to_string(height) + ":flags=bilinear[v]";
  } else {
    graph += "[v][a]";
  }
  for (const std::string& word : {std::string("-filter_complex"), graph, std::string("-map"), std::string("[v]"),
                                  std::string("-map"), std::string("[a]")}) {
    words.push_back(word);
  }
  for (const std::string& word : H264Words(width, height)) words.push_back(word);
  for (const std::string& word : {std::string("-c:a"), std::string("aac"), std::string("-b:a"),
                                  std::to_string(kAudioBitRate), std::string("-movflags"), std::string("+faststart"),
                                  output}) {
    words.push_back(word);
  }
  return Ffmpeg(std::move(words));
}

// "<video packets> frames, <seconds> s" of a file, as ffprobe reads it.
std::string Describe(const std::string& path) {
  std::string text;
  const bool ok = ReadChildOutput({"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_packets",
                                   "-show_entries", "stream=width,height,nb_read_packets:format=duration", "-of",
                                   "default=noprint_wrappers=1:nokey=1", path},
                                  [&text](const uint8_t* data, size_t size) {
                                    text.append(reinterpret_cast<const char*>(data), size);
                                  });
  std::vector<std::string> fields;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    fields.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (!ok || fields.size() < 4) return "unreadable";
  return fields[0] + "x" + fields[1] + ", " + fields[2] + " frames, " + fields[3] + " s";
}

// How far the pictures of two files are apart: the PSNR of their whole decodes, picture by picture
// in their order, and of the worst picture; none when they cannot be decoded.
struct Likeness {
  bool ok = false;
  double averageDb = 0;
  double lowestDb = 0;
  double chromaUDb = 0;  // of the U plane alone, where colours that differ show first
};

Likeness Compare(const std::string& ours, const std::string& theirs) {
  std::string text;
  const bool ok = ReadChildOutput(
      {"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-i", ours, "-i", theirs, "-lavfi",
       "[0:v]settb=1/60,setpts=N[a];[1:v]settb=1/60,setpts=N[b];[a][b]psnr=stats_file=-", "-f", "null", "-"},
      [&text](const uint8_t* data, size_t size) { text.append(reinterpret_cast<const char*>(data), size); });
  Likeness likeness;
  double squared = 0;
  double squaredU = 0;
  int pictures = 0;
  likeness.lowestDb = INFINITY;
  size_t at = 0;
  while ((at = text.find("mse_avg:", at)) != std::string::npos) {
    const double mse = std::atof(text.c_str() + at + 8);
    const size_t u = text.find("mse_u:", at);
    if (u != std::string::npos) squaredU += std::atof(text.c_str() + u + 6);
    squared += mse;
    ++pictures;
    likeness.lowestDb = std::min(likeness.lowestDb, mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : INFINITY);
    at += 8;
  }
  likeness.ok = ok && pictures > 0;
  likeness.averageDb = squared > 0 ? 10 * std::log10(255.0 * 255.0 / (squared / pictures)) : INFINITY;
  likeness.chromaUDb = squaredU > 0 ? 10 * std::log10(255.0 * 255.0 / (squaredU / pictures)) : INFINITY;
  return likeness;
}

constexpr double kLeastPsnr = 40;

// The frame count in what Describe says of a file.
int64_t FrameCount(const std::string& description) {
  const size_t comma = description.find(", ");
  return comma == std::string::npos ? -1 : std::atoll(description.c_str() + comma + 2);
}

// The processors the children run on: those $ORVANE_BENCH_CORES names, else every one this process may use.
cpu_set_t BenchCoreSet() {
  cpu_set_t mine;
  CPU_ZERO(&mine);
  sched_getaffinity(0, sizeof mine, &mine);
  cpu_set_t cores = mine;
  if (PinToBenchCores()) sched_getaffinity(0, sizeof cores, &cores);
  sched_setaffinity(0, sizeof mine, &mine);
  return cores;
}

// The time those processors have spent at work since the machine started, by the kernel's count,
// and the time the host took from them.
struct CoreTime {
  double busy = 0;
  double stolen = 0;
};

CoreTime CoresTime(const cpu_set_t& cores) {
  CoreTime time;
  std::ifstream stat("/proc/stat");
  const double tick = 1.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  for (std::string name; stat >> name;) {
    if (name.size() > 3 && name.compare(0, 3, "cpu") == 0 && CPU_ISSET(std::atoi(name.c_str() + 3), &cores)) {
      double user = 0, nice = 0, system = 0, idle = 0, wait = 0, irq = 0, softirq = 0, steal = 0;
      stat >> user >> nice >> system >> idle >> wait >> irq >> softirq >> steal;
      time.busy += (user + nice + system + irq + softirq) * tick;
      time.stolen += steal * tick;
    }
    stat.ignore(1 << 12, '\n');
  }
  return time;
}

// A child run on the bench's cores, with what else those cores did meanwhile: their busy time not
// counted to the child (other processes, which a shared machine puts there, and the kernel's own
// work), and the time the host took from them.
struct ChildOnCores {
  ChildRun run;
  double otherSeconds = 0;
  double stolenSeconds = 0;
};

ChildOnCores RunOnBenchCores(const cpu_set_t& cores, std::vector<std::string> words) {
  ChildOnCores child;
  const CoreTime before = CoresTime(cores);
  child.run = RunChild(OnBenchCores(std::move(words)));
  const CoreTime after = CoresTime(cores);
  child.otherSeconds = std::max(0.0, after.busy - before.busy - child.run.cpuSeconds);
  child.stolenSeconds = std::max(0.0, after.stolen - before.stolen);
  return child;
}

Spread SpreadOf(const std::vector<ChildRun>& runs, double ChildRun::*figure, double scale = 1) {
  std::vector<double> values;
  for (const ChildRun& run : runs) values.push_back(run.*figure * scale);
  return orvane::SpreadOf(std::move(values));
}

Spread PeakMegabytes(const std::vector<ChildRun>& runs) {
  std::vector<double> values;
  for (const ChildRun& run : runs) values.push_back(static_cast<double>(run.peakKilobytes) / 1024);
  return orvane::SpreadOf(std::move(values));
}

bool BenchMode(Mode mode, const std::string& take, double origin) {
  const bool copy = IsCopy(mode);
  const std::string ourPath = Scratch() + "/bench-export.mp4";
  const std::string theirPath = Scratch() + "/bench-export-ffmpeg.mp4";
  const char* name = ModeName(mode);
  std::vector<ChildRun> ours;
  std::vector<ChildRun> theirs;
  std::vector<ChildOnCores> ourCores;
  std::vector<ChildOnCores> theirCores;
  const cpu_set_t cores = BenchCoreSet();
  std::string ourFile;
  std::string theirFile;
  std::string x264;
  Likeness likeness;
  for (int round = 0; round < kRounds; ++round) {
    const auto project = [&] {
      ourCores.push_back(RunOnBenchCores(cores, {SelfPath(), "--job", ModeWord(mode), take, ourPath}));
      ours.push_back(ourCores.back().run);
    };
    const auto ffmpeg = [&] {
      theirCores.push_back(RunOnBenchCores(cores, FfmpegExport(mode, take, origin, theirPath)));
      theirs.push_back(theirCores.back().run);
    };
    RunInRoundOrder(round, project, ffmpeg);
    const bool ran = ours.back().ok && theirs.back().ok;
    if (ran && round == 0) {
      ourFile = Describe(ourPath);
      theirFile = Describe(theirPath);
      likeness = Compare(ourPath, theirPath);
      x264 = CompareX264Settings(ourPath, theirPath);
    }
    std::filesystem::remove(ourPath);
    std::filesystem::remove(theirPath);
    if (!ran) {
      std::fprintf(stderr, "export_bench: %s failed (project %d, ffmpeg %d)\n", name, ours.back().ok, theirs.back().ok);
      return false;
    }
  }
  std::printf("export %s, on cores %s, %s; median (least-most):\n", name,
              std::getenv("ORVANE_BENCH_CORES") != nullptr ? std::getenv("ORVANE_BENCH_CORES") : "any", kRoundOrder);
  const auto side = [name](const char* who, const std::vector<ChildRun>& runs) {
    std::printf("export %s: %s: %s s wall, %s s CPU, peak RSS %s MB\n", name, who,
                Shown(SpreadOf(runs, &ChildRun::wallSeconds)).c_str(),
                Shown(SpreadOf(runs, &ChildRun::cpuSeconds)).c_str(), Shown(PeakMegabytes(runs), "%.1f").c_str());
  };
  side("project", ours);
  side("ffmpeg", theirs);
  // A figure taken while other work shared the cores, or the host took them, says so.
  const auto sharing = [&](const char* who, const std::vector<ChildOnCores>& runs) {
    std::vector<double> busy;
    std::vector<double> other;
    std::vector<double> stolen;
    for (const ChildOnCores& child : runs) {
      busy.push_back(child.run.wallSeconds > 0 ? child.run.cpuSeconds / child.run.wallSeconds : 0);
      other.push_back(child.otherSeconds);
      stolen.push_back(child.stolenSeconds);
    }
    std::printf("export %s: %s: kept %s of %d cores busy; beside it, those cores' other work (busy time not "
                "counted to it) %s core-s, taken by the host %s core-s\n",
                name, who, Shown(orvane::SpreadOf(std::move(busy))).c_str(), CPU_COUNT(&cores),
                Shown(orvane::SpreadOf(std::move(other)), "%.1f").c_str(),
                Shown(orvane::SpreadOf(std::move(stolen)), "%.1f").c_str());
  };
  sharing("project", ourCores);
  sharing("ffmpeg", theirCores);
  const bool sameFrames =
      likeness.ok && FrameCount(ourFile) == FrameCount(theirFile) && likeness.averageDb > kLeastPsnr;
  std::printf("export %s: project %s; ffmpeg %s; PSNR of the two decodes %.1f dB (U plane %.1f dB), worst picture "
              "%.1f dB (target: the same frames, above %.0f dB: %s)\n",
              name, ourFile.c_str(), theirFile.c_str(), likeness.averageDb, likeness.chromaUDb, likeness.lowestDb,
              kLeastPsnr, Verdict(sameFrames));
  if (!copy) std::printf("export %s: libx264 settings of both files: %s\n", name, x264.c_str());
  const auto ratio = [&](double ChildRun::*figure) {
    return Ratio(SpreadOf(ours, figure).median, SpreadOf(theirs, figure).median);
  };
  const double wall = ratio(&ChildRun::wallSeconds);
  const double cpu = ratio(&ChildRun::cpuSeconds);
  // A copy still checks every picture of the take, which ffmpeg's copy does not: three times its cost.
  const double most = copy ? 3.0 : 0.90;
  std::printf("export %s: wall, project / ffmpeg: %.2f (target: at most %.2f: %s)\n", name, wall, most,
              Verdict(wall <= most));
  std::printf("export %s: CPU, project / ffmpeg: %.2f (target: at most %.2f: %s)\n", name, cpu, most,
              Verdict(cpu <= most));
  std::fflush(stdout);
  return true;
}

// `only`: the modes whose name holds it ("1080p"), or all when empty.
int Run(const std::string& only) {
  std::vector<std::string> made;
  bool ok = true;
  for (const Mode mode : kModes) {
    if (std::string(ModeName(mode)).find(only) == std::string::npos) continue;
    const Source& source = SourceOf(mode);
    const std::string take = Scratch() + "/" + source.name;
    if (std::find(made.begin(), made.end(), take) == made.end()) {
      const Source& shown = source.desktop ? kDesktopPictures : kFullHd;
      const std::string pictures = Scratch() + "/" + shown.name;
      if (source.recorded && std::find(made.begin(), made.end(), pictures) == made.end() &&
          MakeSource(shown, pictures)) {
        made.push_back(pictures);
      }
      const bool fromPictures = source.recorded && std::find(made.begin(), made.end(), pictures) != made.end();
      if (!(source.recorded ? fromPictures && RecordSource(pictures, take) : MakeSource(source, take))) {
        std::fprintf(stderr, "export_bench: the source take %s could not be made\n", source.name);
        ok = false;
        continue;
      }
      made.push_back(take);
      std::printf("export source %s: %s, first picture at %.3f s%s\n", source.name, Describe(take).c_str(),
                  PictureOrigin(take), source.recorded ? ", recorded by the take writer, checksums in its sidecar" : "");
    }
    if (!IsCopy(mode)) {
      std::printf("export %s: kept %.1f-%.1f s and %.1f-%.1f s of the take's pictures\n", ModeName(mode),
                  kPassages[0].start, kPassages[0].end, kPassages[1].start, kPassages[1].end);
    }
    ok = BenchMode(mode, take, PictureOrigin(take)) && ok;
  }
  for (const std::string& take : made) {
    std::filesystem::remove(take);
    std::filesystem::remove(ReplaceExtension(take, ".orvane.json"));
  }
  std::filesystem::remove(Scratch() + "/bench-export-terminal.txt");
  return ok ? 0 : 1;
}

}  // namespace
}  // namespace orvane

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--job") {
    const std::optional<orvane::Mode> mode = orvane::ModeOf(argv[2]);
    return mode ? orvane::RunExport(*mode, argv[3], argv[4]) : 2;
  }
  return orvane::Run(argc == 2 ? argv[1] : "");
}

// Exports of a take-like 1280x720 60 fps file with sound through the export job: two kept passages
// at the take's size, the same passages in vertical 9:16, and the whole take as a plain copy; each
// beside the ffmpeg command line doing the same cut, scale and encode with the same codec settings.
// Each side runs as a process of its own, counted whole, in three rounds whose order alternates;
// both files must hold the same frames. One line per figure, as the median of the rounds and their
// spread.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "bench/bench_support.h"
#include "export_job.h"
#include "media_types.h"
#include "vertical_crop.h"

namespace orvane {
namespace {

constexpr int kSourceWidth = 1280;
constexpr int kSourceHeight = 720;
constexpr int kFps = 60;
constexpr int kSourceSeconds = 30;
constexpr int kAudioBitRate = 192'000;
const std::vector<ExportSegment> kPassages{{2.0, 9.5}, {14.0, 26.0}};

enum class Mode { source, vertical, copy };

const char* ModeName(Mode mode) {
  switch (mode) {
    case Mode::source:
      return "two passages at the take's size";
    case Mode::vertical:
      return "two passages in vertical 9:16";
    case Mode::copy:
      return "plain copy";
  }
  return "";
}

constexpr Mode kModes[] = {Mode::source, Mode::vertical, Mode::copy};

// How the export child is told its mode.
std::string ModeWord(Mode mode) {
  if (mode == Mode::source) return "source";
  return mode == Mode::vertical ? "vertical" : "copy";
}

std::optional<Mode> ModeOf(const std::string& word) {
  for (const Mode mode : kModes) {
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
  if (mode != Mode::copy) settings.segments = kPassages;
  if (mode == Mode::vertical) settings.format = ExportFormat::vertical;
  std::filesystem::path sidecar(take);
  ExportJob job(take, sidecar.replace_extension(".orvane.json").string(), settings);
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

// A take as the recorder writes one: H.264 High at the take's bit rate, a key frame every two
// seconds, AAC sound, fragmented MP4.
bool MakeSource(const std::string& path) {
  std::vector<std::string> words{"-f", "lavfi", "-i",
                                 "testsrc2=size=" + std::to_string(kSourceWidth) + "x" + std::to_string(kSourceHeight) +
                                     ":rate=" + std::to_string(kFps) + ":duration=" + std::to_string(kSourceSeconds),
                                 "-f", "lavfi", "-i",
                                 "sine=frequency=440:sample_rate=48000:duration=" + std::to_string(kSourceSeconds)};
  for (const std::string& word : H264Words(kSourceWidth, kSourceHeight)) words.push_back(word);
  for (const char* word : {"-g", "120", "-ac", "2", "-c:a", "aac", "-b:a", "192k", "-movflags",
                           "+frag_keyframe+empty_moov+default_base_moof"}) {
    words.emplace_back(word);
  }
  words.push_back(path);
  return RunChild(Ffmpeg(std::move(words))).ok;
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
  if (mode == Mode::copy) return Ffmpeg({"-i", take, "-map", "0", "-c", "copy", "-movflags", "+faststart", output});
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
  int width = kSourceWidth;
  int height = kSourceHeight;
  if (mode == Mode::vertical) {
    CursorCrop crop = VerticalCrop(kSourceWidth, kSourceHeight, ExportSettings{}.zoom);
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
};

Likeness Compare(const std::string& ours, const std::string& theirs) {
  std::string text;
  const bool ok = ReadChildOutput(
      {"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-i", ours, "-i", theirs, "-lavfi",
       "[0:v]settb=1/60,setpts=N[a];[1:v]settb=1/60,setpts=N[b];[a][b]psnr=stats_file=-", "-f", "null", "-"},
      [&text](const uint8_t* data, size_t size) { text.append(reinterpret_cast<const char*>(data), size); });
  Likeness likeness;
  double squared = 0;
  int pictures = 0;
  likeness.lowestDb = INFINITY;
  size_t at = 0;
  while ((at = text.find("mse_avg:", at)) != std::string::npos) {
    const double mse = std::atof(text.c_str() + at + 8);
    squared += mse;
    ++pictures;
    likeness.lowestDb = std::min(likeness.lowestDb, mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : INFINITY);
    at += 8;
  }
  likeness.ok = ok && pictures > 0;
  likeness.averageDb = squared > 0 ? 10 * std::log10(255.0 * 255.0 / (squared / pictures)) : INFINITY;
  return likeness;
}

constexpr double kLeastPsnr = 40;

// The frame count in what Describe says of a file.
int64_t FrameCount(const std::string& description) {
  const size_t comma = description.find(", ");
  return comma == std::string::npos ? -1 : std::atoll(description.c_str() + comma + 2);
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
  const std::string ourPath = Scratch() + "/bench-export.mp4";
  const std::string theirPath = Scratch() + "/bench-export-ffmpeg.mp4";
  const char* name = ModeName(mode);
  std::vector<ChildRun> ours;
  std::vector<ChildRun> theirs;
  std::string ourFile;
  std::string theirFile;
  std::string x264;
  Likeness likeness;
  for (int round = 0; round < kRounds; ++round) {
    const auto project = [&] {
      ours.push_back(RunChild(OnBenchCores({SelfPath(), "--job", ModeWord(mode), take, ourPath})));
    };
    const auto ffmpeg = [&] { theirs.push_back(RunChild(OnBenchCores(FfmpegExport(mode, take, origin, theirPath)))); };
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
  const bool sameFrames =
      likeness.ok && FrameCount(ourFile) == FrameCount(theirFile) && likeness.averageDb > kLeastPsnr;
  std::printf("export %s: project %s; ffmpeg %s; PSNR of the two decodes %.1f dB, worst picture %.1f dB (target: "
              "the same frames, above %.0f dB: %s)\n",
              name, ourFile.c_str(), theirFile.c_str(), likeness.averageDb, likeness.lowestDb, kLeastPsnr,
              Verdict(sameFrames));
  if (mode != Mode::copy) std::printf("export %s: libx264 settings of both files: %s\n", name, x264.c_str());
  const auto ratio = [&](double ChildRun::*figure) {
    return Ratio(SpreadOf(ours, figure).median, SpreadOf(theirs, figure).median);
  };
  const double wall = ratio(&ChildRun::wallSeconds);
  const double cpu = ratio(&ChildRun::cpuSeconds);
  std::printf("export %s: wall, project / ffmpeg: %.2f (target: at most 0.90: %s)\n", name, wall,
              Verdict(wall <= 0.90));
  std::printf("export %s: CPU, project / ffmpeg: %.2f (target: at most 0.90: %s)\n", name, cpu,
              Verdict(cpu <= 0.90));
  std::fflush(stdout);
  return true;
}

int Run() {
  const std::string take = Scratch() + "/bench-export-take.mp4";
  if (!MakeSource(take)) {
    std::fprintf(stderr, "export_bench: the source take could not be made\n");
    return 1;
  }
  const double origin = PictureOrigin(take);
  std::printf("export source: %s, first picture at %.3f s, kept %.1f-%.1f s and %.1f-%.1f s of its pictures\n",
              Describe(take).c_str(), origin, kPassages[0].start, kPassages[0].end, kPassages[1].start,
              kPassages[1].end);
  bool ok = true;
  for (const Mode mode : kModes) ok = BenchMode(mode, take, origin) && ok;
  std::filesystem::remove(take);
  return ok ? 0 : 1;
}

}  // namespace
}  // namespace orvane

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--job") {
    const std::optional<orvane::Mode> mode = orvane::ModeOf(argv[2]);
    return mode ? orvane::RunExport(*mode, argv[3], argv[4]) : 2;
  }
  return orvane::Run();
}

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

enum class ExportFormat { native, vertical };
enum class ExportResolution { reduced, source, hd720, hd1080, qhd1440, uhd4k, uhd5k };
enum class ExportQuality { compact, light, standard, maximum };
enum class ExportAudioStyle { none, voice, cinematic };

struct ExportSegment {
  double start = 0;
  double end = 0;
  bool operator==(const ExportSegment& other) const = default;
};

struct ExportMusic {
  std::string musicPath;
  double musicVolume = 0.25;
  double musicTrimStart = 0;
  double musicTrimEnd = 0;
  bool musicLoop = true;
  double musicFadeIn = 0.8;
  double musicFadeOut = 1.5;
};

// The export choices as the export engine holds them.
struct ExportSettings {
  ExportFormat format = ExportFormat::native;
  double zoom = 1.5;
  // Native exports only: a window the zoom's fraction of the take follows the cursor as the
  // vertical frame does, scaled back to the take's size (the editor's mouse-follow renders).
  bool followCursor = false;
  bool clickEffect = false;
  ExportResolution resolution = ExportResolution::source;
  ExportQuality quality = ExportQuality::standard;
  bool includeAudio = true;
  double audioGainDb = 0;
  bool denoise = false;
  ExportAudioStyle audioStyle = ExportAudioStyle::none;
  std::vector<ExportSegment> segments;  // empty keeps the whole take
  std::optional<ExportMusic> music;
  std::string outputPath;
};

// What an estimate reports; the starting values are those an estimate fills in.
struct ExportEstimate {
  int32_t width = 0;
  int32_t height = 0;
  int32_t fps = 60;
  double durationSeconds = 0;
  double masterDurationSeconds = 0;
  int32_t videoBitrate = 0;
  int32_t audioBitrate = 0;
  int64_t bytes = 0;
  bool isCopy = false;
  bool upscales = false;
  int32_t masterWidth = 0;
  int32_t masterHeight = 0;
};

struct ExportedFile {
  std::string videoPath;
  double durationSeconds = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// "<stem> export.mp4" or "<stem> vertical.mp4" beside the take, numbered " (2)" to " (999)" when
// taken; "" when every name is taken, so that an export never replaces a file. The name never
// begins with a point (a hidden file): "<stem>" is the take's name without the points and blanks it
// begins with, and "export.mp4" or "vertical.mp4" when nothing is left of it.
std::string MakeExportFileName(const std::string& take_path, ExportFormat format);

}  // namespace orvane

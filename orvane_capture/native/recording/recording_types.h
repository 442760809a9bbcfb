#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orvane {

// The summary of a finished, interrupted or salvaged take.
struct RecordingTake {
  std::string videoPath;
  std::string metadataPath;
  double durationSeconds = 0;
  int64_t frameCount = 0;
  int64_t droppedCount = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool hasAudio = false;
  std::string interruptionCode;
  std::string interruptionMessage;
  bool recovered = false;
  bool audioLost = false;  // the sound source went away during the take
};

struct Interruption {
  std::string code;
  std::string message;
};

// The arguments of "startRecording".
struct StartOptions {
  std::optional<int32_t> displayId;
  int32_t fps = 60;
  bool captureCursor = true;
  std::string audioSourceId;  // "" no sound, "system-audio" the speakers' sound, else a source
  bool excludeSelf = true;
  double leadInSeconds = 0;
  std::string outputPath;  // "" names the take by default
};

// What a "state" event reports.
struct RecorderSnapshot {
  bool isRecording = false;
  double elapsedSeconds = 0;
  int64_t frameCount = 0;
  int64_t droppedCount = 0;
  double audioLevel = -1;  // -1 while no sound capture runs
};

}  // namespace orvane

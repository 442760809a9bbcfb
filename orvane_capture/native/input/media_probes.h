#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvane {

// What ProbeVideoFile finds in a video; all zero or false when the file cannot be read.
struct VideoFacts {
  bool ok = false;  // width and height at least 2, duration above 0
  uint32_t width = 0;
  uint32_t height = 0;
  double durationSeconds = 0;
  double frameRate = 0;
  bool hasAudio = false;
};

VideoFacts ProbeVideoFile(const std::string& path);

// An imported video's frame count: duration x frame rate (a negative rate counts as 0), cut
// toward zero.
int64_t VideoFrameCount(const VideoFacts& facts);

// The video samples of a file that can be read whole (a take cut short by a crash may end in a
// fragment written only in part), and where the last of them ends in seconds. Zero when the file
// has no readable video.
struct WholeVideoSamples {
  int64_t count = 0;
  double endSeconds = 0;
};
WholeVideoSamples CountWholeVideoSamples(const std::string& path);

// How long a sound file lasts; 0, and one log line, when it is missing, unreadable or has no sound.
double AudioFileDuration(const std::string& path);

// Where audible sound starts in a take, less 0.15 s, never below 0; 0 when nothing can be decided.
// Decodes the sound as 16 kHz mono; runs on a worker.
double DetectLeadingSilence(const std::string& videoPath);

// Fingerprints of evenly spaced decoded frames (`frames` brought to 2..60); equal neighbours show
// frames whose sampled bytes did not change. Empty when the file cannot be read.
std::vector<uint64_t> FingerprintFrames(const std::string& videoPath, int frames);

}  // namespace orvane

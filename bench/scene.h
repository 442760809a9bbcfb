#pragma once

// The screens a recording benchmark records: a client in a process of its own paints them at twice
// the recording rate, each picture carrying its number in a block code, so that the recorded file
// tells how many pictures were written, repeated or lost.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

namespace orvane::bench {

enum class Scene {
  fullMotion,  // every pixel moves every picture: bands of texture sliding at different speeds
  desktop,     // a still desktop, a terminal scrolling text in a quarter of it, and a moving cursor
};

const char* SceneName(Scene scene);

// Where a scene draws its picture number, in screen pixels.
struct CodeSpot {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};
CodeSpot CodeSpotOf(Scene scene);

// The number of the picture in a grey crop of the code spot (one byte a pixel, `stride` bytes a
// row), or none when the code cannot be read.
std::optional<uint32_t> ReadFrameCode(const uint8_t* grey, int stride);

// A process painting a scene on the whole screen of $DISPLAY until this object goes.
class ScenePainter {
 public:
  // Returns once the first picture is on the screen, or the painter has failed.
  ScenePainter(Scene scene, int picturesPerSecond);
  ~ScenePainter();
  bool running() const { return pid_ > 0; }
  ScenePainter(const ScenePainter&) = delete;
  ScenePainter& operator=(const ScenePainter&) = delete;

  // Pictures painted, and pictures skipped because the painter was late: a scene that could not keep
  // up limits the different pictures any recorder can show.
  uint64_t painted() const;
  uint64_t skipped() const;

  struct Counts;  // kept in memory the painter's process shares

 private:
  void Stop();
  pid_t pid_ = -1;
  Counts* counts_ = nullptr;  // shared with the painter's process
};

// What a recorded file shows.
struct FrameTally {
  int64_t written = 0;     // pictures in the file
  int64_t distinct = 0;    // different picture numbers among them
  int64_t unreadable = 0;  // pictures whose number could not be read
  int64_t longestHold = 0;  // most pictures in a row with the same number: how long the file froze
  int64_t fileBytes = 0;
  bool ok = false;
};
FrameTally TallyFrames(const std::string& path, Scene scene);

}  // namespace orvane::bench

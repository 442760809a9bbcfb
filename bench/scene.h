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

// Starts painting `scene` on the whole screen of $DISPLAY at `picturesPerSecond`; the painter's
// process id, or -1.
pid_t StartScene(Scene scene, int picturesPerSecond);
void StopScene(pid_t painter);

// What a recorded file shows.
struct FrameTally {
  int64_t written = 0;     // pictures in the file
  int64_t distinct = 0;    // different picture numbers among them
  int64_t unreadable = 0;  // pictures whose number could not be read
  int64_t fileBytes = 0;
  bool ok = false;
};
FrameTally TallyFrames(const std::string& path, Scene scene);

}  // namespace orvane::bench

/*
 * Paints numbered test pictures in a forked child and later reads those numbers back from a
 * recorded video. The ScenePainter constructor maps shared counters, forks, and waits on a pipe
 * until the child has put its first picture on the screen. The child draws into a shared memory
 * segment, asks the X server to copy it, and waits for the server before drawing again.
 * TallyFrames decodes only the crop that CodeSpotOf gives, the same spot the painters draw on, so
 * drawing and reading must keep one layout of blocks.
 */
#include "scene.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <set>
#include <vector>

#include "bench_support.h"
#include <orvane_capture/native/platform/x11/xcb_handles.h>

namespace orvane::bench {
namespace {

// The picture number: one row of blocks for its bits and one below with their opposites, so that
// each bit is read against its own counterpart whatever the encoder did to the brightness.
constexpr int kCodeBits = 20;
constexpr int kBlock = 16;
constexpr int kCodeWidth = kCodeBits * kBlock;
constexpr int kCodeHeight = 2 * kBlock;
// Least difference, in grey levels out of 255, between the mean of a block and that of its
// opposite for the bit to count as read.
constexpr int kLeastContrast = 48;

// The terminal of the desktop scene: a quarter of the screen, its number in the title bar.
constexpr int kTerminalX = 900;
constexpr int kTerminalY = 470;
constexpr int kTerminalWidth = kWidth / 2;
constexpr int kTerminalHeight = kHeight / 2;
constexpr int kTitleHeight = 40;
constexpr int kCellWidth = 8;
constexpr int kCellHeight = 16;
constexpr int kLinesPerSecond = 30;

// FullMotionPainter masks offsets with this width less one, which is a modulo only for a power of
// two. Both noise cell sizes, 128 and 16, must also divide it, or the pattern would break at the
// wrap.
constexpr int kTextureWidth = 4096;  // a power of two: the bands wrap around it
constexpr int kBands = 8;

class Random {
 public:
  explicit Random(uint32_t seed) : state_(seed) {}
  uint32_t Next() {
    // Unsigned overflow wraps, which gives the modulo this generator needs. A fixed seed therefore
    // draws the same scene on every run. The low bits of such a generator repeat soonest, so Next
    // drops eight of them.
    state_ = state_ * 1664525u + 1013904223u;
    return state_ >> 8;
  }
  // Gives 0 to limit - 1; the limit must be positive, since zero would divide by zero.
  int Below(int limit) { return static_cast<int>(Next() % static_cast<uint32_t>(limit)); }

 private:
  uint32_t state_;
};

uint32_t Rgb(int r, int g, int b) {
  // Without the clamp a channel out of range would spill into its neighbours: Rgb(300, -5, 16)
  // gives 0xFF0010.
  const auto clamp = [](int v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); };
  return clamp(r) << 16 | clamp(g) << 8 | clamp(b);
}

// Bit 0 is the leftmost column. The stride counts pixels, not bytes, and only the low 20 bits are
// drawn, so numbers repeat after 1048576 pictures.
void DrawFrameCode(uint32_t* pixels, int stride, CodeSpot spot, uint32_t number) {
  for (int bit = 0; bit < kCodeBits; ++bit) {
    const bool on = (number >> bit & 1u) != 0;
    for (int row = 0; row < 2; ++row) {
      // A set bit is white above black and a clear one black above white; ReadFrameCode takes the
      // sign of upper minus lower.
      const uint32_t colour = on != (row == 1) ? 0xFFFFFF : 0x000000;
      for (int y = 0; y < kBlock; ++y) {
        uint32_t* line = pixels + static_cast<ptrdiff_t>(spot.y + row * kBlock + y) * stride + spot.x + bit * kBlock;
        std::fill(line, line + kBlock, colour);
      }
    }
  }
}

// A System V segment the server reads the pictures from, and the override-redirect window over the
// whole screen they are put on.
class ShmCanvas {
 public:
  ~ShmCanvas() {
    if (memory_ != nullptr) shmdt(memory_);
  }

  bool Open() {
    int screenNumber = 0;
    connection_ = XcbConnect(nullptr, &screenNumber);
    if (!connection_) return false;
    xcb_connection_t* c = connection_.get();
    screen_ = XcbScreen(c, screenNumber);
    if (screen_ == nullptr) return false;
    const int id = shmget(IPC_PRIVATE, static_cast<size_t>(kWidth) * kHeight * 4, IPC_CREAT | 0600);
    if (id < 0) return false;
    void* memory = shmat(id, nullptr, 0);
    // shmat reports failure as -1, not as null. The member is set only after this test, so the
    // destructor detaches nothing but a real mapping.
    if (memory == reinterpret_cast<void*>(-1)) {
      shmctl(id, IPC_RMID, nullptr);
      return false;
    }
    memory_ = static_cast<uint32_t*>(memory);
    segment_ = xcb_generate_id(c);
    XcbReply<xcb_generic_error_t> error(xcb_request_check(c, xcb_shm_attach_checked(c, segment_, id, 0)));
    // The checked attach has waited for the server's answer, so both sides are done with the id.
    // Marked for removal now, the segment lasts until the last of them detaches, and nothing is
    // left behind even when this process is killed.
    shmctl(id, IPC_RMID, nullptr);
    if (error) return false;
    window_ = xcb_generate_id(c);
    // The values must follow the order of the mask's bits: back pixel first, then
    // override-redirect, which keeps a window manager from placing or framing the window.
    const uint32_t attributes[] = {0, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, screen_->root, 0, 0, kWidth, kHeight, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, attributes);
    xcb_map_window(c, window_);
    gc_ = xcb_generate_id(c);
    xcb_create_gc(c, gc_, window_, 0, nullptr);
    return Sync();
  }

  uint32_t* pixels() { return memory_; }
  static constexpr int stride() { return kWidth; }

  // Copies a rectangle of the segment to the same place in the window. The request is only queued
  // here: the pixels must stay untouched until Sync has returned.
  void Put(int x, int y, int width, int height) {
    xcb_shm_put_image(connection_.get(), window_, gc_, kWidth, kHeight, static_cast<uint16_t>(x),
                      static_cast<uint16_t>(y), static_cast<uint16_t>(width), static_cast<uint16_t>(height),
                      static_cast<int16_t>(x), static_cast<int16_t>(y), screen_->root_depth,
                      XCB_IMAGE_FORMAT_Z_PIXMAP, 0, segment_, 0);
  }

  void MovePointer(int x, int y) {
    // With no source window the move is unconditional, and with the root as destination the
    // coordinates are absolute.
    xcb_warp_pointer(connection_.get(), XCB_NONE, screen_->root, 0, 0, 0, 0, static_cast<int16_t>(x),
                     static_cast<int16_t>(y));
  }

  // Waits until the server has done everything asked, so the segment may be drawn on again.
  bool Sync() {
    xcb_connection_t* c = connection_.get();
    // The server handles a client's requests in order, so the answer to this small question proves
    // the earlier ones are done. Waiting for it also flushes the queue. A null reply means the
    // connection has failed.
    XcbReply<xcb_get_input_focus_reply_t> reply(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return reply != nullptr;
  }

 private:
  XcbConnectionPtr connection_;
  xcb_screen_t* screen_ = nullptr;
  uint32_t* memory_ = nullptr;
  xcb_shm_seg_t segment_ = 0;
  xcb_window_t window_ = 0;
  xcb_gcontext_t gc_ = 0;
};

// Prepare runs once and builds what later pictures reuse; Paint then draws one picture and queues
// its copy. Neither waits for the server, which is left to the caller.
class Painter {
 public:
  virtual ~Painter() = default;
  virtual void Prepare(ShmCanvas& canvas) = 0;
  virtual void Paint(ShmCanvas& canvas, uint32_t number, double seconds) = 0;
};

// Value noise of two scales and a grain, wrapping across the texture's width, slid band by band.
class FullMotionPainter : public Painter {
 public:
  void Prepare(ShmCanvas& canvas) override {
    canvas.MovePointer(kWidth / 2, kHeight / 2);
    texture_.resize(static_cast<size_t>(kTextureWidth) * kHeight);
    Random random(7);
    const auto grid = [&random](int cell, int amplitude) {
      const int columns = kTextureWidth / cell;
      // Sampling reads the grid row below the current one, so the rows must reach past the last
      // line of the picture.
      const int rows = kHeight / cell + 2;
      std::vector<int> values(static_cast<size_t>(columns) * rows * 3);
      // Evenly spread from -amplitude to +amplitude: for 110, Below(221) - 110 gives -110 to 110.
      for (int& v : values) v = random.Below(2 * amplitude + 1) - amplitude;
      return std::make_pair(columns, values);
    };
    const auto [coarseColumns, coarse] = grid(128, 110);
    const auto [fineColumns, fine] = grid(16, 45);
    const auto sample = [](const std::vector<int>& values, int columns, int cell, int x, int y, int channel) {
      const int gx = x / cell;
      const int gy = y / cell;
      const double fx = static_cast<double>(x % cell) / cell;
      const double fy = static_cast<double>(y % cell) / cell;
      const auto at = [&](int cx, int cy) {
        // The column after the last one is column 0 again, so the right edge of the texture blends
        // into its left edge and the wrap in Paint shows no seam.
        return values[(static_cast<size_t>(cy) * columns + static_cast<size_t>(cx % columns)) * 3 + channel];
      };
      // Bilinear blend of the four grid points around the pixel. With cells of 128, x = 160 lies a
      // quarter into cell 1, so it takes 0.75 of point 1 and 0.25 of point 2.
      const double top = at(gx, gy) * (1 - fx) + at(gx + 1, gy) * fx;
      const double bottom = at(gx, gy + 1) * (1 - fx) + at(gx + 1, gy + 1) * fx;
      return top * (1 - fy) + bottom * fy;
    };
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kTextureWidth; ++x) {
        int channel[3];
        // One detail value serves the three channels, so the fine noise changes brightness and not
        // hue.
        const double detail = sample(fine, fineColumns, 16, x, y, 0);
        for (int i = 0; i < 3; ++i) {
          // The sum can run from 128 - 110 - 45 - 12 = -39 to 128 + 110 + 45 + 12 = 295; Rgb
          // clamps it.
          channel[i] = 128 + static_cast<int>(sample(coarse, coarseColumns, 128, x, y, i) + detail) +
                       random.Below(25) - 12;
        }
        texture_[static_cast<size_t>(y) * kTextureWidth + x] = Rgb(channel[0], channel[1], channel[2]);
      }
    }
  }

  void Paint(ShmCanvas& canvas, uint32_t number, double) override {
    uint32_t* pixels = canvas.pixels();
    for (int band = 0; band < kBands; ++band) {
      // Pixels a picture, alternating in direction and growing with the band: 1, -3, 5, -7 and so
      // on to -15.
      const int speed = (band % 2 == 0 ? 1 : -1) * (1 + 2 * band);
      // The mask also brings negative products into the texture: picture 1 at speed -3 starts at
      // 4093. The product is taken in 64 bits because number times 15 can pass 32.
      const int offset = static_cast<int>((static_cast<int64_t>(number) * speed) & (kTextureWidth - 1));
      // Each band ends where the next begins and the last ends at kHeight, so the rounding of the
      // division leaves no row unpainted.
      const int first = band * kHeight / kBands;
      const int last = (band + 1) * kHeight / kBands;
      for (int y = first; y < last; ++y) {
        const uint32_t* source = texture_.data() + static_cast<size_t>(y) * kTextureWidth;
        uint32_t* target = pixels + static_cast<size_t>(y) * ShmCanvas::stride();
        // Pixels left before the texture's right edge; the rest of the row continues from its
        // column 0. At offset 4093 the head is 3 pixels. This holds as long as the screen is no
        // wider than the texture.
        const int head = std::min(kWidth, kTextureWidth - offset);
        std::memcpy(target, source + offset, static_cast<size_t>(head) * 4);
        if (head < kWidth) std::memcpy(target + head, source, static_cast<size_t>(kWidth - head) * 4);
      }
    }
    // Drawn after the bands, which have just overwritten the code of the previous picture.
    DrawFrameCode(pixels, ShmCanvas::stride(), CodeSpotOf(Scene::fullMotion), number);
    canvas.Put(0, 0, kWidth, kHeight);
  }

 private:
  std::vector<uint32_t> texture_;
};

// Made-up glyphs of 8 x 16 pixels: strokes in a 6 x 10 box, enough to look like text to an encoder.
class GlyphSet {
 public:
  GlyphSet() {
    Random random(11);
    for (auto& glyph : glyphs_) {
      glyph.fill(0);
      for (int row = 3; row < 13; ++row) {
        for (int column = 1; column < 7; ++column) {
          if (random.Below(100) < 38) glyph[row] |= static_cast<uint8_t>(1u << column);
        }
      }
    }
  }

  // Paints the whole cell, paper included, so whatever was there needs no clearing. Nothing is
  // clipped: the cell must lie inside the picture and the glyph be below kCount.
  void Draw(uint32_t* pixels, int stride, int x, int y, int glyph, uint32_t ink, uint32_t paper) const {
    for (int row = 0; row < kCellHeight; ++row) {
      uint32_t* line = pixels + static_cast<ptrdiff_t>(y + row) * stride + x;
      for (int column = 0; column < kCellWidth; ++column) {
        line[column] = (glyphs_[glyph][row] >> column & 1u) != 0 ? ink : paper;
      }
    }
  }

  static constexpr int kCount = 94;

 private:
  std::array<std::array<uint8_t, kCellHeight>, kCount> glyphs_{};
};

// A wallpaper with two still windows of text, a terminal printing lines, and the cursor going round.
class DesktopPainter : public Painter {
 public:
  explicit DesktopPainter(int picturesPerSecond) : picturesPerSecond_(picturesPerSecond), random_(3) {}

  void Prepare(ShmCanvas& canvas) override {
    uint32_t* pixels = canvas.pixels();
    for (int y = 0; y < kHeight; ++y) {
      const uint32_t colour = Rgb(30 + y * 40 / kHeight, 60 + y * 50 / kHeight, 110 + y * 60 / kHeight);
      std::fill(pixels + static_cast<size_t>(y) * kWidth, pixels + static_cast<size_t>(y + 1) * kWidth, colour);
    }
    FillRect(pixels, 0, 0, kWidth, 32, Rgb(40, 40, 44));
    DrawWindow(pixels, 120, 110, 700, 820);
    DrawWindow(pixels, 860, 80, 900, 360);
    FillRect(pixels, kTerminalX, kTerminalY, kTerminalWidth, kTitleHeight, Rgb(52, 52, 56));
    FillRect(pixels, kTerminalX, kTerminalY + kTitleHeight, kTerminalWidth, kTerminalHeight - kTitleHeight,
             kTerminalPaper);
    // Starts with a full terminal, so the first Scroll already has text to move.
    for (int line = 0; line < TextLines(); ++line) DrawTextLine(pixels, line);
    canvas.Put(0, 0, kWidth, kHeight);
  }

  void Paint(ShmCanvas& canvas, uint32_t number, double seconds) override {
    uint32_t* pixels = canvas.pixels();
    // Lines due by this picture, from its number and not from the clock: at 60 pictures a second,
    // picture 5 is due 5 * 30 / 60 = 2 lines. After skipped pictures the loop prints several lines
    // to catch up.
    const int64_t lines = static_cast<int64_t>(number) * kLinesPerSecond / picturesPerSecond_;
    for (; printed_ < lines; ++printed_) Scroll(pixels);
    DrawFrameCode(pixels, ShmCanvas::stride(), CodeSpotOf(Scene::desktop), number);
    // The title bar with the code is inside this rectangle, so the number and the text reach the
    // screen in one copy. The rest stays as Prepare sent it.
    canvas.Put(kTerminalX, kTerminalY, kTerminalWidth, kTerminalHeight);
    // One turn in 4 seconds. As y grows downwards, the cursor goes clockwise from the right: at 1
    // s it is 350 pixels below the centre.
    const double angle = seconds * 2 * M_PI / 4;
    canvas.MovePointer(kWidth / 2 + static_cast<int>(700 * std::cos(angle)),
                       kHeight / 2 + static_cast<int>(350 * std::sin(angle)));
  }

 private:
  static constexpr uint32_t kTerminalPaper = 0x1E1E1E;
  static constexpr int kTextTop = kTerminalY + kTitleHeight + 4;

  // The 4 is the gap in kTextTop. The division drops a partial row, so the last line stays inside
  // the terminal.
  static int TextLines() { return (kTerminalHeight - kTitleHeight - 4) / kCellHeight; }

  static void FillRect(uint32_t* pixels, int x, int y, int width, int height, uint32_t colour) {
    for (int row = y; row < y + height; ++row) {
      std::fill(pixels + static_cast<size_t>(row) * kWidth + x, pixels + static_cast<size_t>(row) * kWidth + x + width,
                colour);
    }
  }

  void DrawWindow(uint32_t* pixels, int x, int y, int width, int height) {
    FillRect(pixels, x, y, width, 30, Rgb(220, 220, 224));
    FillRect(pixels, x, y + 30, width, height - 30, Rgb(250, 250, 250));
    for (int line = 0; line * 22 + 50 < height - 20; ++line) {
      // Needs a width of at least 200, or Below would get no positive limit. A width of 700 gives
      // 20 to 82 cells, the longest ending 668 pixels in.
      const int length = 20 + random_.Below(width / kCellWidth - 24);
      for (int column = 0; column < length; ++column) {
        if (random_.Below(7) == 0) continue;  // spaces between words
        glyphs_.Draw(pixels, kWidth, x + 12 + column * kCellWidth, y + 44 + line * 22,
                     random_.Below(GlyphSet::kCount), Rgb(30, 30, 30), Rgb(250, 250, 250));
      }
    }
  }

  void DrawTextLine(uint32_t* pixels, int line) {
    const int y = kTextTop + line * kCellHeight;
    FillRect(pixels, kTerminalX, y, kTerminalWidth, kCellHeight, kTerminalPaper);
    const int columns = kTerminalWidth / kCellWidth - 2;
    const int length = 12 + random_.Below(columns - 12);
    // The tag is 3 to 8 green cells followed by one blank. Lines have at least 12 cells, so that
    // blank always falls within the line.
    const int tag = 3 + random_.Below(6);
    for (int column = 0; column < length; ++column) {
      if (column == tag || (column > tag && random_.Below(6) == 0)) continue;
      const uint32_t ink = column < tag ? Rgb(110, 210, 110) : Rgb(200, 200, 200);
      glyphs_.Draw(pixels, kWidth, kTerminalX + 8 + column * kCellWidth, y, random_.Below(GlyphSet::kCount), ink,
                   kTerminalPaper);
    }
  }

  void Scroll(uint32_t* pixels) {
    const int last = TextLines() - 1;
    // Must go from top to bottom: each row is read from one text line below, before the loop gets
    // there to overwrite it.
    for (int y = kTextTop; y < kTextTop + last * kCellHeight; ++y) {
      std::memcpy(pixels + static_cast<size_t>(y) * kWidth + kTerminalX,
                  pixels + static_cast<size_t>(y + kCellHeight) * kWidth + kTerminalX,
                  static_cast<size_t>(kTerminalWidth) * 4);
    }
    DrawTextLine(pixels, last);
  }

  int picturesPerSecond_;
  Random random_;
  GlyphSet glyphs_;
  int64_t printed_ = 0;
};

// Takes a time on the monotonic clock. The deadline is absolute, so time spent painting does not
// add up as drift, and one already past returns at once.
void SleepUntil(double seconds) {
  timespec due{};
  due.tv_sec = static_cast<time_t>(seconds);
  due.tv_nsec = static_cast<long>((seconds - static_cast<double>(due.tv_sec)) * 1e9);
  clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr);
}

}  // namespace

// Built in a shared mapping: the child adds and the parent reads while it runs, hence the atomics.
struct ScenePainter::Counts {
  std::atomic<uint64_t> painted{0};
  std::atomic<uint64_t> skipped{0};
};

namespace {

// Tells `ready` once the scene is on the screen, then paints until killed.
[[noreturn]] void PaintForever(Scene scene, int picturesPerSecond, int ready, ScenePainter::Counts& counts) {
  ShmCanvas canvas;
  // _exit skips the exit handlers and the unflushed output copied from the parent by fork. The
  // pipe closes with the process, which ends the parent's wait.
  if (!canvas.Open()) _exit(1);
  std::unique_ptr<Painter> painter;
  if (scene == Scene::fullMotion) {
    painter = std::make_unique<FullMotionPainter>();
  } else {
    painter = std::make_unique<DesktopPainter>(picturesPerSecond);
  }
  painter->Prepare(canvas);
  // Taken after Prepare, so the time spent building the scene makes no picture late.
  const double start = MonotonicSeconds();
  for (uint32_t number = 0;; ++number) {
    // A late picture is skipped rather than shown late, so numbers stay on the clock.
    const double due = start + static_cast<double>(number) / picturesPerSecond;
    // Late means more than one whole period behind; a picture less late than that is painted at
    // once. A skipped number never reaches the screen and leaves a gap in the sequence.
    if (MonotonicSeconds() > due + 1.0 / picturesPerSecond) {
      ++counts.skipped;
      continue;
    }
    SleepUntil(due);
    painter->Paint(canvas, number, due - start);
    // Must come before the next Paint, which writes on the segment the server is reading. It fails
    // when the connection to the server is gone, and the painter then ends.
    if (!canvas.Sync()) _exit(0);
    ++counts.painted;
    if (number == 0) {
      const char byte = 1;
      if (write(ready, &byte, 1) != 1) _exit(1);
      close(ready);
    }
  }
}

}  // namespace

const char* SceneName(Scene scene) { return scene == Scene::fullMotion ? "full motion" : "typical desktop"; }

CodeSpot CodeSpotOf(Scene scene) {
  if (scene == Scene::fullMotion) return {32, 32, kCodeWidth, kCodeHeight};
  // In the title bar, 8 pixels from the right edge: 4 + 32 pixels fit its height of 40, and Scroll
  // never touches it.
  return {kTerminalX + kTerminalWidth - kCodeWidth - 8, kTerminalY + 4, kCodeWidth, kCodeHeight};
}

// The crop must start at the code's corner and hold 32 rows of at least 320 bytes.
std::optional<uint32_t> ReadFrameCode(const uint8_t* grey, int stride) {
  const auto mean = [&](int bit, int row) {
    int sum = 0;
    // Averages only the middle 8 x 8 pixels of a block, as compression blurs colours across its
    // edges.
    for (int y = kBlock / 4; y < kBlock * 3 / 4; ++y) {
      const uint8_t* line = grey + static_cast<ptrdiff_t>(row * kBlock + y) * stride + bit * kBlock;
      for (int x = kBlock / 4; x < kBlock * 3 / 4; ++x) sum += line[x];
    }
    return sum / (kBlock * kBlock / 4);
  };
  uint32_t number = 0;
  for (int bit = 0; bit < kCodeBits; ++bit) {
    const int difference = mean(bit, 0) - mean(bit, 1);
    // One doubtful bit rejects the whole number, since a wrong one would count as another picture.
    // Means of 200 and 60 read as 1; 120 and 100 differ by only 20 and give none.
    if (std::abs(difference) < kLeastContrast) return std::nullopt;
    if (difference > 0) number |= 1u << bit;
  }
  return number;
}

ScenePainter::ScenePainter(Scene scene, int picturesPerSecond) {
  // Mapped before the fork, so that both processes see the same counters. If this or the pipe
  // fails, pid_ stays -1 and running() is false.
  void* shared = mmap(nullptr, sizeof(Counts), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED) return;
  counts_ = ::new (shared) Counts;
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    close(ready[0]);
    PaintForever(scene, picturesPerSecond, ready[1], *counts_);
  }
  // With the parent's copy of the write end closed, a child that dies early makes the read return
  // 0 instead of blocking for ever.
  close(ready[1]);
  char byte = 0;
  ssize_t got = 0;
  do {
    got = pid_ > 0 ? read(ready[0], &byte, 1) : 0;
  } while (got < 0 && errno == EINTR);
  close(ready[0]);
  // No byte means that the fork or the painter failed; Stop reaps a child if there is one and
  // resets pid_.
  if (got != 1) Stop();
}

ScenePainter::~ScenePainter() {
  Stop();
  if (counts_ != nullptr) munmap(counts_, sizeof(Counts));
}

void ScenePainter::Stop() {
  // The test matters: kill with -1 would signal every process this user may signal. Resetting pid_
  // afterwards lets the destructor call Stop again without effect.
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  pid_ = -1;
}

uint64_t ScenePainter::painted() const { return counts_ != nullptr ? counts_->painted.load() : 0; }
uint64_t ScenePainter::skipped() const { return counts_ != nullptr ? counts_->skipped.load() : 0; }

FrameTally TallyFrames(const std::string& path, Scene scene) {
  FrameTally tally;
  const CodeSpot spot = CodeSpotOf(scene);
  const std::string crop = "crop=" + std::to_string(spot.width) + ":" + std::to_string(spot.height) + ":" +
                           std::to_string(spot.x) + ":" + std::to_string(spot.y);
  std::set<uint32_t> numbers;
  std::vector<uint8_t> picture(static_cast<size_t>(spot.width) * spot.height);
  size_t filled = 0;
  std::optional<uint32_t> previous;
  int64_t hold = 0;
  // Every decoded picture as it is in the file: no frame is repeated or dropped on the way.
  const bool decoded = ReadChildOutput(
      {"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-i", path, "-map", "0:v:0", "-fps_mode",
       "passthrough", "-vf", crop, "-f", "rawvideo", "-pix_fmt", "gray", "-"},
      [&](const uint8_t* data, size_t size) {
        while (size > 0) {
          // Output arrives in pieces that ignore picture borders. A picture is 320 x 32 = 10240
          // bytes, so a piece of 15000 completes one and leaves 4760 bytes in the buffer for the
          // next call.
          const size_t part = std::min(size, picture.size() - filled);
          std::memcpy(picture.data() + filled, data, part);
          filled += part;
          data += part;
          size -= part;
          if (filled < picture.size()) continue;
          filled = 0;
          ++tally.written;
          const std::optional<uint32_t> number = ReadFrameCode(picture.data(), spot.width);
          if (number) {
            numbers.insert(*number);
          } else {
            ++tally.unreadable;
          }
          // An unreadable picture ends the run: the numbers 7, 7, none, 7 give holds of 1, 2, 0,
          // 1.
          hold = number && number == previous ? hold + 1 : (number ? 1 : 0);
          tally.longestHold = std::max(tally.longestHold, hold);
          previous = number;
        }
      });
  tally.distinct = static_cast<int64_t>(numbers.size());
  struct stat info {};
  if (stat(path.c_str(), &info) == 0) tally.fileBytes = info.st_size;
  // Needs at least one complete picture besides a successful decode. The file size plays no part
  // and stays 0 when stat fails.
  tally.ok = decoded && tally.written > 0;
  return tally;
}

}  // namespace orvane::bench

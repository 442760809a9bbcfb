#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <time.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "av_onsets.h"
#include <orvane_capture/native/platform/x11/xcb_handles.h>

namespace orvane::video_test {

// The screen's own clock: a number painted in blocks at the top left of a screen, counting up
// `rate` times a second on a thread with its own connection. Each number's due time and the time
// the server had drawn it by are kept (CLOCK_MONOTONIC seconds), so a recorded picture tells when
// it was grabbed: between the due time of the number it shows and the drawing of the next one.
class PaintedClock {
 public:
  static constexpr int kBits = 16;
  static constexpr int kBlock = 16;
  static constexpr int kWidth = kBits * kBlock;
  static constexpr int kHeight = 2 * kBlock;

  struct Painted {
    uint32_t number = 0;
    double due = 0;
    double drawn = 0;
  };

  // Returns once the first number is on the screen of `display`, or the clock failed (`running`).
  PaintedClock(const std::string& display, int rate) : rate_(rate) {
    connection_ = XcbConnect(display.c_str(), nullptr);
    if (!connection_ || xcb_connection_has_error(connection_.get())) return;
    xcb_connection_t* c = connection_.get();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    window_ = xcb_generate_id(c);
    const uint32_t attributes[] = {screen->black_pixel, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, kWidth, kHeight, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
                      attributes);
    xcb_map_window(c, window_);
    for (auto [gc, colour] : {std::pair{&white_, screen->white_pixel}, std::pair{&black_, screen->black_pixel}}) {
      *gc = xcb_generate_id(c);
      xcb_create_gc(c, *gc, window_, XCB_GC_FOREGROUND, &colour);
    }
    if (!Sync()) return;
    thread_ = std::thread([this] { Run(); });
    while (running_ && Count() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~PaintedClock() { Stop(); }
  PaintedClock(const PaintedClock&) = delete;
  PaintedClock& operator=(const PaintedClock&) = delete;

  bool running() const { return running_; }
  void Stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
  }

  std::vector<Painted> PaintedSoFar() const {
    std::lock_guard lock(mutex_);
    return painted_;
  }
  // The number the screen showed at `seconds` (it was drawn by then), if any was.
  std::optional<uint32_t> ShownBy(double seconds) const {
    std::lock_guard lock(mutex_);
    std::optional<uint32_t> shown;
    for (const Painted& p : painted_) {
      if (p.drawn <= seconds) shown = p.number;
    }
    return shown;
  }
  // When the screen may have shown `number`: from its due time to the drawing of the number after it
  // (none while that is not drawn).
  std::optional<std::pair<double, double>> Showing(uint32_t number) const {
    std::lock_guard lock(mutex_);
    for (size_t i = 0; i < painted_.size(); ++i) {
      if (painted_[i].number != number) continue;
      const double until = i + 1 < painted_.size() ? painted_[i + 1].drawn : INFINITY;
      return std::pair{painted_[i].due, until};
    }
    return std::nullopt;
  }

  // The number a picture shows, from its luma plane (`stride` bytes a row, the clock at its top
  // left); none when the blocks cannot be read. Each bit is read against its opposite below it.
  static std::optional<uint32_t> Read(const uint8_t* luma, int stride) {
    const auto mean = [&](int bit, int row) {
      int sum = 0;
      for (int y = kBlock / 4; y < kBlock * 3 / 4; ++y) {
        const uint8_t* line = luma + static_cast<ptrdiff_t>(row * kBlock + y) * stride + bit * kBlock;
        for (int x = kBlock / 4; x < kBlock * 3 / 4; ++x) sum += line[x];
      }
      return sum / (kBlock * kBlock / 4);
    };
    uint32_t number = 0;
    for (int bit = 0; bit < kBits; ++bit) {
      const int difference = mean(bit, 0) - mean(bit, 1);
      if (std::abs(difference) < 48) return std::nullopt;
      if (difference > 0) number |= 1u << bit;
    }
    return number;
  }

 private:
  static double Now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
  }

  bool Sync() {
    xcb_connection_t* c = connection_.get();
    XcbReply<xcb_get_input_focus_reply_t> reply(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return reply != nullptr;
  }

  size_t Count() const {
    std::lock_guard lock(mutex_);
    return painted_.size();
  }

  void Run() {
    const double start = Now();
    for (uint32_t number = 0; running_; ++number) {
      const double due = start + static_cast<double>(number) / rate_;
      // A number that is already late is left out rather than drawn late, so numbers keep the time.
      if (Now() > due + 1.0 / rate_) continue;
      timespec at{};
      at.tv_sec = static_cast<time_t>(due);
      at.tv_nsec = static_cast<long>((due - static_cast<double>(at.tv_sec)) * 1e9);
      clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
      std::vector<xcb_rectangle_t> on;
      std::vector<xcb_rectangle_t> off;
      for (int bit = 0; bit < kBits; ++bit) {
        const bool set = (number >> bit & 1u) != 0;
        const auto x = static_cast<int16_t>(bit * kBlock);
        (set ? on : off).push_back({x, 0, kBlock, kBlock});
        (set ? off : on).push_back({x, kBlock, kBlock, kBlock});
      }
      xcb_connection_t* c = connection_.get();
      xcb_poly_fill_rectangle(c, window_, white_, static_cast<uint32_t>(on.size()), on.data());
      xcb_poly_fill_rectangle(c, window_, black_, static_cast<uint32_t>(off.size()), off.data());
      if (!Sync()) break;
      std::lock_guard lock(mutex_);
      painted_.push_back({number, due, Now()});
    }
    running_ = false;
  }

  const int rate_;
  XcbConnectionPtr connection_;
  xcb_window_t window_ = 0;
  xcb_gcontext_t white_ = 0;
  xcb_gcontext_t black_ = 0;
  std::atomic<bool> running_{true};
  mutable std::mutex mutex_;
  std::vector<Painted> painted_;
  std::thread thread_;
};

// What the pictures of a video file show of a painted clock, in the order they are in the file,
// and how long they last from the first picture's time to the end of the last.
struct ClockInPictures {
  std::vector<std::optional<uint32_t>> numbers;
  double length = 0;
  bool ok = false;
};

inline ClockInPictures ReadClockInPictures(const std::string& path) {
  ClockInPictures read;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return read;
  const int stream_index =
      avformat_find_stream_info(format, nullptr) < 0 ? -1 : av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  AVCodecContext* decoder = nullptr;
  if (stream_index >= 0) {
    const AVStream* stream = format->streams[stream_index];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    decoder = avcodec_alloc_context3(codec);
    if (decoder == nullptr || avcodec_parameters_to_context(decoder, stream->codecpar) < 0 ||
        avcodec_open2(decoder, codec, nullptr) < 0) {
      avcodec_free_context(&decoder);
    }
  }
  if (decoder == nullptr) {
    avformat_close_input(&format);
    return read;
  }
  const AVStream* stream = format->streams[stream_index];
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  double first = 0;
  double end = 0;
  const auto drain = [&] {
    while (avcodec_receive_frame(decoder, frame) >= 0) {
      read.numbers.push_back(PaintedClock::Read(frame->data[0], frame->linesize[0]));
      const double at = static_cast<double>(frame->best_effort_timestamp) * av_q2d(stream->time_base);
      if (read.numbers.size() == 1) first = at;
      end = std::max(end, at + PictureSeconds(*frame, *stream));
      av_frame_unref(frame);
    }
  };
  while (av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == stream_index && avcodec_send_packet(decoder, packet) >= 0) drain();
    av_packet_unref(packet);
  }
  avcodec_send_packet(decoder, nullptr);
  drain();
  read.length = end - first;
  read.ok = !read.numbers.empty();
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&decoder);
  avformat_close_input(&format);
  return read;
}

}  // namespace orvane::video_test

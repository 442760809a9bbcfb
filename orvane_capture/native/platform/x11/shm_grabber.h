#pragma once

#include <xcb/xcb.h>

#include <memory>

#include <orvane_capture/native/foundation/media_types.h>

namespace orvane {

// Grabs rectangles of the root window into shared-memory segments that the X server fills directly.
// Each grab goes into a segment nobody holds; the frame made of it (BGR0, the segment's own memory,
// no copy) gives the segment back when its last reference is released, on any thread. Grab and Close
// run on the thread that owns the connection.
class ShmGrabber {
 public:
  ShmGrabber() = default;
  ~ShmGrabber();
  ShmGrabber(const ShmGrabber&) = delete;
  ShmGrabber& operator=(const ShmGrabber&) = delete;

  // False when MIT-SHM is missing or the screen's pixels are not 32-bit little-endian BGRX.
  bool Init(xcb_connection_t* connection, const xcb_screen_t* screen, int maxSegments);

  // The rectangle of the root window, or none when the grab fails or every segment is held. *error
  // receives an errno value when shared memory could not be had, else 0.
  FramePtr Grab(int x, int y, int width, int height, int* error);

  // Detaches the free segments from the server; frames still held keep their memory until released.
  void Close();

 private:
  struct Segment;
  struct Pool;
  struct Lease;
  static void ReturnSegment(void* opaque, uint8_t* data);

  std::unique_ptr<Segment> Acquire(size_t size, int* error);
  std::unique_ptr<Segment> CreateSegment(size_t size, int* error);

  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = XCB_WINDOW_NONE;
  int maxSegments_ = 0;
  std::shared_ptr<Pool> pool_;
};

}  // namespace orvane

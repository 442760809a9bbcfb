/*
 * Captures rectangles of the root window through MIT-SHM and hands them out as frames without
 * copying. A grab takes a segment from the pool or creates one, lets the server fill it, and wraps
 * it in a buffer whose free callback puts it back. The pool is shared between the grabber and the
 * leases of its frames, so a frame may outlive the grabber. The pool's mutex guards the free list,
 * the count and the open flag, because frames can be released on other threads.
 */
#include "shm_grabber.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>

#include <cerrno>
#include <mutex>
#include <vector>

#include "xcb_handles.h"

namespace orvane {

struct ShmGrabber::Segment {
  xcb_shm_seg_t id = 0;
  uint8_t* memory = nullptr;
  size_t size = 0;
  ~Segment() {
    if (memory != nullptr) shmdt(memory);
  }
};

struct ShmGrabber::Pool {
  std::mutex mutex;
  std::vector<std::unique_ptr<Segment>> free;
  int count = 0;  // segments in existence, free or held by a frame
  bool open = true;
};

// What a frame's buffer owns: the segment, and a share of the pool to return it to.
struct ShmGrabber::Lease {
  std::shared_ptr<Pool> pool;
  std::unique_ptr<Segment> segment;
};

namespace {

const xcb_visualtype_t* RootVisual(const xcb_screen_t* screen) {
  for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem > 0; xcb_depth_next(&depths)) {
    for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem > 0; xcb_visualtype_next(&visuals)) {
      if (visuals.data->visual_id == screen->root_visual) return visuals.data;
    }
  }
  return nullptr;
}

// Depth and storage size differ: pixels of depth 24 are commonly stored in 32 bits. 0 means the
// server lists no format for the depth.
int BitsPerPixel(const xcb_setup_t* setup, uint8_t depth) {
  for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem > 0; xcb_format_next(&formats)) {
    if (formats.data->depth == depth) return formats.data->bits_per_pixel;
  }
  return 0;
}

}  // namespace

// Close still uses the connection, so the connection must outlive an initialised grabber.
ShmGrabber::~ShmGrabber() { Close(); }

bool ShmGrabber::Init(xcb_connection_t* connection, const xcb_screen_t* screen, int maxSegments) {
  // A repeated Init starts from nothing; if it then fails, there is no pool and Grab returns no
  // frame.
  Close();
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_shm_id);
  if (extension == nullptr || extension->present == 0) return false;
  XcbReply<xcb_shm_query_version_reply_t> version(
      xcb_shm_query_version_reply(connection, xcb_shm_query_version(connection), nullptr));
  if (!version) return false;
  const xcb_setup_t* setup = xcb_get_setup(connection);
  const xcb_visualtype_t* visual = RootVisual(screen);
  // With these masks and least significant byte first, a pixel lies in memory as blue, green, red
  // and an unused byte, which is what Grab declares as BGR0.
  if (visual == nullptr || (screen->root_depth != 24 && screen->root_depth != 32) ||
      BitsPerPixel(setup, screen->root_depth) != 32 || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST ||
      visual->red_mask != 0xFF0000 || visual->green_mask != 0xFF00 || visual->blue_mask != 0xFF) {
    return false;
  }
  connection_ = connection;
  root_ = screen->root;
  maxSegments_ = maxSegments;
  pool_ = std::make_shared<Pool>();
  return true;
}

std::unique_ptr<ShmGrabber::Segment> ShmGrabber::CreateSegment(size_t size, int* error) {
  const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
  if (id < 0) {
    *error = errno;
    return nullptr;
  }
  auto segment = std::make_unique<Segment>();
  void* memory = shmat(id, nullptr, 0);
  if (memory == reinterpret_cast<void*>(-1)) {
    *error = errno;
    shmctl(id, IPC_RMID, nullptr);
    return nullptr;
  }
  segment->memory = static_cast<uint8_t*>(memory);
  segment->size = size;
  segment->id = xcb_generate_id(connection_);
  // The checked request waits for the server's answer, so the server has attached or refused
  // before the segment is marked for removal below.
  XcbReply<xcb_generic_error_t> attachError(
      xcb_request_check(connection_, xcb_shm_attach_checked(connection_, segment->id, id, 0)));
  // Once both sides are attached the segment goes away with its last user, even after a crash.
  shmctl(id, IPC_RMID, nullptr);
  if (attachError) return nullptr;
  return segment;
}

// Reuses a free segment of exactly this size and drops the others it meets on the way. With a
// limit of 3, two free segments of an old size and one held, the count falls from 3 to 1 and then
// rises to 2 for the new segment.
std::unique_ptr<ShmGrabber::Segment> ShmGrabber::Acquire(size_t size, int* error) {
  std::vector<std::unique_ptr<Segment>> stale;
  std::unique_ptr<Segment> segment;
  {
    std::lock_guard lock(pool_->mutex);
    while (!pool_->free.empty() && !segment) {
      std::unique_ptr<Segment> candidate = std::move(pool_->free.back());
      pool_->free.pop_back();
      if (candidate->size == size) {
        segment = std::move(candidate);
      } else {
        --pool_->count;
        stale.push_back(std::move(candidate));
      }
    }
    // At the limit with nothing free, the grab is given up rather than waiting for a frame; *error
    // stays 0.
    if (!segment && pool_->count >= maxSegments_) return nullptr;
    // The place is reserved under the lock, before the slow creation outside it, and given back
    // below if creation fails.
    if (!segment) ++pool_->count;
  }
  // Segments of an earlier size are no longer needed.
  for (const auto& old : stale) xcb_shm_detach(connection_, old->id);
  if (segment) return segment;
  segment = CreateSegment(size, error);
  if (!segment) {
    std::lock_guard lock(pool_->mutex);
    --pool_->count;
  }
  return segment;
}

// Runs on whichever thread drops the last reference to the frame, so it touches the pool but not
// the connection.
void ShmGrabber::ReturnSegment(void* opaque, uint8_t* /*data*/) {
  // Declared before the lock so that it is destroyed after it: the lease may hold the last share
  // of the pool, and with it the mutex.
  std::unique_ptr<Lease> lease(static_cast<Lease*>(opaque));
  std::lock_guard lock(lease->pool->mutex);
  if (lease->pool->open) {
    lease->pool->free.push_back(std::move(lease->segment));
  } else {
    --lease->pool->count;
    lease->segment.reset();
  }
}

FramePtr ShmGrabber::Grab(int x, int y, int width, int height, int* error) {
  *error = 0;
  if (!pool_ || width <= 0 || height <= 0) return nullptr;
  const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  std::unique_ptr<Segment> segment = Acquire(size, error);
  if (!segment) return nullptr;

  auto lease = std::make_unique<Lease>();
  lease->pool = pool_;
  lease->segment = std::move(segment);
  // The reply arrives after the server has written the pixels, so the memory is complete once it
  // is here.
  XcbReply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
      connection_,
      xcb_shm_get_image(connection_, root_, static_cast<int16_t>(x), static_cast<int16_t>(y),
                        static_cast<uint16_t>(width), static_cast<uint16_t>(height), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP,
                        lease->segment->id, 0),
      nullptr));
  uint8_t* memory = lease->segment->memory;
  FramePtr frame(av_frame_alloc());
  AVBufferRef* buffer = nullptr;
  if (reply && reply->size == size && frame) {
    buffer = av_buffer_create(memory, size, &ShmGrabber::ReturnSegment, lease.get(), 0);
  }
  if (buffer == nullptr) {
    // Without a buffer no callback will run, so the segment is returned by hand.
    ReturnSegment(lease.release(), memory);
    return nullptr;
  }
  lease.release();  // the buffer owns it now
  frame->buf[0] = buffer;
  frame->data[0] = memory;
  frame->linesize[0] = width * 4;
  frame->width = width;
  frame->height = height;
  frame->format = AV_PIX_FMT_BGR0;
  frame->color_range = AVCOL_RANGE_JPEG;
  return frame;
}

void ShmGrabber::Close() {
  if (!pool_) return;
  std::vector<std::unique_ptr<Segment>> free;
  {
    std::lock_guard lock(pool_->mutex);
    // From here on, frames still held free their segment on release instead of putting it back.
    pool_->open = false;
    free.swap(pool_->free);
    pool_->count -= static_cast<int>(free.size());
  }
  if (xcb_connection_has_error(connection_) == 0) {
    for (const auto& segment : free) xcb_shm_detach(connection_, segment->id);
    // Detach requests have no reply to wait for, so they are pushed out of the output buffer here.
    xcb_flush(connection_);
  }
  pool_.reset();
  connection_ = nullptr;
}

}  // namespace orvane

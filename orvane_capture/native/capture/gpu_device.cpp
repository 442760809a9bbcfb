/*
 * Checks that the conversion and encoding libraries offer what is needed, and allocates the frames
 * that pass between them. The frame functions do not depend on GpuDevice and return null on
 * failure, so callers must test the result.
 */
#include "gpu_device.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace orvane {
namespace {

FramePtr AllocateFrame(AVPixelFormat format, int width, int height) {
  FramePtr frame(av_frame_alloc());
  if (!frame) return nullptr;
  // av_frame_get_buffer sizes the planes from these three fields, so they must be set first.
  frame->format = format;
  frame->width = width;
  frame->height = height;
  if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
  return frame;
}

}  // namespace

bool GpuDevice::Create() {
  // Only success is remembered; after a failure the next call checks again.
  if (created_) return true;
  created_ = sws_isSupportedInput(AV_PIX_FMT_BGRA) > 0 && sws_isSupportedInput(AV_PIX_FMT_BGR0) > 0 &&
             sws_isSupportedOutput(AV_PIX_FMT_NV12) > 0 && avcodec_find_encoder_by_name("libx264") != nullptr;
  return created_;
}

FramePtr CreateBgraFrame(int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  FramePtr frame = AllocateFrame(AV_PIX_FMT_BGRA, width, height);
  if (frame) frame->color_range = AVCOL_RANGE_JPEG;
  return frame;
}

FramePtr CreateNv12Frame(int width, int height) {
  width &= ~1;
  height &= ~1;
  if (width < 2 || height < 2) return nullptr;
  FramePtr frame = AllocateFrame(AV_PIX_FMT_NV12, width, height);
  if (!frame) return nullptr;
  frame->color_range = AVCOL_RANGE_MPEG;
  frame->colorspace = AVCOL_SPC_BT709;
  frame->color_primaries = AVCOL_PRI_BT709;
  frame->color_trc = AVCOL_TRC_BT709;
  return frame;
}

FramePtr MakeVideoSample(const AVFrame& surface, int64_t sampleTime, int64_t sampleDuration) {
  FramePtr sample(av_frame_alloc());
  // Taking the reference also copies the surface's properties, so the times are set afterwards, on
  // the sample alone.
  if (!sample || av_frame_ref(sample.get(), &surface) < 0) return nullptr;
  sample->pts = sampleTime;
  sample->pkt_duration = sampleDuration;
  return sample;
}

}  // namespace orvane

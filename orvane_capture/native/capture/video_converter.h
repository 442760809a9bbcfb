#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "gpu_device.h"

struct SwsContext;

namespace orvane {

// A rectangle of a picture in whole pixels; right and bottom are exclusive.
struct SourceRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// Colour conversion and scaling of one picture into another: a captured or drawn BGRA/BGR0 picture,
// or a decoded one, into the NV12 encoder surface (BT.709, limited range) or into a BGRA picture.
// Captures of the surface's size go through BgrxToNv12, everything else through libswscale, whose
// bytes the former gives. Used by one thread at a time.
class VideoConverter {
 public:
  VideoConverter() = default;
  ~VideoConverter();
  VideoConverter(const VideoConverter&) = delete;
  VideoConverter& operator=(const VideoConverter&) = delete;

  // Prepares the conversion of inputWidth x inputHeight pictures into outputWidth x outputHeight ones;
  // may be called again, and replaces what it had. False when the device does not exist or a size is
  // not positive.
  bool Init(GpuDevice& device, int inputWidth, int inputHeight, int outputWidth, int outputHeight);

  // Fills the whole of `output` (NV12 or BGRA, any size) with `source` of `input`, or with the whole
  // input. RGB input is full range; YUV input is read with its own range and matrix (BT.709 unless
  // tagged otherwise). The rectangle is clamped into the input; one left empty is refused.
  bool Convert(const AVFrame& input, AVFrame& output, const std::optional<SourceRect>& source = std::nullopt);

  // Converts only `rects` of a BGR0/BGRA `input` into the same places of an NV12 `output` that is
  // no larger, leaving the rest of `output` as it was. Each rectangle must lie inside `output` on
  // even rows and columns.
  bool ConvertRegions(const AVFrame& input, AVFrame& output, const std::vector<SourceRect>& rects);

  void Release();

 private:
  struct ScalerKey {
    int sourceWidth = 0;
    int sourceHeight = 0;
    AVPixelFormat sourceFormat = AV_PIX_FMT_NONE;
    bool sourceFullRange = false;
    AVColorSpace sourceMatrix = AVCOL_SPC_UNSPECIFIED;
    int targetWidth = 0;
    int targetHeight = 0;
    AVPixelFormat targetFormat = AV_PIX_FMT_NONE;
    bool operator==(const ScalerKey&) const = default;
  };
  struct ScalerDeleter {
    void operator()(SwsContext* context) const;
  };

  using ScalerPtr = std::unique_ptr<SwsContext, ScalerDeleter>;

  static ScalerPtr MakeScaler(const ScalerKey& key);
  bool PrepareScaler(const ScalerKey& key);
  SwsContext* RegionScaler(const ScalerKey& key);

  ScalerPtr scaler_;
  ScalerKey key_;  // what scaler_ was made for
  // Scalers of the rectangles' sizes, the most recently used first: damage keeps its sizes.
  std::vector<std::pair<ScalerKey, ScalerPtr>> region_scalers_;
};

}  // namespace orvane

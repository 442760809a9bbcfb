/*
 * Converts pictures between pixel formats and sizes, through BgrxToNv12 where no scaling is needed
 * and the formats and even sizes allow it, and through libswscale otherwise. Convert needs a
 * successful Init first and then remakes its one scaler whenever the picture's sizes, formats or
 * colours differ from the scaler's key. ConvertRegions works without Init, from a small cache of
 * scalers of its own. Both make a reference-counted output writable before they take pointers into
 * it. Release drops the scaler and the cache, after which Convert refuses until the next Init.
 */
#include "video_converter.h"

#include <algorithm>

#include "bgrx_to_nv12.h"
#include <orvane_capture/native/foundation/diagnostics_log.h>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace orvane {
namespace {

bool IsRgb(AVPixelFormat format) {
  const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
  return descriptor != nullptr && (descriptor->flags & AV_PIX_FMT_FLAG_RGB) != 0;
}

// Matrix coefficients of a YUV picture; untagged pictures are taken as BT.709, like our own takes.
int Coefficients(AVColorSpace matrix) {
  switch (matrix) {
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
      return SWS_CS_ITU601;
    case AVCOL_SPC_SMPTE240M:
      return SWS_CS_SMPTE240M;
    case AVCOL_SPC_FCC:
      return SWS_CS_FCC;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
      return SWS_CS_BT2020;
    default:
      return SWS_CS_ITU709;
  }
}

// A capture's pixels converted without scaling into NV12, which BgrxToNv12 does as libswscale would
// at memory speed; its pairs of rows and of chroma pixels need an even size.
bool DirectToNv12(AVPixelFormat input, AVPixelFormat output, int width, int height) {
  // BGR0 and BGRA differ only in the meaning of the fourth byte, which NV12 has no place for. A
  // width of 1281 fails the test and goes through libswscale.
  return (input == AV_PIX_FMT_BGR0 || input == AV_PIX_FMT_BGRA) && output == AV_PIX_FMT_NV12 && width % 2 == 0 &&
         height % 2 == 0;
}

// left and top are the place in the output: ConvertRegions passes the rectangle's own corner,
// Convert passes 0, 0. Both must be even for the chroma offset to fall on a whole pair.
void ConvertDirect(const AVFrame& input, AVFrame& output, const SourceRect& from, int left, int top) {
  const int width = from.right - from.left;
  const int height = from.bottom - from.top;
  const uint8_t* pixels =
      input.data[0] + static_cast<ptrdiff_t>(from.top) * input.linesize[0] + static_cast<ptrdiff_t>(from.left) * 4;
  // The chroma row is halved but the byte offset is not: a U,V pair takes two bytes for two
  // pixels, so left = 100 is pair 50, at byte 100 again.
  BgrxToNv12(pixels, input.linesize[0], output.data[0] + static_cast<ptrdiff_t>(top) * output.linesize[0] + left,
             output.linesize[0], output.data[1] + static_cast<ptrdiff_t>(top / 2) * output.linesize[1] + left,
             output.linesize[1], width, height);
}

}  // namespace

void VideoConverter::ScalerDeleter::operator()(SwsContext* context) const { sws_freeContext(context); }

VideoConverter::~VideoConverter() { Release(); }

bool VideoConverter::Init(GpuDevice& device, int inputWidth, int inputHeight, int outputWidth, int outputHeight) {
  // Dropping the old scaler first means that a failed Init leaves Convert refusing, not working
  // with earlier settings.
  Release();
  if (!device.Exists()) return false;
  if (inputWidth <= 0 || inputHeight <= 0 || outputWidth <= 0 || outputHeight <= 0) {
    LogHresultOnce("convert: enumerator", AVERROR(EINVAL));
    return false;
  }
  ScalerKey key;
  key.sourceWidth = inputWidth;
  key.sourceHeight = inputHeight;
  key.sourceFormat = AV_PIX_FMT_BGR0;
  key.sourceFullRange = true;
  key.targetWidth = outputWidth;
  key.targetHeight = outputHeight;
  key.targetFormat = AV_PIX_FMT_NV12;
  if (!PrepareScaler(key)) {
    LogHresultOnce("convert: processor", AVERROR(EINVAL));
    return false;
  }
  return true;
}

VideoConverter::ScalerPtr VideoConverter::MakeScaler(const ScalerKey& key) {
  const bool sameSize = key.sourceWidth == key.targetWidth && key.sourceHeight == key.targetHeight;
  // Without scaling, point sampling only decides how chroma is subsampled, and costs a third less.
  ScalerPtr scaler(sws_getContext(key.sourceWidth, key.sourceHeight, key.sourceFormat, key.targetWidth,
                                  key.targetHeight, key.targetFormat, sameSize ? SWS_POINT : SWS_BILINEAR, nullptr,
                                  nullptr, nullptr));
  if (!scaler) return nullptr;
  // swscale assumes BT.601; the colours are set explicitly on both sides.
  const int* sourceTable = sws_getCoefficients(IsRgb(key.sourceFormat) ? SWS_CS_ITU709 : Coefficients(key.sourceMatrix));
  const int* targetTable = sws_getCoefficients(SWS_CS_ITU709);
  // An RGB target gets full range and a YUV target limited range; both use BT.709.
  const bool targetFullRange = IsRgb(key.targetFormat);
  // Brightness 0 with contrast and saturation of 1 << 16, which is 1.0 in 16.16 fixed point,
  // leaves the picture's levels unadjusted.
  if (sws_setColorspaceDetails(scaler.get(), sourceTable, key.sourceFullRange ? 1 : 0, targetTable,
                               targetFullRange ? 1 : 0, 0, 1 << 16, 1 << 16) < 0) {
    return nullptr;
  }
  return scaler;
}

// The new scaler is made before the old one is let go, so on failure scaler_ and key_ still belong
// together.
bool VideoConverter::PrepareScaler(const ScalerKey& key) {
  if (scaler_ && key == key_) return true;
  ScalerPtr scaler = MakeScaler(key);
  if (!scaler) return false;
  scaler_ = std::move(scaler);
  key_ = key;
  return true;
}

// The cache keeps ownership of the returned scaler; use it before the next call, which may evict
// it. Null means that no scaler could be made, and the cache is then unchanged.
SwsContext* VideoConverter::RegionScaler(const ScalerKey& key) {
  constexpr size_t kKept = 8;
  auto found = std::find_if(region_scalers_.begin(), region_scalers_.end(),
                            [&](const auto& entry) { return entry.first == key; });
  if (found == region_scalers_.end()) {
    ScalerPtr scaler = MakeScaler(key);
    if (!scaler) return nullptr;
    if (region_scalers_.size() >= kKept) region_scalers_.pop_back();
    region_scalers_.emplace(region_scalers_.begin(), key, std::move(scaler));
  } else if (found != region_scalers_.begin()) {
    // Moves the entry found to the front and keeps the order of the others: A B C D with C found
    // becomes C A B D. The last entry is thus the one unused for longest, and the one to evict.
    std::rotate(region_scalers_.begin(), found, found + 1);
  }
  return region_scalers_.front().second.get();
}

// Rectangles are checked and converted one by one, so a false return can leave the earlier ones
// already written. An empty list succeeds.
bool VideoConverter::ConvertRegions(const AVFrame& input, AVFrame& output, const std::vector<SourceRect>& rects) {
  const auto inputFormat = static_cast<AVPixelFormat>(input.format);
  if (input.data[0] == nullptr || !IsRgb(inputFormat) || output.data[0] == nullptr ||
      output.format != AV_PIX_FMT_NV12 || output.width > input.width || output.height > input.height) {
    LogHresultOnce("convert: input view", AVERROR(EINVAL));
    return false;
  }
  // When the buffer is shared, av_frame_make_writable moves the frame to a copy of its pixels, so
  // the area outside the rectangles survives. The plane pointers may change here and must be read
  // afterwards.
  if (output.buf[0] != nullptr) {
    if (const int result = av_frame_make_writable(&output); result < 0) {
      LogHresultOnce("convert: output view", result);
      return false;
    }
  }
  for (const SourceRect& rect : rects) {
    // The lowest bit of the combined edges is set as soon as one of them is odd. Odd edges would
    // split a 2x2 chroma block with pixels outside the rectangle.
    if (rect.left < 0 || rect.top < 0 || rect.right > output.width || rect.bottom > output.height ||
        rect.right <= rect.left || rect.bottom <= rect.top || ((rect.left | rect.top | rect.right | rect.bottom) & 1)) {
      LogHresultOnce("convert: empty source rectangle", AVERROR(EINVAL));
      return false;
    }
    if (DirectToNv12(inputFormat, AV_PIX_FMT_NV12, rect.right - rect.left, rect.bottom - rect.top)) {
      ConvertDirect(input, output, rect, rect.left, rect.top);
      continue;
    }
    ScalerKey key;
    key.sourceWidth = key.targetWidth = rect.right - rect.left;
    key.sourceHeight = key.targetHeight = rect.bottom - rect.top;
    key.sourceFormat = inputFormat;
    key.sourceFullRange = true;
    key.sourceMatrix = AVCOL_SPC_RGB;
    key.targetFormat = AV_PIX_FMT_NV12;
    SwsContext* scaler = RegionScaler(key);
    if (scaler == nullptr) {
      LogHresultOnce("convert: processor", AVERROR(EINVAL));
      return false;
    }
    const uint8_t* source[4] = {input.data[0] + static_cast<ptrdiff_t>(rect.top) * input.linesize[0] + rect.left * 4};
    const int sourceStrides[4] = {input.linesize[0]};
    // NV12: a luma byte per pixel, then one U,V pair per 2x2 block.
    uint8_t* target[4] = {output.data[0] + static_cast<ptrdiff_t>(rect.top) * output.linesize[0] + rect.left,
                          output.data[1] + static_cast<ptrdiff_t>(rect.top / 2) * output.linesize[1] + rect.left};
    const int targetStrides[4] = {output.linesize[0], output.linesize[1]};
    if (sws_scale(scaler, source, sourceStrides, 0, key.sourceHeight, target, targetStrides) <= 0) {
      LogHresultOnce("convert: blt", AVERROR(EINVAL));
      return false;
    }
  }
  return true;
}

bool VideoConverter::Convert(const AVFrame& input, AVFrame& output, const std::optional<SourceRect>& source) {
  if (!scaler_) return false;
  const auto inputFormat = static_cast<AVPixelFormat>(input.format);
  const auto outputFormat = static_cast<AVPixelFormat>(output.format);
  const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(inputFormat);
  if (input.data[0] == nullptr || input.width <= 0 || input.height <= 0 || descriptor == nullptr ||
      sws_isSupportedInput(inputFormat) <= 0) {
    LogHresultOnce("convert: input view", AVERROR(EINVAL));
    return false;
  }
  if (output.data[0] == nullptr || output.width <= 0 || output.height <= 0 || sws_isSupportedOutput(outputFormat) <= 0) {
    LogHresultOnce("convert: output view", AVERROR(EINVAL));
    return false;
  }
  // A surface the encoder still holds gets fresh pixels rather than being written under it.
  if (output.buf[0] != nullptr) {
    if (const int result = av_frame_make_writable(&output); result < 0) {
      LogHresultOnce("convert: output view", result);
      return false;
    }
  }

  SourceRect rect{0, 0, input.width, input.height};
  if (source) {
    // Clamping cuts a rectangle of -10 to 100 down to 0 to 100; one wholly outside the input
    // collapses to zero size and is refused below.
    rect.left = std::clamp(source->left, 0, input.width);
    rect.top = std::clamp(source->top, 0, input.height);
    rect.right = std::clamp(source->right, 0, input.width);
    rect.bottom = std::clamp(source->bottom, 0, input.height);
  }
  const bool rgb = IsRgb(inputFormat);
  if (!rgb) {
    // Subsampled chroma can only start on a whole chroma sample, and ends on one too: a part of a
    // sample would scale the chroma by another factor than the luma.
    const int chromaWidth = 1 << descriptor->log2_chroma_w;
    const int chromaHeight = 1 << descriptor->log2_chroma_h;
    // Rounds down to a multiple of the chroma block, a power of two: with 4:2:0, a left of 101
    // becomes 100.
    rect.left &= ~(chromaWidth - 1);
    rect.top &= ~(chromaHeight - 1);
    // The size is rounded, not the edge: left 100 and right 205 give 105, then 104, so right
    // becomes 204. An edge at the input's border stays, since the last chroma sample covers an odd
    // final column.
    if (rect.right < input.width) rect.right = rect.left + ((rect.right - rect.left) & ~(chromaWidth - 1));
    if (rect.bottom < input.height) rect.bottom = rect.top + ((rect.bottom - rect.top) & ~(chromaHeight - 1));
  }
  // Tested after the rounding, which can empty a rectangle that is a single pixel wide or high.
  if (rect.right <= rect.left || rect.bottom <= rect.top) {
    LogHresultOnce("convert: empty source rectangle", AVERROR(EINVAL));
    return false;
  }

  int pixelSteps[4] = {};
  av_image_fill_max_pixsteps(pixelSteps, nullptr, descriptor);
  const uint8_t* planes[4] = {};
  for (int plane = 0; plane < 4 && input.data[plane] != nullptr; ++plane) {
    // Only planes 1 and 2 of a YUV picture are subsampled; a fourth plane holds alpha at full
    // size.
    const bool chroma = !rgb && (plane == 1 || plane == 2);
    const int shiftX = chroma ? descriptor->log2_chroma_w : 0;
    const int shiftY = chroma ? descriptor->log2_chroma_h : 0;
    // The step is in bytes and the shift turns luma columns into chroma ones. For left = 100, NV12
    // chroma gives (100 x 2) >> 1 = 100 and planar 4:2:0 gives (100 x 1) >> 1 = 50.
    planes[plane] = input.data[plane] + static_cast<ptrdiff_t>(rect.top >> shiftY) * input.linesize[plane] +
                    ((rect.left * pixelSteps[plane]) >> shiftX);
  }

  if (rect.right - rect.left == output.width && rect.bottom - rect.top == output.height &&
      DirectToNv12(inputFormat, outputFormat, output.width, output.height)) {
    ConvertDirect(input, output, rect, 0, 0);
    return true;
  }
  ScalerKey key;
  key.sourceWidth = rect.right - rect.left;
  key.sourceHeight = rect.bottom - rect.top;
  key.sourceFormat = inputFormat;
  // YUV without a range tag counts as limited range.
  key.sourceFullRange = rgb || input.color_range == AVCOL_RANGE_JPEG;
  key.sourceMatrix = rgb ? AVCOL_SPC_RGB : input.colorspace;
  key.targetWidth = output.width;
  key.targetHeight = output.height;
  key.targetFormat = outputFormat;
  if (!PrepareScaler(key)) {
    LogHresultOnce("convert: processor", AVERROR(EINVAL));
    return false;
  }
  const int rows = sws_scale(scaler_.get(), planes, input.linesize, 0, key.sourceHeight, output.data, output.linesize);
  if (rows <= 0) {
    LogHresultOnce("convert: blt", rows < 0 ? rows : AVERROR(EINVAL));
    return false;
  }
  return true;
}

// The key is reset along with the scaler it describes; the cached region scalers are made again on
// demand.
void VideoConverter::Release() {
  scaler_.reset();
  region_scalers_.clear();
  key_ = ScalerKey{};
}

}  // namespace orvane

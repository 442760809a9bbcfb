#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>
#include <string>

extern "C" {
#include <libswscale/swscale.h>
}

#include <orvane_capture/native/capture/bgrx_to_nv12_rows.h>
#include <orvane_capture/native/capture/damage_region.h>
#include <orvane_capture/native/capture/gpu_device.h>
#include <orvane_capture/native/platform/x11/cursor_overlay.h>
#include <orvane_capture/native/capture/video_converter.h>

namespace orvane {
namespace {

// A picture of one colour, or of two halves side by side, in the capture's layout.
FramePtr Picture(AVPixelFormat format, int width, int height, uint32_t leftRgb, uint32_t rightRgb) {
  FramePtr frame(av_frame_alloc());
  frame->format = format;
  frame->width = width;
  frame->height = height;
  EXPECT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t rgb = x < width / 2 ? leftRgb : rightRgb;
      uint8_t* p = frame->data[0] + y * frame->linesize[0] + x * 4;
      p[0] = rgb & 0xFF;
      p[1] = (rgb >> 8) & 0xFF;
      p[2] = (rgb >> 16) & 0xFF;
      p[3] = 0xFF;
    }
  }
  return frame;
}

struct Yuv {
  int y;
  int u;
  int v;
};

Yuv At(const AVFrame& nv12, int x, int y) {
  const uint8_t* chroma = nv12.data[1] + (y / 2) * nv12.linesize[1] + (x / 2) * 2;
  return Yuv{nv12.data[0][y * nv12.linesize[0] + x], chroma[0], chroma[1]};
}

class Converter : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(device_.Create()); }
  GpuDevice device_;
  VideoConverter converter_;
};

struct ColourCase {
  const char* name;
  uint32_t rgb;
  Yuv expected;  // BT.709, limited range
};
void PrintTo(const ColourCase& c, std::ostream* out) { *out << c.name; }

class ConverterColours : public Converter, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(ConverterColours, GiveTheirBt709LimitedRangeValues) {
  const ColourCase& c = GetParam();
  for (const AVPixelFormat format : {AV_PIX_FMT_BGR0, AV_PIX_FMT_BGRA}) {
    SCOPED_TRACE(format);
    ASSERT_TRUE(converter_.Init(device_, 64, 64, 64, 64));
    FramePtr input = Picture(format, 64, 64, c.rgb, c.rgb);
    FramePtr output = CreateNv12Frame(64, 64);
    ASSERT_TRUE(converter_.Convert(*input, *output));
    const Yuv got = At(*output, 20, 20);
    EXPECT_NEAR(got.y, c.expected.y, 1);
    EXPECT_NEAR(got.u, c.expected.u, 1);
    EXPECT_NEAR(got.v, c.expected.v, 1);
  }
}

// BT.601 would give red a luma of 81 and green 145: those rows catch a converter left at its default.
INSTANTIATE_TEST_SUITE_P(Colours, ConverterColours,
                         ::testing::Values(ColourCase{"White", 0xFFFFFF, {235, 128, 128}},
                                           ColourCase{"Black", 0x000000, {16, 128, 128}},
                                           ColourCase{"Red", 0xFF0000, {63, 102, 240}},
                                           ColourCase{"Green", 0x00FF00, {173, 42, 26}},
                                           ColourCase{"Blue", 0x0000FF, {32, 240, 118}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Converter, DecodedPicturesComeBackAsTheirColour) {
  ASSERT_TRUE(converter_.Init(device_, 64, 64, 64, 64));
  FramePtr red = Picture(AV_PIX_FMT_BGRA, 64, 64, 0xFF0000, 0xFF0000);
  FramePtr nv12 = CreateNv12Frame(64, 64);
  ASSERT_TRUE(converter_.Convert(*red, *nv12));
  FramePtr back = CreateBgraFrame(64, 64);
  ASSERT_TRUE(converter_.Convert(*nv12, *back));
  const uint8_t* p = back->data[0] + 20 * back->linesize[0] + 20 * 4;
  EXPECT_NEAR(p[2], 255, 2);
  EXPECT_NEAR(p[1], 0, 2);
  EXPECT_NEAR(p[0], 0, 2);
}

struct RectCase {
  const char* name;
  SourceRect rect;
  bool accepted;
  uint32_t seen;  // the colour that then fills the output
};
void PrintTo(const RectCase& c, std::ostream* out) { *out << c.name; }

class ConverterRectangles : public Converter, public ::testing::WithParamInterface<RectCase> {};

// The input is red on its left half and blue on its right half.
TEST_P(ConverterRectangles, AreClampedIntoTheFrameAndEmptyOnesRefused) {
  const RectCase& c = GetParam();
  ASSERT_TRUE(converter_.Init(device_, 64, 64, 32, 32));
  FramePtr input = Picture(AV_PIX_FMT_BGR0, 64, 64, 0xFF0000, 0x0000FF);
  FramePtr output = CreateNv12Frame(32, 32);
  ASSERT_EQ(converter_.Convert(*input, *output, c.rect), c.accepted);
  if (!c.accepted) return;
  const Yuv expected = c.seen == 0xFF0000 ? Yuv{63, 102, 240} : Yuv{32, 240, 118};
  for (const int x : {0, 15, 31}) {
    SCOPED_TRACE(x);
    EXPECT_NEAR(At(*output, x, 16).y, expected.y, 2);
    EXPECT_NEAR(At(*output, x, 16).v, expected.v, 2);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rectangles, ConverterRectangles,
    ::testing::Values(RectCase{"LeftHalf", {0, 0, 32, 64}, true, 0xFF0000},
                      RectCase{"RightHalfPastTheEdge", {32, 0, 500, 64}, true, 0x0000FF},
                      RectCase{"LeftHalfFromNegativeCorner", {-40, -40, 32, 64}, true, 0xFF0000},
                      RectCase{"ZeroWidth", {10, 0, 10, 64}, false, 0},
                      RectCase{"Reversed", {40, 0, 20, 64}, false, 0},
                      RectCase{"ZeroHeight", {0, 30, 64, 30}, false, 0},
                      RectCase{"OutsideTheFrame", {100, 100, 200, 200}, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Converter, RefusesWithoutAPreparedConversion) {
  FramePtr input = Picture(AV_PIX_FMT_BGR0, 16, 16, 0, 0);
  FramePtr output = CreateNv12Frame(16, 16);
  EXPECT_FALSE(converter_.Convert(*input, *output));
  EXPECT_FALSE(converter_.Init(device_, 0, 16, 16, 16));
  EXPECT_FALSE(converter_.Convert(*input, *output));
  GpuDevice absent;
  EXPECT_FALSE(converter_.Init(absent, 16, 16, 16, 16));
  ASSERT_TRUE(converter_.Init(device_, 16, 16, 16, 16));
  converter_.Release();
  EXPECT_FALSE(converter_.Convert(*input, *output));
}

// A sample still held by the encoder keeps its pixels when the next frame is converted.
TEST_F(Converter, NeverWritesUnderAHeldSample) {
  ASSERT_TRUE(converter_.Init(device_, 16, 16, 16, 16));
  FramePtr surface = CreateNv12Frame(16, 16);
  ASSERT_TRUE(converter_.Convert(*Picture(AV_PIX_FMT_BGR0, 16, 16, 0xFFFFFF, 0xFFFFFF), *surface));
  FramePtr held = MakeVideoSample(*surface, 0, 1);
  ASSERT_TRUE(converter_.Convert(*Picture(AV_PIX_FMT_BGR0, 16, 16, 0, 0), *surface));
  EXPECT_EQ(At(*held, 4, 4).y, 235);
  EXPECT_EQ(At(*surface, 4, 4).y, 16);
}

// A picture whose every pixel differs from its neighbours, so a misplaced byte shows; a saturated
// one has only 0 and 255 in each channel, the far ends of every weighted sum.
FramePtr Noise(int width, int height, uint32_t seed, bool saturated = false) {
  FramePtr frame = Picture(AV_PIX_FMT_BGR0, width, height, 0, 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width * 4; ++x) {
      seed = seed * 1103515245 + 12345;
      const auto byte = static_cast<uint8_t>(seed >> 24);
      frame->data[0][y * frame->linesize[0] + x] = saturated ? (byte & 0x80 ? 0xFF : 0) : byte;
    }
  }
  return frame;
}

// libswscale's own conversion of `width` x `height` pixels of `input` from (left, top), without
// scaling and with the converter's settings: the reference every capture conversion must match.
FramePtr SwscaleNv12(const AVFrame& input, int left, int top, int width, int height) {
  SwsContext* scaler = sws_getContext(width, height, static_cast<AVPixelFormat>(input.format), width, height,
                                      AV_PIX_FMT_NV12, SWS_POINT, nullptr, nullptr, nullptr);
  const int* table = sws_getCoefficients(SWS_CS_ITU709);
  EXPECT_GE(sws_setColorspaceDetails(scaler, table, 1, table, 0, 0, 1 << 16, 1 << 16), 0);
  FramePtr output = CreateNv12Frame(width, height);
  const uint8_t* source[4] = {input.data[0] + top * input.linesize[0] + left * 4};
  const int strides[4] = {input.linesize[0]};
  EXPECT_EQ(sws_scale(scaler, source, strides, 0, height, output->data, output->linesize), height);
  sws_freeContext(scaler);
  return output;
}

bool SamePlanes(const AVFrame& a, const AVFrame& b) {
  for (int y = 0; y < a.height; ++y) {
    if (memcmp(a.data[0] + y * a.linesize[0], b.data[0] + y * b.linesize[0], a.width) != 0) return false;
  }
  for (int y = 0; y < a.height / 2; ++y) {
    if (memcmp(a.data[1] + y * a.linesize[1], b.data[1] + y * b.linesize[1], a.width) != 0) return false;
  }
  return true;
}

struct RegionCase {
  const char* name;
  std::vector<SourceRect> changed;  // where the second picture differs from the first
};
void PrintTo(const RegionCase& c, std::ostream* out) { *out << c.name; }

class ConverterRegions : public Converter, public ::testing::WithParamInterface<RegionCase> {};

// A surface holding the first picture, brought up to date by converting only what changed, is the
// whole conversion of the second picture to the last byte: no seam at the rectangles' edges.
TEST_P(ConverterRegions, BringASurfaceUpToDateExactly) {
  constexpr int kWidth = 102;
  constexpr int kHeight = 70;
  // The capture may be an odd pixel wider and taller than the take.
  FramePtr before = Noise(kWidth + 1, kHeight + 1, 1);
  FramePtr after = Noise(kWidth + 1, kHeight + 1, 1);
  FramePtr fresh = Noise(kWidth + 1, kHeight + 1, 2);
  DamageRegion changed;
  for (const SourceRect& r : GetParam().changed) {
    changed.Add(r);
    for (int y = r.top; y < r.bottom; ++y) {
      memcpy(after->data[0] + y * after->linesize[0] + r.left * 4, fresh->data[0] + y * fresh->linesize[0] + r.left * 4,
             static_cast<size_t>(r.right - r.left) * 4);
    }
  }
  ASSERT_TRUE(converter_.Init(device_, kWidth + 1, kHeight + 1, kWidth, kHeight));
  const SourceRect take{0, 0, kWidth, kHeight};
  FramePtr surface = CreateNv12Frame(kWidth, kHeight);
  ASSERT_TRUE(converter_.Convert(*before, *surface, take));
  ASSERT_TRUE(converter_.ConvertRegions(*after, *surface, changed.AlignedFor(kWidth, kHeight).rects()));
  FramePtr whole = CreateNv12Frame(kWidth, kHeight);
  ASSERT_TRUE(converter_.Convert(*after, *whole, take));
  EXPECT_TRUE(SamePlanes(*surface, *whole));
  EXPECT_TRUE(SamePlanes(*whole, *SwscaleNv12(*after, 0, 0, kWidth, kHeight)));
}

INSTANTIATE_TEST_SUITE_P(
    Regions, ConverterRegions,
    ::testing::Values(RegionCase{"OddCornersInside", {{5, 3, 37, 21}}},
                      RegionCase{"TouchingTheRightAndBottomEdges", {{90, 61, 102, 70}}},
                      RegionCase{"TwoApartAndOneOverlapping", {{1, 1, 9, 9}, {60, 40, 80, 50}, {70, 45, 99, 69}}},
                      RegionCase{"OnePixel", {{33, 33, 34, 34}}}),
    [](const auto& info) { return std::string(info.param.name); });

struct BlockCase {
  const char* name;
  int left;  // where the converted block starts in a larger noise picture
  int top;
  int width;
  int height;
  bool saturated;
};
void PrintTo(const BlockCase& c, std::ostream* out) { *out << c.name; }

class CaptureConversion : public Converter, public ::testing::WithParamInterface<BlockCase> {};

// A capture converted directly, or through the converter as a whole take or as its changed
// rectangle, is libswscale's conversion to the last byte: a take's pixels do not depend on the path.
TEST_P(CaptureConversion, GivesLibswscalesBytes) {
  const BlockCase& c = GetParam();
  for (const AVPixelFormat format : {AV_PIX_FMT_BGR0, AV_PIX_FMT_BGRA}) {
    SCOPED_TRACE(format);
    const int inputWidth = c.left + c.width + 3;
    const int inputHeight = c.top + c.height + 1;
    FramePtr input = Noise(inputWidth, inputHeight, static_cast<uint32_t>(c.width * 7 + c.height), c.saturated);
    input->format = format;
    FramePtr expected = SwscaleNv12(*input, c.left, c.top, c.width, c.height);

    // Each processor's loops, not only this one's.
    std::vector<bgrx_rows::RowFunctions> loops{bgrx_rows::Sse2Rows()};
    if (__builtin_cpu_supports("avx2")) loops.push_back(bgrx_rows::Avx2Rows());
    for (const bgrx_rows::RowFunctions& rows : loops) {
      FramePtr direct = CreateNv12Frame(c.width, c.height);
      bgrx_rows::ConvertRows(rows, input->data[0] + c.top * input->linesize[0] + c.left * 4, input->linesize[0],
                             direct->data[0], direct->linesize[0], direct->data[1], direct->linesize[1], c.width,
                             c.height);
      EXPECT_TRUE(SamePlanes(*direct, *expected)) << (rows.luma == loops[0].luma ? "SSE2" : "AVX2");
    }

    ASSERT_TRUE(converter_.Init(device_, inputWidth, inputHeight, c.width, c.height));
    FramePtr take = CreateNv12Frame(c.width, c.height);
    ASSERT_TRUE(converter_.Convert(*input, *take, SourceRect{c.left, c.top, c.left + c.width, c.top + c.height}));
    EXPECT_TRUE(SamePlanes(*take, *expected));

    // The same block as the changed rectangle of a surface as large as the capture, whose other
    // bytes stay as they were.
    if ((c.left | c.top) & 1) continue;
    FramePtr surface = CreateNv12Frame(inputWidth, inputHeight);
    FramePtr pasted = CreateNv12Frame(inputWidth, inputHeight);
    for (AVFrame* frame : {surface.get(), pasted.get()}) {
      memset(frame->data[0], 0x5A, static_cast<size_t>(frame->linesize[0]) * frame->height);
      memset(frame->data[1], 0xA5, static_cast<size_t>(frame->linesize[1]) * frame->height / 2);
    }
    for (int y = 0; y < c.height; ++y) {
      memcpy(pasted->data[0] + (c.top + y) * pasted->linesize[0] + c.left,
             expected->data[0] + y * expected->linesize[0], c.width);
      if (y % 2 == 0) {
        memcpy(pasted->data[1] + (c.top + y) / 2 * pasted->linesize[1] + c.left,
               expected->data[1] + y / 2 * expected->linesize[1], c.width);
      }
    }
    ASSERT_TRUE(converter_.ConvertRegions(*input, *surface, {{c.left, c.top, c.left + c.width, c.top + c.height}}));
    EXPECT_TRUE(SamePlanes(*surface, *pasted));
  }
}

// Widths around the 32 pixels of a vector step, odd starting points, and a whole 1080p screen.
INSTANTIATE_TEST_SUITE_P(
    Blocks, CaptureConversion,
    ::testing::Values(BlockCase{"OnePair", 0, 0, 2, 2, false}, BlockCase{"NarrowTallAtOddRow", 6, 3, 18, 40, false},
                      BlockCase{"OneVectorStep", 2, 2, 32, 4, false},
                      BlockCase{"OddStartPastAVector", 5, 1, 66, 6, false},
                      BlockCase{"WideWithALongTail", 0, 0, 1310, 8, false},
                      BlockCase{"SaturatedColours", 4, 2, 130, 10, true},
                      BlockCase{"FullHdScreen", 0, 0, 1920, 1080, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Pictures that are not captures (another layout or an odd take) keep libswscale's conversion.
TEST_F(Converter, ConvertsOtherLayoutsAndOddSizesThroughLibswscale) {
  FramePtr input = Noise(67, 41, 9);
  input->format = AV_PIX_FMT_RGB0;
  ASSERT_TRUE(converter_.Init(device_, 67, 41, 66, 40));
  FramePtr output = CreateNv12Frame(66, 40);
  ASSERT_TRUE(converter_.Convert(*input, *output, SourceRect{1, 1, 67, 41}));
  EXPECT_TRUE(SamePlanes(*output, *SwscaleNv12(*input, 1, 1, 66, 40)));
}

TEST_F(Converter, RefusesRegionsOffTheSurfaceOrOnOddPlaces) {
  ASSERT_TRUE(converter_.Init(device_, 32, 32, 32, 32));
  FramePtr input = Picture(AV_PIX_FMT_BGR0, 32, 32, 0, 0);
  FramePtr surface = CreateNv12Frame(32, 32);
  EXPECT_TRUE(converter_.ConvertRegions(*input, *surface, {{0, 0, 16, 16}}));
  EXPECT_FALSE(converter_.ConvertRegions(*input, *surface, {{16, 16, 48, 32}}));
  EXPECT_FALSE(converter_.ConvertRegions(*input, *surface, {{1, 0, 16, 16}}));
  EXPECT_FALSE(converter_.ConvertRegions(*input, *surface, {{4, 4, 4, 8}}));
  EXPECT_FALSE(converter_.ConvertRegions(*Picture(AV_PIX_FMT_BGR0, 16, 16, 0, 0), *surface, {{0, 0, 16, 16}}));
}

TEST(CursorImage, IsBlendedAndClippedToTheFrame) {
  FramePtr frame = Picture(AV_PIX_FMT_BGR0, 8, 8, 0x202020, 0x202020);
  // Opaque red, half-transparent white (premultiplied), fully transparent.
  const uint32_t image[] = {0xFFFF0000, 0x80808080, 0x00000000, 0xFFFF0000};
  BlendCursorImage(*frame, image, 2, 2, -1, 6);  // the left column falls outside
  BlendCursorImage(*frame, image, 2, 2, 7, 7);   // only the top-left pixel is inside
  auto pixel = [&](int x, int y) {
    const uint8_t* p = frame->data[0] + y * frame->linesize[0] + x * 4;
    return (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
  };
  EXPECT_EQ(pixel(0, 6), 0x909090u);  // 0x80 + 0x20 x 127/255
  EXPECT_EQ(pixel(0, 7), 0xFF0000u);
  EXPECT_EQ(pixel(1, 6), 0x202020u);
  EXPECT_EQ(pixel(7, 7), 0xFF0000u);
  EXPECT_EQ(pixel(6, 7), 0x202020u);
}

}  // namespace
}  // namespace orvane

#include "bgrx_to_nv12.h"

#include <cstring>

namespace orvane {
namespace {

// BT.709 weights of R, G and B for limited-range Y, U and V, in 15 fractional bits, as libswscale
// derives them from its own table; its rounding is kept too: first to a 15-bit intermediate value
// (offset included), then to 8 bits.
constexpr int32_t kRy = 5983;
constexpr int32_t kGy = 20127;
constexpr int32_t kBy = 2032;
constexpr int32_t kRu = -3298;
constexpr int32_t kGu = -11094;
constexpr int32_t kBu = 14392;
constexpr int32_t kRv = 14392;
constexpr int32_t kGv = -13073;
constexpr int32_t kBv = -1320;
// 16 << 15 and half a step of the first rounding (luma); 128 << 16 and the same for a pair's sum.
constexpr int32_t kLumaOffset = (1 << 19) + (1 << 8);
constexpr int32_t kChromaOffset = (1 << 23) + (1 << 9);

// A pixel read byte-wise, whatever the alignment of the row.
inline int32_t Pixel(const uint8_t* pixels, int x) {
  uint32_t value;
  std::memcpy(&value, pixels + static_cast<ptrdiff_t>(x) * 4, sizeof value);
  return static_cast<int32_t>(value);
}

// Plain loops the compiler vectorises; built once more for AVX2, picked at load time.
__attribute__((target_clones("avx2", "default"))) void LumaRow(const uint8_t* pixels, uint8_t* luma, int width) {
  for (int x = 0; x < width; ++x) {
    const int32_t p = Pixel(pixels, x);
    const int32_t b = p & 0xFF;
    const int32_t g = (p >> 8) & 0xFF;
    const int32_t r = (p >> 16) & 0xFF;
    luma[x] = static_cast<uint8_t>((((kRy * r + kGy * g + kBy * b + kLumaOffset) >> 9) + 32) >> 6);
  }
}

__attribute__((target_clones("avx2", "default"))) void ChromaRow(const uint8_t* pixels, uint8_t* chroma, int pairs) {
  for (int i = 0; i < pairs; ++i) {
    const int32_t p0 = Pixel(pixels, 2 * i);
    const int32_t p1 = Pixel(pixels, 2 * i + 1);
    const int32_t b = (p0 & 0xFF) + (p1 & 0xFF);
    const int32_t g = ((p0 >> 8) & 0xFF) + ((p1 >> 8) & 0xFF);
    const int32_t r = ((p0 >> 16) & 0xFF) + ((p1 >> 16) & 0xFF);
    chroma[2 * i] = static_cast<uint8_t>((((kRu * r + kGu * g + kBu * b + kChromaOffset) >> 10) + 32) >> 6);
    chroma[2 * i + 1] = static_cast<uint8_t>((((kRv * r + kGv * g + kBv * b + kChromaOffset) >> 10) + 32) >> 6);
  }
}

}  // namespace

void BgrxToNv12(const uint8_t* bgrx, ptrdiff_t bgrxStride, uint8_t* luma, ptrdiff_t lumaStride, uint8_t* chroma,
                ptrdiff_t chromaStride, int width, int height) {
  for (int row = 0; row < height; ++row) {
    const uint8_t* pixels = bgrx + row * bgrxStride;
    LumaRow(pixels, luma + row * lumaStride, width);
    if ((row & 1) != 0) ChromaRow(pixels, chroma + (row / 2) * chromaStride, width / 2);
  }
}

}  // namespace orvane

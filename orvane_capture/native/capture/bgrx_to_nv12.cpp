#include "bgrx_to_nv12.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ORVANE_BGRX_AVX2 1
#endif

namespace orvane {
namespace {

// BT.709 weights of R, G and B for limited-range Y, U and V in 15 fractional bits, as libswscale
// derives them from its table. It rounds twice, to a 14-bit value and then to 8 bits; two floors of
// whole divisions make one, so each byte is the weighted sum plus an offset, shifted once.
constexpr int16_t kRy = 5983;
constexpr int16_t kGy = 20127;
constexpr int16_t kBy = 2032;
constexpr int16_t kRu = -3298;
constexpr int16_t kGu = -11094;
constexpr int16_t kBu = 14392;
constexpr int16_t kRv = 14392;
constexpr int16_t kGv = -13073;
constexpr int16_t kBv = -1320;
// 16 << 15, half a step of the first rounding and half a step of the second (32 of the first).
constexpr int32_t kLumaOffset = (16 << 15) + (1 << 8) + (32 << 9);
constexpr int kLumaShift = 15;
// The same for the sum of a pair of pixels, one bit further.
constexpr int32_t kChromaOffset = (128 << 16) + (1 << 9) + (32 << 10);
constexpr int kChromaShift = 16;

// A pixel read byte-wise, whatever the alignment of the row.
inline uint32_t Pixel(const uint8_t* pixels, int x) {
  uint32_t value;
  std::memcpy(&value, pixels + static_cast<ptrdiff_t>(x) * 4, sizeof value);
  return value;
}

// Luma of pixels [from, width) of a row, one at a time: the tail of the vector loop, or the whole
// row on a processor without AVX2.
void LumaPixels(const uint8_t* pixels, uint8_t* luma, int from, int width) {
  for (int x = from; x < width; ++x) {
    const uint32_t p = Pixel(pixels, x);
    const int32_t b = static_cast<int32_t>(p & 0xFF);
    const int32_t g = static_cast<int32_t>((p >> 8) & 0xFF);
    const int32_t r = static_cast<int32_t>((p >> 16) & 0xFF);
    luma[x] = static_cast<uint8_t>((kRy * r + kGy * g + kBy * b + kLumaOffset) >> kLumaShift);
  }
}

// U,V of pairs [from, pairs) of a row.
void ChromaPairs(const uint8_t* pixels, uint8_t* chroma, int from, int pairs) {
  for (int i = from; i < pairs; ++i) {
    const uint32_t p0 = Pixel(pixels, 2 * i);
    const uint32_t p1 = Pixel(pixels, 2 * i + 1);
    const int32_t b = static_cast<int32_t>((p0 & 0xFF) + (p1 & 0xFF));
    const int32_t g = static_cast<int32_t>(((p0 >> 8) & 0xFF) + ((p1 >> 8) & 0xFF));
    const int32_t r = static_cast<int32_t>(((p0 >> 16) & 0xFF) + ((p1 >> 16) & 0xFF));
    chroma[2 * i] = static_cast<uint8_t>((kRu * r + kGu * g + kBu * b + kChromaOffset) >> kChromaShift);
    chroma[2 * i + 1] = static_cast<uint8_t>((kRv * r + kGv * g + kBv * b + kChromaOffset) >> kChromaShift);
  }
}

using LumaRow = void (*)(const uint8_t* pixels, uint8_t* luma, int width);
using ChromaRow = void (*)(const uint8_t* pixels, uint8_t* chroma, int pairs);

void LumaRowScalar(const uint8_t* pixels, uint8_t* luma, int width) { LumaPixels(pixels, luma, 0, width); }
void ChromaRowScalar(const uint8_t* pixels, uint8_t* chroma, int pairs) { ChromaPairs(pixels, chroma, 0, pairs); }

#ifdef ORVANE_BGRX_AVX2
// Eight pixels are eight 32-bit lanes, each read as two 16-bit words (B,R) and (G,X): one
// multiply-add per word pair gives a lane its weighted sum, with no shuffle across pixels.
struct Weights {
  __m256i blueRed;
  __m256i green;  // 0 for X
  __m256i offset;
};

__attribute__((target("avx2"))) inline void SplitWords(__m256i pixels, __m256i* blueRed, __m256i* green) {
  const __m256i lowBytes = _mm256_set1_epi32(0x00FF00FF);
  *blueRed = _mm256_and_si256(pixels, lowBytes);
  *green = _mm256_and_si256(_mm256_srli_epi32(pixels, 8), lowBytes);
}

__attribute__((target("avx2"))) inline __m256i WeightedSums(__m256i blueRed, __m256i green, const Weights& w) {
  const __m256i sum = _mm256_add_epi32(_mm256_madd_epi16(blueRed, w.blueRed), _mm256_madd_epi16(green, w.green));
  return _mm256_add_epi32(sum, w.offset);
}

__attribute__((target("avx2"))) inline __m256i Load(const uint8_t* pixels) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels));
}

// The luma of eight pixels, in 32-bit lanes.
__attribute__((target("avx2"))) inline __m256i Luma8(const uint8_t* pixels, const Weights& w) {
  __m256i blueRed;
  __m256i green;
  SplitWords(Load(pixels), &blueRed, &green);
  return _mm256_srai_epi32(WeightedSums(blueRed, green, w), kLumaShift);
}

// U,V,U,V... of four pairs of pixels: each pair's sum goes into both its lanes, which the weights
// then make the pair's U (even lane) and V (odd lane).
__attribute__((target("avx2"))) inline __m256i Chroma8(const uint8_t* pixels, const Weights& w) {
  __m256i blueRed;
  __m256i green;
  SplitWords(Load(pixels), &blueRed, &green);
  blueRed = _mm256_add_epi16(blueRed, _mm256_shuffle_epi32(blueRed, _MM_SHUFFLE(2, 3, 0, 1)));
  green = _mm256_add_epi16(green, _mm256_shuffle_epi32(green, _MM_SHUFFLE(2, 3, 0, 1)));
  return _mm256_srai_epi32(WeightedSums(blueRed, green, w), kChromaShift);
}

// 32 values of 0..255 held in four vectors of 32-bit lanes, stored as 32 bytes in their order.
__attribute__((target("avx2"))) inline void Store32(uint8_t* out, __m256i a, __m256i b, __m256i c, __m256i d) {
  const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(a, b), _mm256_packs_epi32(c, d));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                      _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7)));
}

__attribute__((target("avx2"))) void LumaRowAvx2(const uint8_t* pixels, uint8_t* luma, int width) {
  const Weights w{_mm256_set1_epi32((kRy << 16) | kBy), _mm256_set1_epi32(kGy), _mm256_set1_epi32(kLumaOffset)};
  int x = 0;
  for (; x + 32 <= width; x += 32) {
    const uint8_t* p = pixels + static_cast<ptrdiff_t>(x) * 4;
    Store32(luma + x, Luma8(p, w), Luma8(p + 32, w), Luma8(p + 64, w), Luma8(p + 96, w));
  }
  LumaPixels(pixels, luma, x, width);
}

__attribute__((target("avx2"))) void ChromaRowAvx2(const uint8_t* pixels, uint8_t* chroma, int pairs) {
  const Weights w{_mm256_setr_epi16(kBu, kRu, kBv, kRv, kBu, kRu, kBv, kRv, kBu, kRu, kBv, kRv, kBu, kRu, kBv, kRv),
                  _mm256_setr_epi16(kGu, 0, kGv, 0, kGu, 0, kGv, 0, kGu, 0, kGv, 0, kGu, 0, kGv, 0),
                  _mm256_set1_epi32(kChromaOffset)};
  int i = 0;
  for (; i + 16 <= pairs; i += 16) {
    const uint8_t* p = pixels + static_cast<ptrdiff_t>(i) * 8;
    Store32(chroma + 2 * i, Chroma8(p, w), Chroma8(p + 32, w), Chroma8(p + 64, w), Chroma8(p + 96, w));
  }
  ChromaPairs(pixels, chroma, i, pairs);
}
#endif

struct RowFunctions {
  LumaRow luma;
  ChromaRow chroma;
};

RowFunctions ChooseRowFunctions() {
#ifdef ORVANE_BGRX_AVX2
  if (__builtin_cpu_supports("avx2")) return {LumaRowAvx2, ChromaRowAvx2};
#endif
  return {LumaRowScalar, ChromaRowScalar};
}

}  // namespace

void BgrxToNv12(const uint8_t* bgrx, ptrdiff_t bgrxStride, uint8_t* luma, ptrdiff_t lumaStride, uint8_t* chroma,
                ptrdiff_t chromaStride, int width, int height) {
  static const RowFunctions rows = ChooseRowFunctions();
  for (int row = 0; row < height; ++row) {
    const uint8_t* pixels = bgrx + row * bgrxStride;
    rows.luma(pixels, luma + row * lumaStride, width);
    if ((row & 1) != 0) rows.chroma(pixels, chroma + (row / 2) * chromaStride, width / 2);
  }
}

}  // namespace orvane

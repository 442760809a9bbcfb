/*
 * Converts 32-bit pixels to NV12 a row at a time, in vector blocks with plain integer code for the
 * remainder. BgrxToNv12 picks a set of row loops on its first call, and ConvertRows runs them down
 * the picture. Each row loop hands the position it reached to LumaPixels or ChromaPairs, which
 * finish the row.
 */
#include "bgrx_to_nv12.h"

#include <emmintrin.h>

#include <cstring>

#include "bgrx_to_nv12_rows.h"

namespace orvane {
namespace bgrx_rows {
namespace {

// A pixel read byte-wise, whatever the alignment of the row.
inline uint32_t Pixel(const uint8_t* pixels, int x) {
  uint32_t value;
  std::memcpy(&value, pixels + static_cast<ptrdiff_t>(x) * 4, sizeof value);
  return value;
}

struct Sse2 {
  using Vec = __m128i;
  static constexpr int kPixels = 4;
  static Vec Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static Vec Set32(int32_t v) { return _mm_set1_epi32(v); }
  static Vec Words(int16_t a, int16_t b, int16_t c, int16_t d) { return _mm_setr_epi16(a, b, c, d, a, b, c, d); }
  static Vec And(Vec a, Vec b) { return _mm_and_si128(a, b); }
  static Vec ShiftRight8(Vec a) { return _mm_srli_epi32(a, 8); }
  // Pixels 0,1,2,3 become 1,0,3,2, so adding the result to its input leaves each pair's sum in
  // both of its lanes.
  static Vec SwapLanePairs(Vec a) { return _mm_shuffle_epi32(a, _MM_SHUFFLE(2, 3, 0, 1)); }
  static Vec Add16(Vec a, Vec b) { return _mm_add_epi16(a, b); }
  static Vec Add32(Vec a, Vec b) { return _mm_add_epi32(a, b); }
  static Vec MultiplyAdd(Vec a, Vec b) { return _mm_madd_epi16(a, b); }
  template <int kShift>
  static Vec ShiftRightSigned(Vec a) { return _mm_srai_epi32(a, kShift); }
  // 16 values of 0..255 in four vectors of 32-bit lanes, stored as 16 bytes in their order.
  static void StoreBytes(uint8_t* out, Vec a, Vec b, Vec c, Vec d) {
    // The packs saturate, first to signed 16 bits and then to unsigned 8, which leaves values of
    // 0..255 unchanged.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d)));
  }
};

}  // namespace

RowFunctions Sse2Rows() { return {LumaRow<Sse2>, ChromaRow<Sse2>}; }

void ConvertRows(const RowFunctions& rows, const uint8_t* bgrx, ptrdiff_t bgrxStride, uint8_t* luma,
                 ptrdiff_t lumaStride, uint8_t* chroma, ptrdiff_t chromaStride, int width, int height) {
  for (int row = 0; row < height; ++row) {
    const uint8_t* pixels = bgrx + row * bgrxStride;
    rows.luma(pixels, luma + row * lumaStride, width);
    // Rows 0 and 1 share chroma row 0, which is written at row 1 from that row's pixels alone.
    if ((row & 1) != 0) rows.chroma(pixels, chroma + (row / 2) * chromaStride, width / 2);
  }
}

// Weights, offset and shift must match the vector loop, or the columns after the last full block
// would differ from the rest. White gives 28142 * 255 + 540928 = 7717138, which shifted by 15 is
// 235; black gives 16.
void LumaPixels(const uint8_t* pixels, uint8_t* luma, int from, int width) {
  for (int x = from; x < width; ++x) {
    const uint32_t p = Pixel(pixels, x);
    const int32_t b = static_cast<int32_t>(p & 0xFF);
    const int32_t g = static_cast<int32_t>((p >> 8) & 0xFF);
    const int32_t r = static_cast<int32_t>((p >> 16) & 0xFF);
    luma[x] = static_cast<uint8_t>((kRy * r + kGy * g + kBy * b + kLumaOffset) >> kLumaShift);
  }
}

void ChromaPairs(const uint8_t* pixels, uint8_t* chroma, int from, int pairs) {
  for (int i = from; i < pairs; ++i) {
    const uint32_t p0 = Pixel(pixels, 2 * i);
    const uint32_t p1 = Pixel(pixels, 2 * i + 1);
    // The sums, at most 510, are not halved here: kChromaShift is one bit longer than kLumaShift
    // and takes the mean without another rounding.
    const int32_t b = static_cast<int32_t>((p0 & 0xFF) + (p1 & 0xFF));
    const int32_t g = static_cast<int32_t>(((p0 >> 8) & 0xFF) + ((p1 >> 8) & 0xFF));
    const int32_t r = static_cast<int32_t>(((p0 >> 16) & 0xFF) + ((p1 >> 16) & 0xFF));
    chroma[2 * i] = static_cast<uint8_t>((kRu * r + kGu * g + kBu * b + kChromaOffset) >> kChromaShift);
    chroma[2 * i + 1] = static_cast<uint8_t>((kRv * r + kGv * g + kBv * b + kChromaOffset) >> kChromaShift);
  }
}

}  // namespace bgrx_rows

void BgrxToNv12(const uint8_t* bgrx, ptrdiff_t bgrxStride, uint8_t* luma, ptrdiff_t lumaStride, uint8_t* chroma,
                ptrdiff_t chromaStride, int width, int height) {
  // Initialised once, even with several threads calling; Avx2Rows is reached only after the
  // processor check.
  static const bgrx_rows::RowFunctions rows =
      __builtin_cpu_supports("avx2") ? bgrx_rows::Avx2Rows() : bgrx_rows::Sse2Rows();
  bgrx_rows::ConvertRows(rows, bgrx, bgrxStride, luma, lumaStride, chroma, chromaStride, width, height);
}

}  // namespace orvane

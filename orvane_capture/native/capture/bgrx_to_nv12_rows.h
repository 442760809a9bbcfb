#pragma once

// The row loops of BgrxToNv12, written once over a vector width: built with SSE2, which every
// x86-64 processor has, and in a file of their own with AVX2, chosen at run time.
#include <cstddef>
#include <cstdint>

namespace orvane::bgrx_rows {

// BT.709 weights of R, G and B for limited-range Y, U and V in 15 fractional bits, as libswscale
// derives them from its table. It rounds twice, to a 14-bit value and then to 8 bits; two floors of
// whole divisions make one, so each byte is the weighted sum plus an offset, shifted once.
inline constexpr int16_t kRy = 5983;
inline constexpr int16_t kGy = 20127;
inline constexpr int16_t kBy = 2032;
inline constexpr int16_t kRu = -3298;
inline constexpr int16_t kGu = -11094;
inline constexpr int16_t kBu = 14392;
inline constexpr int16_t kRv = 14392;
inline constexpr int16_t kGv = -13073;
inline constexpr int16_t kBv = -1320;
// 16 << 15, half a step of the first rounding and half a step of the second (32 of the first).
inline constexpr int32_t kLumaOffset = (16 << 15) + (1 << 8) + (32 << 9);
inline constexpr int kLumaShift = 15;
// The same for the sum of a pair of pixels, one bit further.
inline constexpr int32_t kChromaOffset = (128 << 16) + (1 << 9) + (32 << 10);
inline constexpr int kChromaShift = 16;

// One pixel at a time, for what is left of a row after the vectors, in bgrx_to_nv12.cpp.
void LumaPixels(const uint8_t* pixels, uint8_t* luma, int from, int width);
void ChromaPairs(const uint8_t* pixels, uint8_t* chroma, int from, int pairs);

using LumaRowFunction = void (*)(const uint8_t* pixels, uint8_t* luma, int width);
using ChromaRowFunction = void (*)(const uint8_t* pixels, uint8_t* chroma, int pairs);
struct RowFunctions {
  LumaRowFunction luma;
  ChromaRowFunction chroma;
};
RowFunctions Sse2Rows();
RowFunctions Avx2Rows();  // only for a processor that has AVX2

// BgrxToNv12 with the given loops.
void ConvertRows(const RowFunctions& rows, const uint8_t* bgrx, ptrdiff_t bgrxStride, uint8_t* luma,
                 ptrdiff_t lumaStride, uint8_t* chroma, ptrdiff_t chromaStride, int width, int height);

// A vector's pixels are 32-bit lanes, each read as two 16-bit words (B,R) and (G,X): one
// multiply-add per word pair gives a lane its weighted sum, with no shuffle across pixels. A pair's
// sum goes into both its lanes, which the chroma weights make the pair's U (even lane) and V (odd).
template <class V>
struct Weights {
  typename V::Vec blueRed;
  typename V::Vec green;  // 0 for X
  typename V::Vec offset;
};

template <class V, int kShift, bool kPairs>
inline typename V::Vec Values(const uint8_t* pixels, const Weights<V>& w) {
  const typename V::Vec bgrx = V::Load(pixels);
  const typename V::Vec lowBytes = V::Set32(0x00FF00FF);
  typename V::Vec blueRed = V::And(bgrx, lowBytes);
  typename V::Vec green = V::And(V::ShiftRight8(bgrx), lowBytes);
  if constexpr (kPairs) {
    blueRed = V::Add16(blueRed, V::SwapLanePairs(blueRed));
    green = V::Add16(green, V::SwapLanePairs(green));
  }
  const typename V::Vec sum = V::Add32(V::MultiplyAdd(blueRed, w.blueRed), V::MultiplyAdd(green, w.green));
  return V::template ShiftRightSigned<kShift>(V::Add32(sum, w.offset));
}

template <class V>
void LumaRow(const uint8_t* pixels, uint8_t* luma, int width) {
  const Weights<V> w{V::Words(kBy, kRy, kBy, kRy), V::Words(kGy, 0, kGy, 0), V::Set32(kLumaOffset)};
  constexpr int kStep = 4 * V::kPixels;
  int x = 0;
  for (; x + kStep <= width; x += kStep) {
    const uint8_t* p = pixels + static_cast<ptrdiff_t>(x) * 4;
    constexpr int kBytes = 4 * V::kPixels;
    V::StoreBytes(luma + x, Values<V, kLumaShift, false>(p, w), Values<V, kLumaShift, false>(p + kBytes, w),
                  Values<V, kLumaShift, false>(p + 2 * kBytes, w), Values<V, kLumaShift, false>(p + 3 * kBytes, w));
  }
  LumaPixels(pixels, luma, x, width);
}

template <class V>
void ChromaRow(const uint8_t* pixels, uint8_t* chroma, int pairs) {
  const Weights<V> w{V::Words(kBu, kRu, kBv, kRv), V::Words(kGu, 0, kGv, 0), V::Set32(kChromaOffset)};
  constexpr int kStep = 2 * V::kPixels;  // pairs
  int i = 0;
  for (; i + kStep <= pairs; i += kStep) {
    const uint8_t* p = pixels + static_cast<ptrdiff_t>(i) * 8;
    constexpr int kBytes = 4 * V::kPixels;
    V::StoreBytes(chroma + 2 * i, Values<V, kChromaShift, true>(p, w), Values<V, kChromaShift, true>(p + kBytes, w),
                  Values<V, kChromaShift, true>(p + 2 * kBytes, w), Values<V, kChromaShift, true>(p + 3 * kBytes, w));
  }
  ChromaPairs(pixels, chroma, i, pairs);
}

}  // namespace orvane::bgrx_rows

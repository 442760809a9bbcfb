// Built with -mavx2 and called only where the processor has it.
#include <immintrin.h>

#include "bgrx_to_nv12_rows.h"

namespace orvane::bgrx_rows {
namespace {

struct Avx2 {
  using Vec = __m256i;
  static constexpr int kPixels = 8;
  static Vec Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static Vec Set32(int32_t v) { return _mm256_set1_epi32(v); }
  static Vec Words(int16_t a, int16_t b, int16_t c, int16_t d) {
    return _mm256_setr_epi16(a, b, c, d, a, b, c, d, a, b, c, d, a, b, c, d);
  }
  static Vec And(Vec a, Vec b) { return _mm256_and_si256(a, b); }
  static Vec ShiftRight8(Vec a) { return _mm256_srli_epi32(a, 8); }
  static Vec SwapLanePairs(Vec a) { return _mm256_shuffle_epi32(a, _MM_SHUFFLE(2, 3, 0, 1)); }
  static Vec Add16(Vec a, Vec b) { return _mm256_add_epi16(a, b); }
  static Vec Add32(Vec a, Vec b) { return _mm256_add_epi32(a, b); }
  static Vec MultiplyAdd(Vec a, Vec b) { return _mm256_madd_epi16(a, b); }
  template <int kShift>
  static Vec ShiftRightSigned(Vec a) { return _mm256_srai_epi32(a, kShift); }
  // 32 values of 0..255 in four vectors of 32-bit lanes, stored as 32 bytes in their order: the
  // packs work within each 128-bit half, which the permutation puts back in order.
  static void StoreBytes(uint8_t* out, Vec a, Vec b, Vec c, Vec d) {
    const Vec bytes = _mm256_packus_epi16(_mm256_packs_epi32(a, b), _mm256_packs_epi32(c, d));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                        _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7)));
  }
};

}  // namespace

RowFunctions Avx2Rows() { return {LumaRow<Avx2>, ChromaRow<Avx2>}; }

}  // namespace orvane::bgrx_rows

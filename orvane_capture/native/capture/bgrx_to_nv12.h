#pragma once

#include <cstddef>
#include <cstdint>

namespace orvane {

// Converts a `width` x `height` block of 32-bit B,G,R,X pixels (the fourth byte is not read) into
// the NV12 planes `luma` and `chroma`, BT.709 limited range. Each U,V pair is the mean of two
// neighbouring pixels of the lower row of their pair of rows. The result is, to the last bit, what
// libswscale gives for this pair of formats without scaling and with point sampling, several times
// faster: the take converts every changed pixel of the screen at the frame rate. Both sizes even.
void BgrxToNv12(const uint8_t* bgrx, ptrdiff_t bgrxStride, uint8_t* luma, ptrdiff_t lumaStride, uint8_t* chroma,
                ptrdiff_t chromaStride, int width, int height);

}  // namespace orvane

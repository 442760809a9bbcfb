#pragma once

#include <cstdint>

namespace orvane {

// The size and header length of an MP4 box, read from the first bytes of its header.
struct Mp4BoxHeader {
  uint64_t size = 0;
  uint64_t length = 8;
};

inline uint64_t BigEndian(const unsigned char* bytes, int count) {
  uint64_t value = 0;
  for (int i = 0; i < count; ++i) value = (value << 8) | bytes[i];
  return value;
}

// A 32-bit size of 1 puts a 64-bit one after the type: the header then takes 16 bytes, not 8.
inline bool HasLargeSize(const unsigned char* head) { return BigEndian(head, 4) == 1; }

// `head` holds 8 bytes, or 16 where HasLargeSize; a size of 0 runs to the end of the file, `room`
// bytes from the box's start. The size is as written: a box cut short claims more than `room`.
inline Mp4BoxHeader DecodeMp4BoxHeader(const unsigned char* head, uint64_t room) {
  const uint64_t size = BigEndian(head, 4);
  if (size == 1) return {BigEndian(head + 8, 8), 16};
  return {size == 0 ? room : size, 8};
}

}  // namespace orvane

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// Times are seconds since the take's first video frame; positions are pixels from the top-left
// corner of the recorded display.
struct CursorSample {
  double t = 0;
  double x = 0;
  double y = 0;
};

struct CursorPoint {
  double x = 0;
  double y = 0;
};

struct ClickEvent {
  double t = 0;
  double x = 0;
  double y = 0;
  std::string button;  // "left", "right" or "other"
  std::string kind;    // "down" or "up"
};

struct TakeGap {
  double from = 0;
  double to = 0;
};

struct TakeMarker {
  double t = 0;
  std::string kind;  // "retake"
};

// The checksum of one run of a take's video packets, from a key frame to the next, made as they
// were written: `t` is the decoding time of its first packet in seconds on the file's timeline,
// `packets` its count, `crc` the CRC-32 of their pictures' data (see VideoPacketChecksums).
struct PacketGroupChecksum {
  double t = 0;
  int64_t packets = 0;
  uint32_t crc = 0;
  bool operator==(const PacketGroupChecksum&) const = default;
};

// What a take's ".orvane.json" sidecar holds beside its video.
struct TakeMetadata {
  struct Display {
    int32_t id = 0;
    int32_t pixelWidth = 0;
    int32_t pixelHeight = 0;
    double scaleFactor = 1;
  };

  int32_t version = 6;
  std::string generator = "Orvane";
  double durationSeconds = 0;
  Display display;
  int32_t cursorSampleRateHz = 60;
  std::vector<CursorSample> cursor;
  std::vector<ClickEvent> clicks;
  std::vector<TakeGap> gaps;
  std::vector<TakeMarker> markers;
  double leadInSeconds = 0;
  // Empty for takes recorded without them (and videos opened from elsewhere).
  std::vector<PacketGroupChecksum> videoChecksums;

  // The cursor's position at take time t, interpolated between the samples around it and held at
  // either end; absent without samples. Samples with a value that is not finite count as missing.
  std::optional<CursorPoint> CursorAt(double t) const;
};

// Writes the sidecar through WriteJsonFileAtomic; false (errno set) when the file was not replaced.
bool WriteTakeMetadata(const TakeMetadata& metadata, const std::string& sidecar_path);

// Absent when the file cannot be read or parsed, is not a JSON object, or has no "version" key.
// Missing or mistyped keys take their fallbacks.
std::optional<TakeMetadata> ReadTakeMetadata(const std::string& sidecar_path);

}  // namespace orvane

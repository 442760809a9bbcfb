#pragma once

#include <functional>
#include <string>
#include <vector>

#include "take_damage.h"
#include <orvane_capture/native/foundation/take_metadata.h>

namespace orvane {

// What a take's check found: its damaged passages on the file's timeline, and whether the file
// could be read to its end.
struct TakeDamageScan {
  bool opened = false;
  bool readToEnd = false;
  bool cancelled = false;
  size_t runs = 0;         // runs of pictures from a key frame to the next
  size_t decodedRuns = 0;  // those that had to be decoded
  std::vector<DamagedPassage> damage;
};

// Judges the take's pictures shown within `spans` (file timeline; none: all of them) as the export
// judges every take. Its packets are read once, without decoding; those that the checksums made
// while it was written prove whole are not decoded. The others are decoded a run between key
// frames at a time, the runs shared out among the machine's cores, each decoder on one thread so
// that every picture it patched up is reported. Packets proven altered are damage even where the
// decoder saw nothing wrong. `progress` takes fractions from 0 to 1 of the check.
TakeDamageScan ScanTakeDamage(const std::string& path, const std::vector<PacketGroupChecksum>& checksums,
                              double frameSeconds, const std::vector<TimeSpan>& spans,
                              const std::function<bool()>& cancelled, const std::function<void(double)>& progress);

}  // namespace orvane

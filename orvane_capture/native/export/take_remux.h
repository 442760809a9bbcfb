#pragma once

#include <functional>
#include <string>

namespace orvane {

// Writes the pictures and the sound of a take, packet for packet without re-encoding them, into a
// plain MP4 file with its index in front. `cancelled` is asked before each packet. False when the
// take cannot be read, the file cannot be written, or the copy was cancelled.
bool RemuxTake(const std::string& takePath, const std::string& outputPath, const std::function<bool()>& cancelled);

}  // namespace orvane

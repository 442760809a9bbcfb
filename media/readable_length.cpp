/*
 * Walks the demuxer's index in stored order and turns the first entry that reaches past the end of
 * the file into a time.
 */
#include "readable_length.h"

#include <algorithm>
#include <cmath>

namespace orvane {

std::optional<double> ReadableLengthSeconds(const AVFormatContext& format, int stream) {
  if (stream < 0 || static_cast<unsigned>(stream) >= format.nb_streams || format.pb == nullptr) return std::nullopt;
  const int64_t fileBytes = avio_size(format.pb);
  if (fileBytes <= 0) return std::nullopt;
  AVStream* indexed = format.streams[stream];
  const int count = avformat_index_get_entries_count(indexed);
  const AVIndexEntry* first = count > 0 ? avformat_index_get_entry(indexed, 0) : nullptr;
  if (first == nullptr || first->timestamp == AV_NOPTS_VALUE) return std::nullopt;
  for (int i = 0; i < count; ++i) {
    const AVIndexEntry* entry = avformat_index_get_entry(indexed, i);
    // An entry ending exactly at the end is whole: position 900 and size 100 fit in 1000 bytes.
    if (entry == nullptr || entry->pos < 0 || entry->pos + entry->size <= fileBytes) continue;
    if (entry->timestamp == AV_NOPTS_VALUE) return std::nullopt;
    // With a time base of 1/1000, timestamps 500 and 8500 give 8 seconds.
    const double seconds = static_cast<double>(entry->timestamp - first->timestamp) * av_q2d(indexed->time_base);
    return std::isfinite(seconds) ? std::optional<double>(std::max(seconds, 0.0)) : std::nullopt;
  }
  return std::nullopt;
}

}  // namespace orvane

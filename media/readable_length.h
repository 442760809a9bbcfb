#pragma once

#include <optional>

extern "C" {
#include <libavformat/avformat.h>
}

namespace orvane {

// How much of a stream the file holds when it is shorter than its index says (a file cut short
// after its index was written, whose header still tells the whole length): the time from the
// stream's first sample to the first sample whose bytes lie past the end of the file. None when
// every indexed sample is there, or when the index or the file's length is not known.
std::optional<double> ReadableLengthSeconds(const AVFormatContext& format, int stream);

}  // namespace orvane

#pragma once

// Qt takes the pipelines under its players for live ones and sets them to the latency their
// elements claim, a frame-threaded video decoder's (130 ms and more), which every start waits
// before a sound is heard. They read local files decoded ahead of what plays, so their sinks' own
// deadline is all the latency they need.

#include <chrono>

namespace latence_lecteurs {

// What each pipeline is set to: the sinks' own processing deadline, the least they take without
// a warning.
constexpr std::chrono::milliseconds kLatence{20};

// Threads of each player's video decoder, whatever the machine's cores: each holds pictures of its
// own, and two keep a preview's pictures on time beside busy loops.
constexpr int kFilsDecodeur = 2;
// Decoded pictures each queue of a player holds ahead of its sink: enough to ride over a late
// turn of the decoder's thread, where the default holds ten megabytes of them.
constexpr unsigned kImagesEnFile = 3;

// Sets every media pipeline that the process builds from now on to `kLatence`, its video decoder to
// `kFilsDecodeur` threads and its queues to `kImagesEnFile` pictures; from any thread,
// before the first player. GStreamer then warns, once a start, that the latency is below what its
// elements claim.
void regler();

}  // namespace latence_lecteurs

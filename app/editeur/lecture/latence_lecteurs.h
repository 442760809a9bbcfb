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
// Decoded pictures each queue of a player holds ahead of its sink, where the default holds ten
// megabytes of them. Qt puts two queues in a row there, and the decoder's pool keeps a picture for
// every place of them: with the frame-threaded decoder's own picture in hand, one each rides
// over a late turn of the decoder's thread.
constexpr unsigned kImagesEnFile = 1;
// Heaps malloc keeps for the process's threads. It makes one per thread that meets another in
// malloc, up to eight per core, and each keeps the pictures freed into it: a player's dozen of
// streaming threads would leave tens of megabytes free and resident.
constexpr int kTasMalloc = 4;

// Sets every media pipeline that the process builds from now on to `kLatence`, its video decoder to
// `kFilsDecodeur` threads and its queues to `kImagesEnFile` pictures, and the process's malloc to
// `kTasMalloc` heaps; from any thread, before the first player. GStreamer then warns, once a start,
// that the latency is below what its elements claim.
void regler();

}  // namespace latence_lecteurs

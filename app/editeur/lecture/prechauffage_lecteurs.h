#pragma once

// The first Qt player a process opens waits for GStreamer to read its registry and to load the
// plugins of a file's demuxer, decoders and sinks: most of a second on a busy machine, which the
// first play after a project opens waited for. The program does it ahead, while the user records.

namespace prechauffage_lecteurs {

// Starts the warm-up on a thread of its own at a low priority, once; returns at once.
void lancer();

}  // namespace prechauffage_lecteurs

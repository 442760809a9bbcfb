// Runs a command and writes its own peak resident memory, in kilobytes, on descriptor 3; exits with
// 0 when the command did. A process started straight from a benchmark would report the
// benchmark's peak when it is larger: the kernel carries the memory a process had before its exec
// into its figure, and this small process is all the command's figure can carry.
#include "bench_support.h"

int main(int argc, char** argv) {
  constexpr int kReport = 3;
  if (argc < 2 || fcntl(kReport, F_SETFD, FD_CLOEXEC) != 0) return 127;
  orvane::SpawnActions actions;
  const orvane::ChildRun run = orvane::WaitChild(orvane::Spawn({argv + 1, argv + argc}, actions), 0);
  dprintf(kReport, "%ld\n", run.peakKilobytes);
  return run.ok ? 0 : 1;
}

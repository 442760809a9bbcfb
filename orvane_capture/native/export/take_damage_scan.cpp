#include "take_damage_scan.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <thread>

#include <orvane_capture/native/foundation/media_types.h>
#include "source_reader.h"
#include <orvane_capture/native/recording/video_packet_checksums.h>

namespace orvane {
namespace {

constexpr double kInfinite = std::numeric_limits<double>::infinity();
// The share of the progress given to reading the packets; decoding takes the rest.
constexpr double kPacketShare = 0.2;

// A run of the file's packets from a key frame up to the next, in decoding order; its pictures are
// shown from `shownFrom` up to the next run's `shownFrom` (the key frame opens the run).
struct KeyRun {
  double decodedFrom = 0;  // seconds
  double decodedTo = kInfinite;
  double shownFrom = 0;
  double shownTo = kInfinite;
};

// The cores this process may run on, which a process bound to some of them has fewer of.
size_t UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<size_t>(CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

bool Meets(double from, double to, const std::vector<std::pair<double, double>>& spans) {
  return std::any_of(spans.begin(), spans.end(), [&](const auto& span) { return from < span.second && to > span.first; });
}

bool Meets(const KeyRun& run, const std::vector<TimeSpan>& spans) {
  return spans.empty() || std::any_of(spans.begin(), spans.end(), [&](const TimeSpan& span) {
           return run.shownFrom < span.end && run.shownTo > span.start;
         });
}

// Decodes the runs on one thread each, several at once; their damage goes into `found`.
void DecodeRuns(const std::string& path, const std::vector<KeyRun>& runs, double frameSeconds,
                const std::function<bool()>& cancelled, const std::function<void(double)>& progress,
                DamageRecord& found, bool& readToEnd) {
  std::atomic<size_t> next{0};
  size_t done = 0;
  std::mutex lock;
  const auto work = [&] {
    const std::unique_ptr<SourceReader> reader = OpenSourceReader(path);
    FramePtr frame(av_frame_alloc());
    if (!reader || !frame || !reader->Select(AVMEDIA_TYPE_VIDEO, SourceReader::Threads::one)) {
      std::lock_guard guard(lock);
      readToEnd = false;
      return;
    }
    bool whole = true;
    for (size_t index; !cancelled() && (index = next++) < runs.size();) {
      const KeyRun& run = runs[index];
      reader->JudgeOnly(run.shownFrom, run.shownTo);
      reader->StopAfter(run.shownTo);
      // A little past the key frame, so that rounding never lands on the one before.
      reader->Seek(run.shownFrom + frameSeconds / 4);
      SourceReader::ReadResult read = SourceReader::ReadResult::end;
      while (!cancelled() && (read = reader->Read(frame.get())) == SourceReader::ReadResult::frame) {
        av_frame_unref(frame.get());
      }
      if (read == SourceReader::ReadResult::failed) whole = false;
      if (progress) {
        // The job's progress is told by one thread at a time.
        std::lock_guard guard(lock);
        progress(static_cast<double>(++done) / static_cast<double>(runs.size()));
      }
    }
    std::lock_guard guard(lock);
    for (const DamagedPassage& passage : reader->damage()) found.Mark(passage.from, passage.to);
    readToEnd = readToEnd && whole;
  };
  const size_t workers = std::min(UsableCores(), runs.size());
  std::vector<std::jthread> threads;
  for (size_t i = 1; i < workers; ++i) threads.emplace_back(work);
  if (workers > 0) work();
}

}  // namespace

TakeDamageScan ScanTakeDamage(const std::string& path, const std::vector<PacketGroupChecksum>& checksums,
                              double frameSeconds, const std::vector<TimeSpan>& spans,
                              const std::function<bool()>& cancelled, const std::function<void(double)>& progress) {
  TakeDamageScan scan;
  const std::unique_ptr<SourceReader> reader = OpenSourceReader(path);
  if (!reader || !reader->Select(AVMEDIA_TYPE_VIDEO, SourceReader::Threads::one)) return scan;
  scan.opened = true;
  const int index = reader->FirstStream(AVMEDIA_TYPE_VIDEO);
  const AVStream& stream = reader->Stream(index);
  const AVRational base = stream.time_base;
  const double length = reader->DurationSeconds();
  VideoPacketCheck check(checksums, NalLengthSize(stream.codecpar->extradata, stream.codecpar->extradata_size),
                         frameSeconds);

  // Every packet once, in file order: the key frames that open the runs, and the checksums' tally.
  std::vector<KeyRun> runs;
  PacketPtr packet(av_packet_alloc());
  if (!packet) return scan;
  SourceReader::ReadResult read = SourceReader::ReadResult::end;
  while (!(scan.cancelled = cancelled()) && (read = reader->ReadPacket(packet.get())) == SourceReader::ReadResult::frame) {
    const double decoded = packet->dts != AV_NOPTS_VALUE ? packet->dts * av_q2d(base) : NAN;
    const double shown = packet->pts != AV_NOPTS_VALUE ? packet->pts * av_q2d(base) : decoded;
    if ((packet->flags & AV_PKT_FLAG_KEY) || runs.empty()) {
      const double from = std::isfinite(decoded) ? decoded : shown;
      if (!runs.empty()) {
        runs.back().shownTo = shown;
        runs.back().decodedTo = from;
      }
      runs.push_back(KeyRun{from, kInfinite, shown, kInfinite});
    }
    if (!checksums.empty()) check.Add(*packet, base);
    if (progress && length > 0 && std::isfinite(decoded)) progress(kPacketShare * std::clamp(decoded / length, 0.0, 1.0));
    av_packet_unref(packet.get());
  }
  if (scan.cancelled) return scan;
  scan.readToEnd = read == SourceReader::ReadResult::end;
  DamageRecord found;
  for (const DamagedPassage& passage : reader->damage()) found.Mark(passage.from, passage.to);

  // The runs to decode: those within the spans that the checksums do not prove whole.
  VideoPacketCheck::Verdict verdict;
  if (checksums.empty()) {
    verdict.unproven.emplace_back(-kInfinite, kInfinite);
  } else {
    verdict = check.Finish();
  }
  // The checksums' groups start at the runs' key frames, give or take half a frame.
  const auto within = [&](const KeyRun& run, const std::vector<std::pair<double, double>>& groups) {
    return Meets(run.decodedFrom, run.decodedTo - frameSeconds / 2, groups);
  };
  std::vector<KeyRun> doubtful;
  for (const KeyRun& run : runs) {
    if (Meets(run, spans) && within(run, verdict.unproven)) doubtful.push_back(run);
  }
  const auto decoding = [&](double fraction) {
    if (progress) progress(kPacketShare + (1 - kPacketShare) * fraction);
  };
  scan.runs = runs.size();
  scan.decodedRuns = doubtful.size();
  DecodeRuns(path, doubtful, frameSeconds, cancelled, decoding, found, scan.readToEnd);
  if ((scan.cancelled = cancelled())) return scan;

  // Pictures whose data are not those recorded, where the decoder saw nothing wrong: the runs of
  // those packets are damaged as a whole.
  for (const KeyRun& run : doubtful) {
    if (!within(run, verdict.altered)) continue;
    const bool seen = std::any_of(found.passages().begin(), found.passages().end(), [&](const DamagedPassage& passage) {
      return passage.from < run.shownTo && passage.to > run.shownFrom;
    });
    if (!seen) found.Mark(run.shownFrom, std::isfinite(run.shownTo) ? run.shownTo : std::max(run.shownFrom, length));
  }
  scan.damage = found.passages();
  return scan;
}

}  // namespace orvane

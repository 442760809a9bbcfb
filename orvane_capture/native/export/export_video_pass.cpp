#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cmath>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "click_rings.h"
#include <orvane_capture/native/foundation/diagnostics_log.h>
#include "export_job.h"
#include "handoff_queue.h"
#include "source_reader.h"
#include "take_damage.h"
#include "vertical_crop.h"
#include <orvane_capture/native/capture/video_converter.h>

namespace orvane {
namespace {

constexpr double kFrameSlack = 0.001;  // a frame this early still belongs to its range

// The rings of the sidecar's presses ("down"); a button other than the left one is secondary.
std::vector<RingClick> PressesOf(const TakeMetadata& metadata) {
  std::vector<RingClick> presses;
  for (const ClickEvent& click : metadata.clicks) {
    if (click.kind == "down") presses.push_back(RingClick{click.t, click.x, click.y, click.button != "left"});
  }
  return presses;
}

// Crops start and end on whole chroma samples: an odd width would scale the chroma by another
// factor than the luma (half a sample more), and fringe every edge with colour. The size is rounded
// down, as a crop filter does, so that the window stays inside the take.
SourceRect OnChromaGrid(SourceRect rect) {
  const int left = rect.left & ~1;
  const int top = rect.top & ~1;
  const int width = std::max(2, (rect.right - rect.left) & ~1);
  const int height = std::max(2, (rect.bottom - rect.top) & ~1);
  return SourceRect{left, top, left + width, top + height};
}

// Pictures decoded ahead of the scaling, and jobs queued ahead of the encoder's feeding: enough to
// smooth out the stages' unequal frames, few enough to hold little memory.
constexpr size_t kDecodedAhead = 8;
constexpr size_t kEncodeAhead = 4;
constexpr size_t kSurfaces = kEncodeAhead + 2;

// What the decoding stage hands on, range after range: a frame of the range and its take time, the
// end of the range, or the end of the pass with its message (none for a cancel).
struct DecodedItem {
  enum class Kind { picture, rangeEnd, failed };
  Kind kind = Kind::picture;
  FramePtr frame;
  double t = 0;
  std::string message;
};

// A picture to write as output frames `first` up to `last`, holding its surface until written.
struct EncodeJob {
  FramePtr surface;
  int64_t first = 0;
  int64_t last = 0;
};

// The NV12 surfaces the pictures are scaled into, each reused once no job refers to it any more, so
// that none is allocated per frame.
class SurfacePool {
 public:
  bool Allocate(int width, int height) {
    for (size_t i = 0; i < kSurfaces; ++i) {
      FramePtr surface = CreateNv12Frame(width, height);
      if (!surface) return false;
      surfaces_.push_back(std::move(surface));
    }
    return true;
  }
  // A surface nothing else refers to other than `kept` (the last picture, kept whole should this
  // one fail to convert); none once closed.
  AVFrame* Acquire(const AVFrame* kept) {
    std::unique_lock lock(mutex_);
    AVFrame* found = nullptr;
    released_.wait(lock, [&] {
      for (const FramePtr& surface : surfaces_) {
        if (surface.get() != kept && av_buffer_get_ref_count(surface->buf[0]) == 1) found = surface.get();
      }
      return closed_ || found != nullptr;
    });
    return closed_ ? nullptr : found;
  }
  // Drops a job's reference to a surface.
  void Release(FramePtr reference) {
    {
      std::lock_guard lock(mutex_);
      reference.reset();
    }
    released_.notify_one();
  }
  void Close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    released_.notify_all();
  }

 private:
  std::vector<FramePtr> surfaces_;
  std::mutex mutex_;
  std::condition_variable released_;
  bool closed_ = false;
};

// Runs its action when it goes.
struct StageStop {
  std::function<void()> action;
  ~StageStop() { action(); }
};

RingTransform TransformFor(const SourceRect& rect, int width, int height) {
  const int rectWidth = rect.right - rect.left;
  const int rectHeight = rect.bottom - rect.top;
  const double sx = rectWidth > 0 ? static_cast<double>(width) / rectWidth : 1;
  const double sy = rectHeight > 0 ? static_cast<double>(height) / rectHeight : 1;
  return RingTransform{sx, sy, -rect.left * sx, -rect.top * sy};
}

}  // namespace

std::string ExportJob::DamageRefusal(const std::vector<DamagedPassage>& damage, const MasterInfo& master) {
  std::vector<TimeSpan> kept;
  for (const KeptRange& range : keptRanges_) kept.push_back({range.start, range.end});
  const std::string message =
      DamagedTakeMessage(DamageWithin(damage, master.originSeconds, kept, master.pictureSeconds));
  if (!message.empty()) {
    sourceDamaged_ = true;
    DiagnosticsLog("export: prise endommagée — " + message);
  }
  return message;
}

TakeDamageScan ExportJob::ScanPictures(const MasterInfo& master, const std::vector<KeptRange>& spans,
                                       const std::function<bool()>& cancelled, bool reportProgress) {
  std::vector<TimeSpan> shown;
  for (const KeptRange& range : spans) {
    // A passage kept to the take's end runs on to the file's end, which damage may have hidden.
    const double end = range.end >= master.pictureSeconds - kFrameSlack ? std::numeric_limits<double>::infinity()
                                                                          : range.end + master.originSeconds;
    shown.push_back({range.start + master.originSeconds, end});
  }
  std::function<void(double)> progress;
  if (reportProgress) progress = [this](double fraction) { ReportProgress(0.9 * fraction); };
  static const std::vector<PacketGroupChecksum> kNone;
  return ScanTakeDamage(takePath_, metadata_ ? metadata_->videoChecksums : kNone, FrameStep(master), shown,
                        cancelled, progress);
}

bool ExportJob::CheckPictures(const MasterInfo& master, std::string& message) {
  const TakeDamageScan scan = ScanPictures(master, {}, [this] { return cancelRequested(); }, true);
  if (cancelRequested()) return false;
  if (!scan.opened) {
    message = "La prise d'origine ne peut plus être lue.";
    return false;
  }
  message = DamageRefusal(scan.damage, master);
  if (message.empty() && !scan.readToEnd) message = "La lecture de la prise s'est interrompue.";
  return message.empty();
}

bool ExportJob::RunVideoPass(const MasterInfo& master, int width, int height, std::string& message) {
  videoSecondsWritten_ = 0;
  rangePictureSeconds_.assign(keptRanges_.size(), 0);
  ExportSinkWriter* writer = writer_.get();
  if (writer == nullptr) {
    message = "Orvane n'a pas pu créer le fichier exporté.";
    return false;
  }
  const std::unique_ptr<SourceReader> reader = OpenSourceReader(takePath_);
  if (!reader) {
    message = "La prise d'origine ne peut plus être lue.";
    return false;
  }
  // One thread decodes, so that every picture it patched up is reported; the decoding, the
  // scaling and the encoder's feeding each run on a thread of their own, beside the encoder's.
  if (!reader->Select(AVMEDIA_TYPE_VIDEO, SourceReader::Threads::one)) {
    message = "Ce format vidéo ne peut pas être décodé ici.";
    return false;
  }

  // The take's time 0 is its first picture, which a take file may place a few frames in (the
  // encoder's reordering delay); the sidecar and the ranges count from that picture.
  const double origin = master.originSeconds;
  const bool vertical = settings_.format == ExportFormat::vertical;
  const bool framed = vertical || (settings_.followCursor && settings_.zoom > 1);
  CursorCrop crop = vertical ? VerticalCrop(master.width, master.height, settings_.zoom)
                             : ZoomedCrop(master.width, master.height, settings_.zoom);

  ClickRings rings;
  bool ringsOn = false;
  if (settings_.clickEffect && metadata_) {
    ringsOn = rings.Build(metadata_->display.scaleFactor, PressesOf(*metadata_)) && !rings.empty();
  }

  VideoConverter toEncoder;
  if (!toEncoder.Init(device_, master.width, master.height, width, height)) {
    message = "Le processeur vidéo n'est pas disponible.";
    return false;
  }
  SurfacePool surfaces;
  if (!surfaces.Allocate(width, height)) {
    message = "Orvane n'a pas pu allouer la surface d'encodage.";
    return false;
  }
  // Frames with a live ring go through a BGRA picture to be drawn on; the others go straight.
  VideoConverter toDrawing;
  VideoConverter drawingToEncoder;
  FramePtr drawing;
  if (ringsOn) {
    drawing = CreateBgraFrame(width, height);
    ringsOn = drawing && toDrawing.Init(device_, master.width, master.height, width, height) &&
              drawingToEncoder.Init(device_, width, height, width, height);
  }

  const double step = FrameStep(master);
  const auto frameDuration = static_cast<int64_t>(10'000'000 * step);

  HandoffQueue<DecodedItem> decoded(kDecodedAhead);
  HandoffQueue<EncodeJob> encoding(kEncodeAhead);
  std::atomic<size_t> rangesFilled{0};  // the ranges whose every frame is written: read no further
  std::atomic<bool> encoderFailed{false};
  std::atomic<bool> stopping{false};  // the pass ends: the decoder reads no further

  // The decoder: the frames of each kept range in order, then the end of the range; a failure
  // ends the stream with its message (none for a cancel).
  std::jthread decoder([&] {
    pthread_setname_np(pthread_self(), "export-decode");  // each stage's own name in a per-thread profile
    const auto fail = [&](std::string why) {
      decoded.Push(DecodedItem{DecodedItem::Kind::failed, nullptr, 0, std::move(why)});
      decoded.Close();
    };
    size_t damageSeen = 0;
    for (size_t index = 0; index < keptRanges_.size(); ++index) {
      const KeptRange range = keptRanges_[index];
      if (cancelRequested()) return fail({});
      SeekReader(*reader, range.start + origin);
      std::optional<double> previous;
      while (!cancelRequested() && !stopping.load() && rangesFilled.load() <= index) {
        FramePtr frame(av_frame_alloc());
        if (!frame) return fail("Orvane n'a pas pu allouer la surface d'encodage.");
        const SourceReader::ReadResult read = reader->Read(frame.get());
        if (read == SourceReader::ReadResult::failed) {
          std::string why = DamageRefusal(reader->damage(), master);
          return fail(why.empty() ? "La lecture de la prise s'est interrompue." : why);
        }
        if (read == SourceReader::ReadResult::end) break;
        // Damage in a kept passage ends the export once the pictures are past it (a passage joins
        // what follows within a second), not after the whole take.
        std::vector<DamagedPassage> settled;
        for (const DamagedPassage& passage : reader->damage()) {
          if (passage.to < reader->FrameSeconds(*frame) - kOnePassageSeconds) settled.push_back(passage);
        }
        if (settled.size() != damageSeen) {
          damageSeen = settled.size();
          std::string why = DamageRefusal(settled, master);
          if (!why.empty()) return fail(std::move(why));
        }
        double t = reader->FrameSeconds(*frame) - origin;
        // A frame without a time follows the previous one.
        if (!std::isfinite(t)) t = previous ? *previous + step : range.start;
        previous = t;
        if (t < range.start - kFrameSlack) continue;
        if (t >= range.end - kFrameSlack) break;
        if (!decoded.Push(DecodedItem{DecodedItem::Kind::picture, std::move(frame), t, {}})) return;
      }
      // A passage kept to the take's end reads on to the file's end, where damage may hide the rest.
      if (range.end >= master.pictureSeconds - kFrameSlack) {
        FramePtr rest(av_frame_alloc());
        while (rest && !cancelRequested() && !stopping.load() &&
               reader->Read(rest.get()) == SourceReader::ReadResult::frame) {
          av_frame_unref(rest.get());
        }
      }
      if (cancelRequested()) return fail({});
      if (!decoded.Push(DecodedItem{DecodedItem::Kind::rangeEnd, nullptr, 0, {}})) return;
    }
    decoded.Close();
  });

  // The encoder's feeding: each job writes its surface as frames first to last.
  std::jthread encoder([&] {
    pthread_setname_np(pthread_self(), "export-feed");
    while (std::optional<EncodeJob> job = encoding.Pop()) {
      for (int64_t n = job->first; n < job->last && !encoderFailed.load(); ++n) {
        FramePtr sample =
            MakeVideoSample(*job->surface, std::llround(static_cast<double>(n) * step * 10'000'000), frameDuration);
        if (!sample || !writer->WriteVideoSample(*sample)) encoderFailed = true;
      }
      surfaces.Release(std::move(job->surface));
    }
  });

  // Whatever way this pass ends, the stages are told to stop before they are joined.
  const StageStop stop{[&] {
    stopping = true;
    decoded.Close();
    encoding.Close();
    surfaces.Close();
  }};

  int64_t written = 0;  // frames handed to the encoder's feeding
  const AVFrame* pictured = nullptr;  // the surface of the last picture, which may be written again
  double keptBefore = 0;
  const auto writeUpTo = [&](int64_t slot) {
    if (pictured == nullptr || written >= slot) return !encoderFailed.load();
    FramePtr ref(av_frame_alloc());
    if (!ref || av_frame_ref(ref.get(), pictured) < 0) return false;
    const bool queued = encoding.Push(EncodeJob{std::move(ref), written, slot});
    written = slot;
    return queued && !encoderFailed.load();
  };
  const auto encoderStopped = [&] {
    message = "L'encodeur s'est arrêté pendant l'export.";
    return false;
  };
  for (size_t index = 0; index < keptRanges_.size(); ++index) {
    const KeptRange range = keptRanges_[index];
    if (cancelRequested()) return false;
    const int64_t rangeFirst = written;
    keptBefore += range.end - range.start;
    const int64_t rangeEnd = RangeEndFrame(rangeFirst, keptBefore, step);
    if (written >= rangeEnd) rangesFilled = index + 1;
    for (;;) {
      std::optional<DecodedItem> item = decoded.Pop();
      if (!item || cancelRequested()) return false;
      if (item->kind == DecodedItem::Kind::failed) {
        message = std::move(item->message);
        return false;
      }
      if (item->kind == DecodedItem::Kind::rangeEnd) break;
      if (written >= rangeEnd) continue;  // read ahead of a range already whole
      const double t = item->t;
      const int64_t slot = std::min<int64_t>(rangeEnd - 1, rangeFirst + std::llround((t - range.start) / step));
      if (slot < written) continue;  // a second picture for a frame already written
      if (!writeUpTo(slot)) return encoderStopped();

      std::optional<SourceRect> rect;
      if (framed) {
        rect = OnChromaGrid(crop.Step(metadata_ ? metadata_->CursorAt(t) : std::nullopt, t));
      }
      AVFrame* surface = surfaces.Acquire(pictured);
      if (surface == nullptr) return encoderStopped();
      bool converted;
      if (ringsOn && rings.AliveAt(t)) {
        const SourceRect whole = rect.value_or(SourceRect{0, 0, master.width, master.height});
        converted = toDrawing.Convert(*item->frame, *drawing, whole);
        if (converted) {
          rings.Draw(*drawing, t, TransformFor(whole, width, height));
          converted = drawingToEncoder.Convert(*drawing, *surface);
        }
      } else {
        converted = toEncoder.Convert(*item->frame, *surface, rect);
      }
      item->frame.reset();
      if (!converted) continue;
      pictured = surface;
      if (!writeUpTo(slot + 1)) return encoderStopped();
      if (written >= rangeEnd) rangesFilled = index + 1;
      ReportProgress(keptSeconds_ > 0 ? 0.9 * static_cast<double>(written) * step / keptSeconds_ : 0);
    }
    if (cancelRequested()) return false;
    if (!writeUpTo(rangeEnd)) return encoderStopped();
    rangesFilled = index + 1;
    // The output advances by whole frames: ranges join without a gap.
    videoSecondsWritten_ = static_cast<double>(written) * step;
    rangePictureSeconds_[index] = static_cast<double>(written - rangeFirst) * step;
  }
  // Every frame handed on is written before the verdict.
  encoding.Close();
  encoder.join();
  decoder.join();
  if (encoderFailed.load()) return encoderStopped();
  if (cancelRequested()) return false;
  message = DamageRefusal(reader->damage(), master);
  if (!message.empty()) return false;
  if (written == 0) {
    message =
        "Cette vidéo ne peut pas être décodée par la carte graphique de cet ordinateur : aucune image n'a pu être "
        "exportée.";
    return false;
  }
  return true;
}

}  // namespace orvane

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "click_rings.h"
#include <orvane_capture/native/foundation/diagnostics_log.h>
#include "export_job.h"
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
  // One thread decodes, so that every picture it patched up is reported: the encoder's threads
  // keep the other cores busy meanwhile.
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
  FramePtr surface = CreateNv12Frame(width, height);
  if (!surface) {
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
  FramePtr frame(av_frame_alloc());
  if (!frame) {
    message = "Orvane n'a pas pu allouer la surface d'encodage.";
    return false;
  }
  int64_t written = 0;
  bool pictured = false;  // the surface holds a picture that may be written again
  double keptBefore = 0;
  size_t damageSeen = 0;
  // The output runs at the take's frame rate: each kept range ends on the frame where the kept
  // length so far does, and a frame the take lost is filled by the picture before it.
  const auto writeUpTo = [&](int64_t slot) {
    for (; pictured && written < slot; ++written) {
      FramePtr sample =
          MakeVideoSample(*surface, std::llround(static_cast<double>(written) * step * 10'000'000), frameDuration);
      if (!sample || !writer->WriteVideoSample(*sample)) return false;
    }
    return true;
  };
  for (size_t index = 0; index < keptRanges_.size(); ++index) {
    const KeptRange range = keptRanges_[index];
    if (cancelRequested()) return false;
    SeekReader(*reader, range.start + origin);
    const int64_t rangeFirst = written;
    keptBefore += range.end - range.start;
    const int64_t rangeEnd = RangeEndFrame(rangeFirst, keptBefore, step);
    std::optional<double> previous;
    while (!cancelRequested() && written < rangeEnd) {
      const SourceReader::ReadResult read = reader->Read(frame.get());
      if (read == SourceReader::ReadResult::failed) {
        message = DamageRefusal(reader->damage(), master);
        if (message.empty()) message = "La lecture de la prise s'est interrompue.";
        return false;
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
        message = DamageRefusal(settled, master);
        if (!message.empty()) return false;
      }
      double t = reader->FrameSeconds(*frame) - origin;
      // A frame without a time follows the previous one.
      if (!std::isfinite(t)) t = previous ? *previous + step : range.start;
      previous = t;
      if (t < range.start - kFrameSlack) {
        av_frame_unref(frame.get());
        continue;
      }
      if (t >= range.end - kFrameSlack) {
        av_frame_unref(frame.get());
        break;
      }
      const int64_t slot = std::min<int64_t>(rangeEnd - 1, rangeFirst + std::llround((t - range.start) / step));
      if (slot < written) {  // a second picture for a frame already written
        av_frame_unref(frame.get());
        continue;
      }
      if (!writeUpTo(slot)) {
        message = "L'encodeur s'est arrêté pendant l'export.";
        return false;
      }

      std::optional<SourceRect> rect;
      if (framed) {
        rect = OnChromaGrid(crop.Step(metadata_ ? metadata_->CursorAt(t) : std::nullopt, t));
      }
      bool converted;
      if (ringsOn && rings.AliveAt(t)) {
        const SourceRect whole = rect.value_or(SourceRect{0, 0, master.width, master.height});
        converted = toDrawing.Convert(*frame, *drawing, whole);
        if (converted) {
          rings.Draw(*drawing, t, TransformFor(whole, width, height));
          converted = drawingToEncoder.Convert(*drawing, *surface);
        }
      } else {
        converted = toEncoder.Convert(*frame, *surface, rect);
      }
      av_frame_unref(frame.get());
      if (!converted) continue;
      pictured = true;
      if (!writeUpTo(slot + 1)) {
        message = "L'encodeur s'est arrêté pendant l'export.";
        return false;
      }
      ReportProgress(keptSeconds_ > 0 ? 0.9 * static_cast<double>(written) * step / keptSeconds_ : 0);
    }
    // A passage kept to the take's end reads on to the file's end, where damage may hide the rest.
    if (range.end >= master.pictureSeconds - kFrameSlack) {
      while (!cancelRequested() && reader->Read(frame.get()) == SourceReader::ReadResult::frame) {
        av_frame_unref(frame.get());
      }
    }
    if (cancelRequested()) return false;
    if (!writeUpTo(rangeEnd)) {
      message = "L'encodeur s'est arrêté pendant l'export.";
      return false;
    }
    // The output advances by whole frames: ranges join without a gap.
    videoSecondsWritten_ = static_cast<double>(written) * step;
    rangePictureSeconds_[index] = static_cast<double>(written - rangeFirst) * step;
  }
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

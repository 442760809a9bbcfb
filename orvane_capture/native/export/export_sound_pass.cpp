/*
 * Cuts the take's sound to the kept passages and streams it out as timed 16-bit PCM. MeasureVoice
 * and Run walk the passages through the same ReadPassage: the first feeds a loudness probe, the
 * second expects such levels for its voice chain. In Run, samples go from the decoder through the
 * cutter to Output, which processes, converts and writes them. Passage lengths come from
 * cumulative frame boundaries, which keeps sound and picture aligned across joins. Cancellation is
 * polled along the way and ends a pass with false and no message.
 */
#include "export_sound_pass.h"

#include <algorithm>
#include <cmath>

#include "loudness_probe.h"
#include "music_bed.h"
#include "passage_sound_cutter.h"
#include "sound_decoder.h"

namespace orvane {
namespace {

constexpr char kUnreadable[] = "La piste audio ne peut plus être lue.";
constexpr char kUndecodable[] = "Ce format audio ne peut pas être décodé ici.";
constexpr char kWriteRefused[] = "Le son de l'export n'a pas pu être écrit.";

// Clamping first keeps an overshoot such as 1.3 at 32767, where the cast alone could not hold it;
// -1.0 becomes -32767, so the scale is symmetric.
int16_t ToPcm16(float value) { return static_cast<int16_t>(std::lround(std::clamp(double{value}, -1.0, 1.0) * 32767)); }

}  // namespace

// The end of the pass's chain: voice chain, music bed, 16-bit conversion and the writer, in
// blocks of at most one second, on a frame-exact clock.
class ExportSoundPass::Output {
 public:
  Output(int channels, int sampleRate, VoiceChain* chain, MusicBed* bed, const PcmBlockWriter& write)
      : channels_(static_cast<size_t>(channels)), sampleRate_(sampleRate), chain_(chain), bed_(bed), write_(write) {}

  // `frames` frames of `samples`, or of silence when it is null.
  bool Add(const float* samples, int64_t frames, const std::function<void(double)>& progress) {
    while (frames > 0) {
      const int count = static_cast<int>(std::min<int64_t>(frames, sampleRate_));
      const size_t values = static_cast<size_t>(count) * channels_;
      work_.resize(values);
      if (samples != nullptr) {
        std::copy(samples, samples + values, work_.begin());
        samples += values;
      } else {
        // The buffer still holds the previous block after processing, so silence has to be written
        // explicitly.
        std::fill(work_.begin(), work_.end(), 0.0f);
      }
      if (chain_ != nullptr) chain_->Process(work_.data(), static_cast<size_t>(count));
      // The bed is added after the voice chain, so the chain does not process the music; written_
      // is still this block's first frame here.
      if (bed_ != nullptr) bed_->AddTo(work_.data(), count, written_);
      pcm_.resize(values);
      std::transform(work_.begin(), work_.end(), pcm_.begin(), ToPcm16);
      // The time is derived from the total frame count, not by adding up block durations, so
      // truncation does not accumulate: 1,024 frames at 48,000 Hz give 213,333.
      if (!write_(pcm_.data(), count, written_ * 10'000'000 / sampleRate_)) return false;
      written_ += count;
      frames -= count;
      if (progress) progress(static_cast<double>(written_) / sampleRate_);
    }
    return true;
  }

  int64_t written() const { return written_; }

 private:
  size_t channels_;
  int sampleRate_;
  VoiceChain* chain_;
  MusicBed* bed_;
  const PcmBlockWriter& write_;
  int64_t written_ = 0;
  std::vector<float> work_;
  std::vector<int16_t> pcm_;
};

ExportSoundPass::ExportSoundPass(ExportSettings settings, SoundPassPlan plan, std::function<bool()> cancelled)
    : settings_(std::move(settings)), plan_(std::move(plan)), cancelled_(std::move(cancelled)) {
  plan_.channels = std::max(plan_.channels, 1);
  // Output uses the rate both as its block size and as a divisor, so it must be positive.
  if (plan_.sampleRate <= 0) plan_.sampleRate = 48000;
}

// Sums the lengths in seconds and converts once, so rounding does not build up from passage to
// passage. Callers get a passage's length by subtracting the boundary before it.
int64_t ExportSoundPass::FramesThrough(size_t index) const {
  double seconds = 0;
  for (size_t k = 0; k <= index && k < plan_.passages.size(); ++k) seconds += plan_.passages[k].pictureSeconds;
  return SoundFramesUpTo(seconds, plan_.sampleRate);
}

std::unique_ptr<SoundDecoder> ExportSoundPass::OpenTake(std::string* message) const {
  std::unique_ptr<SoundDecoder> decoder = SoundDecoder::Open(plan_.takePath);
  if (!decoder) {
    *message = kUnreadable;
    return nullptr;
  }
  if (!decoder->SetFloatAudioOutput(plan_.channels, plan_.sampleRate)) {
    *message = kUndecodable;
    return nullptr;
  }
  return decoder;
}

bool ExportSoundPass::ReadPassage(SoundDecoder& decoder, const SoundPassage& passage, int64_t frames,
                                  const std::function<bool(const float* samples, int64_t frames)>& piece) const {
  if (cancelled_()) return false;
  // Passages count from the first picture, the decoder from the file's own time: with an origin of
  // 0.08, a passage at 10 seeks to 10.08, and block times have the 0.08 taken off again.
  decoder.Seek(passage.start + plan_.timeOrigin);
  PassageSoundCutter cutter(passage.start, frames, plan_.sampleRate);
  SoundBlock block;
  while (!cutter.full() && !cancelled_() && decoder.Next(block)) {
    const BlockPlacement placement = cutter.Place(block.time - plan_.timeOrigin, block.frames);
    if (placement.silence > 0 && !piece(nullptr, placement.silence)) return false;
    const float* samples = block.samples.data() + static_cast<size_t>(placement.skip) * plan_.channels;
    if (placement.take > 0 && !piece(samples, placement.take)) return false;
  }
  // A cancel also leaves the loop above with the cutter unfilled; without this test the passage
  // would be padded with silence and pass for a success.
  if (cancelled_()) return false;
  // The take's sound ran out before the picture did.
  return cutter.full() || piece(nullptr, cutter.remaining());
}

bool ExportSoundPass::MeasureVoice(VoiceLevels& levels) const {
  std::string ignored;
  const std::unique_ptr<SoundDecoder> decoder = OpenTake(&ignored);
  if (!decoder) return false;
  LoudnessProbe probe;
  probe.Init(plan_.channels, plan_.sampleRate, VoiceChain::HighPassFor(settings_));
  const auto feed = [&](const float* samples, int64_t frames) {
    // Silence laid where the take has no sound is not measured.
    if (samples != nullptr) probe.Feed(samples, static_cast<size_t>(frames) * static_cast<size_t>(plan_.channels));
    return true;
  };
  int64_t first = 0;
  for (size_t index = 0; index < plan_.passages.size(); ++index) {
    const int64_t end = FramesThrough(index);
    if (!ReadPassage(*decoder, plan_.passages[index], end - first, feed)) return false;
    first = end;
  }
  levels = probe.Levels();
  return true;
}

bool ExportSoundPass::Run(const VoiceLevels& levels, const PcmBlockWriter& write,
                          const std::function<void(double)>& progress, std::string& message) const {
  MusicBed bed(settings_.music, plan_.keptSeconds);
  const double volume = settings_.music ? std::clamp(settings_.music->musicVolume, 0.0, 1.0) : 0.0;
  // A bed that is muted or fails to decode is left out, and the export goes on without music.
  MusicBed* under = volume > 0 && bed.Decode(plan_.channels, plan_.sampleRate) ? &bed : nullptr;
  const int64_t total = plan_.passages.empty() ? 0 : FramesThrough(plan_.passages.size() - 1);

  if (!plan_.takeHasSound) {
    // The music bed alone, as long as the export's picture.
    Output output(plan_.channels, plan_.sampleRate, nullptr, under, write);
    while (output.written() < total) {
      if (cancelled_()) return false;
      if (!output.Add(nullptr, std::min<int64_t>(total - output.written(), plan_.sampleRate), {})) {
        message = kWriteRefused;
        return false;
      }
    }
    return true;
  }

  VoiceChain chain;
  chain.Init(settings_, plan_.channels, plan_.sampleRate, levels);
  const std::unique_ptr<SoundDecoder> decoder = OpenTake(&message);
  if (!decoder) return false;
  Output output(plan_.channels, plan_.sampleRate, &chain, under, write);
  // This pass owns the last tenth of the progress: 30 of 60 kept seconds reports 0.95.
  const auto report = [&](double seconds) {
    if (progress) progress(plan_.keptSeconds > 0 ? 0.9 + 0.1 * std::clamp(seconds / plan_.keptSeconds, 0.0, 1.0) : 0.9);
  };
  const auto piece = [&](const float* samples, int64_t frames) { return output.Add(samples, frames, report); };
  for (size_t index = 0; index < plan_.passages.size(); ++index) {
    const int64_t first = output.written();
    if (!ReadPassage(*decoder, plan_.passages[index], FramesThrough(index) - first, piece)) {
      // ReadPassage returns false for a cancel and for a refused block alike; asking again tells
      // them apart.
      if (!cancelled_()) message = kWriteRefused;
      return false;
    }
  }
  return true;
}

}  // namespace orvane

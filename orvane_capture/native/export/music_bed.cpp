/*
 * Streams a music file into the export's mixed samples one decoded block at a time, scaled by a
 * gain that depends on output time. Decode has to succeed first; it leaves a filled block_ and
 * position_ at 0. AddTo then uses up block_ value by value and refills it through NextBlock, which
 * rewinds for a loop or resets decoder_. A null decoder_ means the bed is silent or over.
 */
#include "music_bed.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <numbers>

#include <orvane_capture/native/foundation/diagnostics_log.h>
#include <orvane_capture/native/foundation/paths.h>

namespace orvane {
namespace {

// Gives 0 at r = 0, 0.5 at 0.5 and 1 at 1, flat at both ends, so a fade starts and stops without a
// kink.
double RaisedCosine(double r) { return 0.5 - 0.5 * std::cos(std::numbers::pi * r); }

}  // namespace

MusicBed::MusicBed(std::optional<ExportMusic> music, double keptSeconds)
    : music_(std::move(music)), keptSeconds_(keptSeconds) {}

bool MusicBed::Decode(int channels, int sampleRate) {
  decoder_.reset();
  if (!music_) return false;
  channels_ = std::max(channels, 1);
  sampleRate_ = std::max(sampleRate, 1);
  // This value is logged when the file does not exist, since Open is then not called.
  int error = ENOENT;
  std::unique_ptr<SoundDecoder> decoder;
  if (FileExists(music_->musicPath)) decoder = SoundDecoder::Open(music_->musicPath, &error);
  if (decoder && !decoder->SetFloatAudioOutput(channels_, sampleRate_)) {
    decoder.reset();
    error = AVERROR_INVALIDDATA;
  }
  if (decoder) {
    decoder_ = std::move(decoder);
    const double start = std::max(music_->musicTrimStart, 0.0);
    if (start > 0) decoder_->Seek(start);
    // The first block is read here because AddTo expects a filled block_. A file that opens but
    // gives no sound within the trims counts as unreadable.
    if (ReadBlock()) return true;
    decoder_.reset();
    error = AVERROR_EOF;
  }
  AppendHresult("export: music unreadable, exporting without it", error);
  return false;
}

bool MusicBed::ReadBlock() {
  position_ = 0;
  while (decoder_->Next(block_)) {
    const double start = std::max(music_->musicTrimStart, 0.0);
    const double end = music_->musicTrimEnd;
    // An end trim at or before the start trim is ignored. The test looks at the block's start, so
    // a block straddling the end trim plays whole.
    if (end > start && block_.time > end) return false;
    if (block_.frames > 0) {
      soundInLap_ = true;
      return true;
    }
  }
  return false;
}

bool MusicBed::NextBlock() {
  if (!decoder_) return false;
  if (ReadBlock()) return true;
  if (music_->musicLoop && soundInLap_) {
    // Just a block with frames sets the flag again. If the rewind yields none, the decoder is
    // dropped, so an empty lap cannot repeat forever.
    soundInLap_ = false;
    decoder_->Seek(std::max(music_->musicTrimStart, 0.0));
    if (ReadBlock()) return true;
  }
  decoder_.reset();
  return false;
}

double MusicBed::GainAt(double seconds) const {
  if (!music_) return 0;
  double v = std::clamp(music_->musicVolume, 0.0, 1.0);
  if (v == 0) return 0;
  const double total = keptSeconds_;
  // Short exports get short fades.
  const double cap = std::max(total / 3, 0.25);
  // With 6 s kept, the cap is 2 s: a 3 s fade-in becomes 2 s, and at 1 s a volume of 0.8 gives 0.8
  // * 0.5 = 0.4. Where both fades overlap, their factors multiply.
  const double fadeIn = std::min(cap, std::max(music_->musicFadeIn, 0.0));
  if (fadeIn > 0 && seconds < fadeIn) v *= RaisedCosine(seconds / fadeIn);
  const double fadeOut = std::min(cap, std::max(music_->musicFadeOut, 0.0));
  if (fadeOut > 0 && total - seconds < fadeOut) {
    return v * RaisedCosine(std::clamp((total - seconds) / fadeOut, 0.0, 1.0));
  }
  return v;
}

void MusicBed::AddTo(float* samples, int frames, int64_t firstFrame) {
  for (int frame = 0; frame < frames && decoder_; ++frame) {
    const double gain = GainAt(static_cast<double>(firstFrame + frame) / sampleRate_);
    float* values = samples + static_cast<size_t>(frame) * static_cast<size_t>(channels_);
    for (int c = 0; c < channels_; ++c) values[c] += static_cast<float>(block_.samples[position_++] * gain);
    // Refilled as soon as the last value is used, so the next frame or call starts on valid data.
    // When the bed ends here, the loop stops and the remaining samples stay as they were.
    if (position_ >= block_.samples.size()) NextBlock();
  }
}

}  // namespace orvane

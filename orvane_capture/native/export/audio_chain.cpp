/*
 * Runs exported sound through gain, filters, an expander and a compressor chosen by the export
 * settings. Init must come before Process: it builds a separate set of stages for each channel and
 * works out one makeup gain from the measured levels. Process then changes interleaved samples in
 * place.
 */
#include "audio_chain.h"

#include <algorithm>
#include <cmath>

namespace orvane {
namespace {

struct StyleDynamics {
  double thresholdDb;
  double ratio;
  double targetDb;
};

std::optional<StyleDynamics> DynamicsOf(ExportAudioStyle style) {
  switch (style) {
    case ExportAudioStyle::voice:
      return StyleDynamics{-20, 2, -20};
    case ExportAudioStyle::cinematic:
      return StyleDynamics{-22, 2.5, -19};
    case ExportAudioStyle::none:
      break;
  }
  return std::nullopt;
}

// Zero would give minus infinity, so Init keeps its inputs above zero before calling this.
double ToDb(double amplitude) { return 20 * std::log10(amplitude); }
double FromDb(double db) { return std::pow(10.0, db / 20); }

}  // namespace

// A style's own corner wins over the one for denoise: voice with denoise still cuts at 80 Hz.
HighPassSetting VoiceChain::HighPassFor(const ExportSettings& settings) {
  switch (settings.audioStyle) {
    case ExportAudioStyle::voice:
      return {80, true};
    case ExportAudioStyle::cinematic:
      return {60, true};
    case ExportAudioStyle::none:
      break;
  }
  return settings.denoise ? HighPassSetting{60, true} : HighPassSetting{};
}

void VoiceChain::Init(const ExportSettings& settings, int channels, int sampleRate, const VoiceLevels& levels) {
  neutral_ = settings.audioGainDb == 0 && !settings.denoise && settings.audioStyle == ExportAudioStyle::none;
  channels_ = std::max(channels, 1);
  gain_ = FromDb(settings.audioGainDb);
  makeupGain_ = 1;
  // The levels describe the sound before the gain, while the stages work after it, so each level
  // is scaled first.
  const double noise = gain_ * levels.noiseFloor;
  const double speechDb = ToDb(std::max(0.000001, gain_ * levels.speechLevel));
  const HighPassSetting highPass = HighPassFor(settings);
  const std::optional<StyleDynamics> dynamics = DynamicsOf(settings.audioStyle);

  perChannel_.assign(static_cast<size_t>(channels_), Channel{});
  for (Channel& channel : perChannel_) {
    if (highPass.on) channel.highPass = Biquad::HighPass(highPass.cornerHz, sampleRate);
    if (settings.audioStyle == ExportAudioStyle::cinematic) channel.bell = Biquad::Bell(sampleRate);
    // 10 dB above the noise floor.
    if (settings.denoise) channel.expander.emplace(std::pow(10.0, 0.5) * std::max(0.000001, noise), sampleRate);
    if (dynamics) channel.compressor.emplace(dynamics->thresholdDb, dynamics->ratio, speechDb, sampleRate);
  }
  if (!dynamics) return;

  const auto compressed = [&](double db) { return Compressor::Curve(db, dynamics->thresholdDb, dynamics->ratio); };
  // With compressed speech at -30 dB, voice's target of -20 asks for 10 dB; at -40 dB it would ask
  // for 20 and get 15.
  const double wanted = std::clamp(dynamics->targetDb - compressed(speechDb), -6.0, 15.0);
  const double peak = gain_ * levels.peak;
  const double peakDb = peak > 0 ? ToDb(peak) : -60;
  // The compressed peak stays at least 3 dB under the ceiling.
  const double room = ToDb(kCeiling) - 3 - compressed(peakDb);
  makeupGain_ = FromDb(std::min(wanted, room));
}

void VoiceChain::Process(float* samples, size_t frames) {
  // Neutral settings leave the samples untouched, without even the clamp to the ceiling.
  if (neutral_) return;
  for (size_t frame = 0; frame < frames; ++frame) {
    float* values = samples + frame * static_cast<size_t>(channels_);
    for (int c = 0; c < channels_; ++c) {
      Channel& channel = perChannel_[static_cast<size_t>(c)];
      double x = values[c] * gain_;
      if (channel.highPass) x = channel.highPass->Process(x);
      if (channel.bell) x = channel.bell->Process(x);
      if (channel.expander) x = channel.expander->Process(x);
      if (channel.compressor) x = channel.compressor->Process(x);
      // Makeup gain comes last, after the compressor it makes up for, and the clamp then holds
      // whatever still exceeds the ceiling.
      values[c] = static_cast<float>(std::clamp(x * makeupGain_, -kCeiling, kCeiling));
    }
  }
}

}  // namespace orvane

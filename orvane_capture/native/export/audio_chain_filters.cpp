/*
 * Shapes sound one sample at a time, with second-order sections of fixed coefficients and with two
 * gain stages that follow the level through a smoothed envelope. Each Process call changes state
 * that the next one reads, so an object serves a single channel and needs its samples in order.
 * The gain stages update their envelope first and then take the gain for that same sample from it.
 */
#include "audio_chain_filters.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orvane {
namespace {

// The one-pole smoothing coefficient of a time constant.
double Smoothing(double seconds, double sampleRate) { return std::exp(-1.0 / (sampleRate * seconds)); }

}  // namespace

Biquad Biquad::HighPass(double cornerHz, double sampleRate) {
  const double w = 2 * std::numbers::pi * cornerHz / sampleRate;
  const double alpha = std::sin(w) / 1.414;
  const double a0 = 1 + alpha;
  const double c = std::cos(w);
  return Biquad((1 + c) / 2 / a0, -(1 + c) / a0, (1 + c) / 2 / a0, -2 * c / a0, (1 - alpha) / a0);
}

// A is the square root of the peak gain: 10^0.0375 squared is 10^0.075, about 1.19 or +1.5 dB.
Biquad Biquad::Bell(double sampleRate) {
  const double A = std::pow(10.0, 0.0375);
  const double w = 2 * std::numbers::pi * 200 / sampleRate;
  const double alpha = std::sin(w) / 1.6;
  const double a0 = 1 + alpha / A;
  const double c = std::cos(w);
  return Biquad((1 + alpha * A) / a0, -2 * c / a0, (1 - alpha * A) / a0, -2 * c / a0, (1 - alpha / A) / a0);
}

Biquad::Biquad(double b0, double b1, double b2, double a1, double a2) : b0_(b0), b1_(b1), b2_(b2), a1_(a1), a2_(a2) {}

double Biquad::Process(double x) {
  const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
  x2_ = x1_;
  x1_ = x;
  y2_ = y1_;
  y1_ = y;
  return y;
}

Expander::Expander(double threshold, double sampleRate)
    : threshold_(threshold),
      envelope_(threshold),
      attack_(Smoothing(0.005, sampleRate)),
      release_(Smoothing(0.25, sampleRate)) {}

double Expander::Process(double x) {
  const double level = std::abs(x);
  const double k = level > envelope_ ? attack_ : release_;
  envelope_ = (1 - k) * level + k * envelope_;
  if (envelope_ > 0 && envelope_ < threshold_) {
    // An envelope at half the threshold gives 0.5^0.5, about 0.71; at 0.16 of it and below, the
    // floor of 0.4 holds.
    x *= std::max(kLowestGain, std::pow(envelope_ / threshold_, kRatio - 1));
  }
  return x;
}

Compressor::Compressor(double thresholdDb, double ratio, double startDb, double sampleRate)
    : thresholdDb_(thresholdDb),
      ratio_(ratio),
      envelopeDb_(startDb),
      attack_(Smoothing(0.01, sampleRate)),
      release_(Smoothing(0.2, sampleRate)) {}

double Compressor::Process(double x) {
  // The floor of -140 dB keeps a zero sample from giving minus infinity, which the envelope could
  // not leave again.
  const double level = 20 * std::log10(std::max(0.0000001, std::abs(x)));
  const double k = level > envelopeDb_ ? attack_ : release_;
  envelopeDb_ = (1 - k) * level + k * envelopeDb_;
  if (envelopeDb_ > thresholdDb_) {
    // With threshold -20, ratio 4 and envelope -12 the gain is -6 dB: a steady -12 ends at -18, as
    // Curve says.
    x *= std::pow(10.0, -(1 - 1 / ratio_) * (envelopeDb_ - thresholdDb_) / 20);
  }
  return x;
}

double Compressor::Curve(double levelDb, double thresholdDb, double ratio) {
  return levelDb <= thresholdDb ? levelDb : thresholdDb + (levelDb - thresholdDb) / ratio;
}

}  // namespace orvane

#pragma once

namespace orvane {

// A second-order filter section (the high-pass and peaking filters of the Audio EQ Cookbook), run
// in double precision with its state starting at 0.
class Biquad {
 public:
  // Butterworth-like high-pass (Q 1/1.414) with its corner at `cornerHz`.
  static Biquad HighPass(double cornerHz, double sampleRate);
  // The cinematic style's warmth: +1.5 dB around 200 Hz, Q 0.8.
  static Biquad Bell(double sampleRate);

  Biquad(double b0, double b1, double b2, double a1, double a2);

  double Process(double x);

  double b0() const { return b0_; }
  double b1() const { return b1_; }
  double b2() const { return b2_; }
  double a1() const { return a1_; }
  double a2() const { return a2_; }

 private:
  double b0_, b1_, b2_, a1_, a2_;
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// Downward expander of the noise reduction: below its threshold the sound is lowered by a gain of
// (envelope / threshold)^(ratio - 1), never below 0.4 (about -8 dB), so room noise drops without
// gating speech off.
class Expander {
 public:
  static constexpr double kRatio = 1.5;
  static constexpr double kLowestGain = 0.4;

  // Attack 5 ms, release 250 ms; the envelope starts at the threshold.
  Expander(double threshold, double sampleRate);

  double Process(double x);
  double threshold() const { return threshold_; }

 private:
  double threshold_;
  double envelope_;
  double attack_;
  double release_;
};

// Compressor on a decibel envelope: above its threshold the level is divided by the ratio.
class Compressor {
 public:
  // Attack 10 ms, release 200 ms; the envelope starts at `startDb` (the measured speech level).
  Compressor(double thresholdDb, double ratio, double startDb, double sampleRate);

  double Process(double x);

  // The static curve: where a steady level `levelDb` ends up.
  static double Curve(double levelDb, double thresholdDb, double ratio);

 private:
  double thresholdDb_;
  double ratio_;
  double envelopeDb_;
  double attack_;
  double release_;
};

}  // namespace orvane

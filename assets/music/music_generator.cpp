// Writes the built-in background pieces and their manifest: chords, a bass line and light
// percussion at each piece's tempo, rendered deterministically (no clock, no outside input).
// Every piece is a whole number of bars and every sound that rings past the end is folded back
// onto its start, so a piece played in a loop has no seam.
//
// Usage: orvane-music-generator <output folder>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;
constexpr double kMinimumSeconds = 30;

enum class Style { calm, warm, drive, uplift, lofi };

struct Piece {
  const char* id;
  const char* title;
  const char* mood;
  int bpm;
  int root;  // MIDI note of the tonic, in the octave of middle C
  bool minor;
  std::array<int, 4> chords;  // scale degrees, one chord a bar
  Style style;
};

// Five moods of four pieces each.
const Piece kPieces[] = {
    {"aube", "Aube", "Calme", 72, 62, false, {0, 4, 5, 3}, Style::calm},
    {"brume", "Brume", "Calme", 66, 57, true, {0, 5, 2, 6}, Style::calm},
    {"rive", "Rive", "Calme", 76, 65, false, {0, 2, 3, 4}, Style::calm},
    {"papier-de-soie", "Papier de soie", "Calme", 70, 64, true, {0, 3, 5, 4}, Style::calm},
    {"velours", "Velours", "Chaleureux", 84, 63, false, {0, 5, 1, 4}, Style::warm},
    {"ambre", "Ambre", "Chaleureux", 92, 67, false, {0, 3, 0, 4}, Style::warm},
    {"terrasse", "Terrasse", "Chaleureux", 96, 60, false, {3, 4, 2, 5}, Style::warm},
    {"miel", "Miel", "Chaleureux", 88, 58, false, {0, 5, 3, 4}, Style::warm},
    {"elan", "Élan", "Entraînant", 118, 64, true, {0, 5, 2, 6}, Style::drive},
    {"neon", "Néon", "Entraînant", 124, 65, true, {0, 6, 5, 6}, Style::drive},
    {"ressort", "Ressort", "Entraînant", 112, 57, false, {0, 4, 5, 3}, Style::drive},
    {"cadence", "Cadence", "Entraînant", 128, 55, true, {0, 3, 5, 4}, Style::drive},
    {"horizon", "Horizon", "Inspirant", 100, 60, false, {5, 3, 0, 4}, Style::uplift},
    {"envol", "Envol", "Inspirant", 108, 62, false, {0, 4, 5, 3}, Style::uplift},
    {"sommet", "Sommet", "Inspirant", 96, 64, false, {3, 0, 4, 5}, Style::uplift},
    {"lumiere", "Lumière", "Inspirant", 104, 65, false, {0, 5, 3, 4}, Style::uplift},
    {"carnet", "Carnet", "Lo-fi", 82, 62, true, {0, 3, 6, 2}, Style::lofi},
    {"pluie-fine", "Pluie fine", "Lo-fi", 78, 57, true, {3, 6, 0, 5}, Style::lofi},
    {"cafe-creme", "Café crème", "Lo-fi", 86, 65, false, {1, 4, 0, 5}, Style::lofi},
    {"minuit", "Minuit", "Lo-fi", 74, 60, true, {0, 5, 3, 4}, Style::lofi},
};

// A small generator of its own, so that every build writes the same samples.
class Noise {
 public:
  explicit Noise(uint32_t seed) : state_(seed * 2654435761u + 1) {}
  double next() {  // -1 .. 1
    state_ = state_ * 1664525u + 1013904223u;
    return static_cast<double>(state_ >> 8) / 8388608.0 - 1.0;
  }

 private:
  uint32_t state_;
};

double frequencyOf(double midi) { return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0); }

// One cycle of a waveform made of harmonics, read with linear interpolation.
class Wavetable {
 public:
  explicit Wavetable(const std::vector<double>& harmonics) : table_(kSize + 1) {
    for (int i = 0; i <= kSize; ++i) {
      double value = 0;
      for (size_t h = 0; h < harmonics.size(); ++h) {
        value += harmonics[h] * std::sin(2 * kPi * static_cast<double>(h + 1) * i / kSize);
      }
      table_[i] = value;
    }
    double peak = 0;
    for (double v : table_) peak = std::max(peak, std::abs(v));
    for (double& v : table_) v /= peak;
  }
  double at(double phase) const {  // phase in cycles, 0 .. 1
    const double position = phase * kSize;
    const int index = static_cast<int>(position);
    const double fraction = position - index;
    return table_[index] + (table_[index + 1] - table_[index]) * fraction;
  }

 private:
  static constexpr int kSize = 4096;
  std::vector<double> table_;
};

// A stereo loop of `frames` frames: everything written past the end lands at the start again.
class Loop {
 public:
  explicit Loop(size_t frames) : left_(frames), right_(frames) {}
  size_t frames() const { return left_.size(); }
  void add(size_t frame, double left, double right) {
    frame %= left_.size();
    left_[frame] += left;
    right_[frame] += right;
  }
  std::vector<double>& left() { return left_; }
  std::vector<double>& right() { return right_; }
  const std::vector<double>& left() const { return left_; }
  const std::vector<double>& right() const { return right_; }
  void mixInto(Loop& other, double gain) const {
    for (size_t i = 0; i < frames(); ++i) other.add(i, left_[i] * gain, right_[i] * gain);
  }

 private:
  std::vector<double> left_;
  std::vector<double> right_;
};

// Equal-power pan: -1 left .. 1 right.
std::pair<double, double> panGains(double pan) {
  const double angle = (pan + 1) * kPi / 4;
  return {std::cos(angle), std::sin(angle)};
}

// A one-pole low-pass over the loop, run twice round so that its state at the start is the one
// the end leaves: the filtered loop still has no seam.
void lowPass(std::vector<double>& samples, double cutoff) {
  const double a = 1 - std::exp(-2 * kPi * cutoff / kRate);
  double state = 0;
  for (int lap = 0; lap < 2; ++lap) {
    for (double& s : samples) {
      state += a * (s - state);
      if (lap == 1) s = state;
    }
  }
}

// A ping-pong echo with a soft feedback, as a send over the whole loop, also run twice round.
void echo(Loop& loop, size_t delayFrames, double feedback, double mix) {
  const size_t n = loop.frames();
  std::vector<double> dl(delayFrames, 0), dr(delayFrames, 0);
  std::vector<double> outL(n), outR(n);
  size_t at = 0;
  for (int lap = 0; lap < 3; ++lap) {
    for (size_t i = 0; i < n; ++i) {
      const double l = dl[at];
      const double r = dr[at];
      const double in = 0.5 * (loop.left()[i] + loop.right()[i]);
      dl[at] = in + r * feedback;
      dr[at] = l * feedback;
      // A darker echo each time round.
      dl[at] *= 0.92;
      at = (at + 1) % delayFrames;
      if (lap == 2) {
        outL[i] = l;
        outR[i] = r;
      }
    }
  }
  for (size_t i = 0; i < n; ++i) {
    loop.left()[i] += outL[i] * mix;
    loop.right()[i] += outR[i] * mix;
  }
}

struct Envelope {
  double attack;
  double decay;
  double sustain;
  double release;
  double at(double t, double gate) const {
    const auto held = [&](double time) {
      if (time < attack) return time / attack;
      if (time < attack + decay) return 1 - (1 - sustain) * (time - attack) / decay;
      return sustain;
    };
    if (t < gate) return held(t);
    const double after = t - gate;
    if (after >= release) return 0.0;
    // A smooth fall from where the note was let go.
    const double x = after / release;
    return held(gate) * (1 - x) * (1 - x);
  }
  double length(double gate) const { return gate + release; }
};

// A tone of a wavetable, slightly detuned left against right for width.
void tone(Loop& loop, const Wavetable& table, double start, double midi, double gate, double gain, double pan,
          const Envelope& env, double detuneCents = 0, double pluckDecay = 0) {
  const double f = frequencyOf(midi);
  const double fl = f * std::pow(2.0, -detuneCents / 1200);
  const double fr = f * std::pow(2.0, detuneCents / 1200);
  const auto [gl, gr] = panGains(pan);
  const size_t first = static_cast<size_t>(std::llround(start * kRate));
  const size_t count = static_cast<size_t>(env.length(gate) * kRate);
  double pl = 0, pr = 0.25;
  const double fall = pluckDecay > 0 ? std::exp(-1.0 / (pluckDecay * kRate)) : 1.0;
  double pluck = 1;
  for (size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double a = env.at(t, gate) * gain * pluck;
    pluck *= fall;
    loop.add(first + i, table.at(pl) * a * gl, table.at(pr) * a * gr);
    pl += fl / kRate;
    pr += fr / kRate;
    pl -= std::floor(pl);
    pr -= std::floor(pr);
  }
}

void kick(Loop& loop, double start, double gain) {
  const size_t first = static_cast<size_t>(std::llround(start * kRate));
  double phase = 0;
  for (size_t i = 0; i < static_cast<size_t>(0.45 * kRate); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double f = 46 + 80 * std::exp(-t / 0.035);
    phase += f / kRate;
    const double attack = std::min(1.0, t / 0.002);
    const double v = std::sin(2 * kPi * phase) * std::exp(-t / 0.22) * attack * gain;
    loop.add(first + i, v, v);
  }
}

// Noise through a first difference (a gentle high-pass), shaped by an attack and a decay.
void noiseHit(Loop& loop, Noise& noise, double start, double length, double attack, double decay, double gain,
              double pan, int brightness) {
  const size_t first = static_cast<size_t>(std::llround(start * kRate));
  const auto [gl, gr] = panGains(pan);
  double previous = 0, previous2 = 0;
  for (size_t i = 0; i < static_cast<size_t>(length * kRate); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double n = noise.next();
    double v = n;
    if (brightness >= 1) v = n - previous;
    if (brightness >= 2) v = (n - previous) - (previous - previous2);
    previous2 = previous;
    previous = n;
    const double env = std::min(1.0, t / attack) * std::exp(-t / decay);
    // The last milliseconds fade to nothing so that no hit ends on a step.
    const double tail = std::min(1.0, (length - t) / 0.004);
    loop.add(first + i, v * env * tail * gain * gl, v * env * tail * gain * gr);
  }
}

void snare(Loop& loop, Noise& noise, double start, double gain) {
  const size_t first = static_cast<size_t>(std::llround(start * kRate));
  for (size_t i = 0; i < static_cast<size_t>(0.12 * kRate); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double v = std::sin(2 * kPi * 190 * t) * std::exp(-t / 0.035) * std::min(1.0, t / 0.001) * gain * 0.6;
    loop.add(first + i, v, v);
  }
  noiseHit(loop, noise, start, 0.28, 0.001, 0.07, gain * 0.55, 0, 1);
}

void clap(Loop& loop, Noise& noise, double start, double gain) {
  for (int burst = 0; burst < 3; ++burst) noiseHit(loop, noise, start + burst * 0.011, 0.03, 0.0005, 0.006, gain * 0.4, 0, 1);
  noiseHit(loop, noise, start + 0.033, 0.3, 0.001, 0.09, gain * 0.5, 0, 1);
}

void hat(Loop& loop, Noise& noise, double start, double gain, bool open, double pan) {
  noiseHit(loop, noise, start, open ? 0.35 : 0.09, 0.0005, open ? 0.11 : 0.022, gain, pan, 2);
}

void shaker(Loop& loop, Noise& noise, double start, double gain, double pan) {
  noiseHit(loop, noise, start, 0.11, 0.018, 0.03, gain, pan, 2);
}

// The notes of the chord on a degree of the scale, from its root up, with its seventh if asked.
std::vector<int> chordNotes(const Piece& piece, int degree, bool seventh) {
  static const int major[] = {0, 2, 4, 5, 7, 9, 11};
  static const int minor[] = {0, 2, 3, 5, 7, 8, 10};
  const int* scale = piece.minor ? minor : major;
  std::vector<int> notes;
  for (int step : {0, 2, 4, 6}) {
    if (step == 6 && !seventh) break;
    const int index = degree + step;
    notes.push_back(piece.root + scale[index % 7] + 12 * (index / 7));
  }
  return notes;
}

// The chord's notes brought close to middle C, so that chords follow each other by small steps.
std::vector<int> voiced(std::vector<int> notes, int centre) {
  for (int& n : notes) {
    while (n > centre + 7) n -= 12;
    while (n < centre - 5) n += 12;
  }
  std::sort(notes.begin(), notes.end());
  return notes;
}

struct Render {
  const Piece& piece;
  double beat;  // seconds
  int bars;
  Noise noise;
  Wavetable soft{{1.0, 0.35, 0.18, 0.08, 0.04, 0.02}};
  Wavetable bright{{1.0, 0.5, 0.33, 0.25, 0.2, 0.16, 0.14, 0.12, 0.1, 0.08, 0.06, 0.05}};
  Wavetable keys{{1.0, 0.0, 0.25, 0.0, 0.08, 0.0, 0.03}};
  Wavetable bass{{1.0, 0.45, 0.12, 0.05}};
  Wavetable pure{{1.0}};

  double bar() const { return beat * 4; }
  // A velocity a little off each time, as a player's.
  double human(double gain) { return gain * (0.88 + 0.12 * (noise.next() + 1) / 2); }
  double swing(int sixteenth) const {
    const bool lofi = piece.style == Style::lofi;
    return (lofi && sixteenth % 4 == 2) ? beat * 0.08 : 0.0;
  }
  double stepTime(int bar, int sixteenth) const { return bar * this->bar() + sixteenth * beat / 4 + swing(sixteenth); }
};

void renderPads(Render& r, Loop& out) {
  const Style s = r.piece.style;
  const bool seventh = s == Style::warm || s == Style::lofi;
  const Wavetable& table = s == Style::drive ? r.bright : r.soft;
  const Envelope env{s == Style::calm ? 0.6 : 0.25, 0.4, 0.8, s == Style::calm ? 1.4 : 0.7};
  for (int b = 0; b < r.bars; ++b) {
    const int degree = r.piece.chords[b % 4];
    const std::vector<int> notes = voiced(chordNotes(r.piece, degree, seventh), 62);
    double pan = -0.35;
    for (int n : notes) {
      tone(out, table, b * r.bar(), n, r.bar() - 0.05, 0.11, pan, env, 7);
      pan += 0.7 / std::max<size_t>(1, notes.size() - 1);
    }
  }
}

void renderKeys(Render& r, Loop& out) {
  const Style s = r.piece.style;
  if (s == Style::calm) return;
  const bool seventh = s == Style::warm || s == Style::lofi;
  const Envelope env{0.004, 0.2, 0.5, 0.25};
  // Where the chord is struck in the bar, in sixteenths.
  std::vector<int> hits;
  switch (s) {
    case Style::warm: hits = {0, 6, 10}; break;
    case Style::lofi: hits = {0, 7, 10}; break;
    case Style::drive: hits = {2, 6, 10, 14}; break;
    case Style::uplift: hits = {0, 3, 6, 8, 11, 14}; break;
    default: break;
  }
  for (int b = 0; b < r.bars; ++b) {
    // The first time round the chords wait, so that the loop breathes.
    if (s == Style::uplift && b < 4) continue;
    const std::vector<int> notes = voiced(chordNotes(r.piece, r.piece.chords[b % 4], seventh), 67);
    for (int hit : hits) {
      const double gain = r.human(s == Style::drive ? 0.05 : 0.08);
      double pan = 0.25;
      for (int n : notes) {
        tone(out, r.keys, r.stepTime(b, hit), n, r.beat * 0.45, gain, pan, env, 3, 0.6);
        pan -= 0.15;
      }
    }
  }
}

void renderArpeggio(Render& r, Loop& out) {
  const Style s = r.piece.style;
  if (s == Style::warm || s == Style::lofi) return;
  const int perBeat = s == Style::calm ? 2 : 4;
  const Envelope env{0.003, 0.1, 0.4, 0.18};
  const Wavetable& table = s == Style::calm ? r.pure : r.bright;
  for (int b = 0; b < r.bars; ++b) {
    // Calm pieces arpeggiate only in the second half of each round of chords.
    if (s == Style::calm && b % 8 < 4) continue;
    std::vector<int> notes = voiced(chordNotes(r.piece, r.piece.chords[b % 4], false), 74);
    notes.push_back(notes.front() + 12);
    const int steps = 4 * perBeat;
    for (int i = 0; i < steps; ++i) {
      const int n = notes[(i * (s == Style::drive ? 3 : 1)) % notes.size()];
      const double start = b * r.bar() + i * r.beat / perBeat;
      const double pan = (i % 2 == 0) ? -0.45 : 0.45;
      tone(out, table, start, n, r.beat / perBeat * 0.6, r.human(s == Style::calm ? 0.07 : 0.045), pan, env, 0,
           0.35);
    }
  }
}

void renderBass(Render& r, Loop& out) {
  const Style s = r.piece.style;
  const Envelope env{0.006, 0.15, 0.7, 0.12};
  for (int b = 0; b < r.bars; ++b) {
    const int root = chordNotes(r.piece, r.piece.chords[b % 4], false).front();
    int low = root;
    while (low > 47) low -= 12;
    while (low < 36) low += 12;
    struct Note {
      int sixteenth;
      int length;
      int interval;
    };
    std::vector<Note> line;
    switch (s) {
      case Style::calm: line = {{0, 14, 0}, {14, 2, 7}}; break;
      case Style::warm: line = {{0, 5, 0}, {6, 2, 0}, {8, 5, 7}, {14, 2, 12}}; break;
      case Style::drive: line = {{2, 2, 0}, {6, 2, 0}, {10, 2, 0}, {14, 2, 12}}; break;
      case Style::uplift:
        for (int i = 0; i < 8; ++i) line.push_back({i * 2, 2, i == 7 ? 7 : 0});
        break;
      case Style::lofi: line = {{0, 6, 0}, {7, 3, 0}, {10, 4, 7}}; break;
    }
    for (const Note& note : line) {
      tone(out, r.bass, r.stepTime(b, note.sixteenth), low + note.interval, note.length * r.beat / 4 * 0.9,
           r.human(0.22), 0, env);
    }
  }
}

void renderDrums(Render& r, Loop& out) {
  const Style s = r.piece.style;
  for (int b = 0; b < r.bars; ++b) {
    for (int step = 0; step < 16; ++step) {
      const double t = r.stepTime(b, step);
      switch (s) {
        case Style::calm:
          // Only a shaker, on the eighths, softer off the beat.
          if (step % 2 == 0) shaker(out, r.noise, t, r.human(step % 4 == 0 ? 0.05 : 0.03), 0.3);
          break;
        case Style::warm:
          if (step == 0 || step == 10) kick(out, t, r.human(0.5));
          if (step == 4 || step == 12) snare(out, r.noise, t, r.human(0.22));
          if (step % 2 == 0) hat(out, r.noise, t, r.human(0.05), false, -0.2);
          break;
        case Style::drive:
          if (step % 4 == 0) kick(out, t, r.human(0.6));
          if (step == 4 || step == 12) clap(out, r.noise, t, r.human(0.3));
          if (step % 4 == 2) hat(out, r.noise, t, r.human(0.07), true, 0.2);
          else hat(out, r.noise, t, r.human(0.035), false, -0.2);
          break;
        case Style::uplift:
          if (step == 0 || step == 6 || step == 8) kick(out, t, r.human(0.5));
          if (step == 4 || step == 12) snare(out, r.noise, t, r.human(0.25));
          if (step % 2 == 0) hat(out, r.noise, t, r.human(0.045), false, 0.25);
          break;
        case Style::lofi:
          if (step == 0 || step == 7 || step == 10) kick(out, t, r.human(0.45));
          if (step == 4 || step == 12) snare(out, r.noise, t, r.human(0.2));
          if (step % 2 == 0) hat(out, r.noise, t, r.human(step % 4 == 0 ? 0.04 : 0.025), false, 0.15);
          break;
      }
    }
  }
}

// The record's soft crackle under the lo-fi pieces.
void renderCrackle(Render& r, Loop& out) {
  if (r.piece.style != Style::lofi) return;
  Noise pops(991);
  for (size_t i = 0; i < out.frames(); ++i) {
    const double hiss = r.noise.next() * 0.003;
    out.add(i, hiss, hiss);
    if (pops.next() > 0.9996) noiseHit(out, r.noise, static_cast<double>(i) / kRate, 0.004, 0.0002, 0.001, 0.05, pops.next() * 0.6, 1);
  }
}

bool writeWav(const std::filesystem::path& path, const Loop& loop) {
  std::ofstream file(path, std::ios::binary);
  if (!file) return false;
  const uint32_t frames = static_cast<uint32_t>(loop.frames());
  const uint32_t dataBytes = frames * 4;
  const auto u32 = [&](uint32_t v) {
    const char b[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
    file.write(b, 4);
  };
  const auto u16 = [&](uint16_t v) {
    const char b[2] = {static_cast<char>(v), static_cast<char>(v >> 8)};
    file.write(b, 2);
  };
  file.write("RIFF", 4);
  u32(36 + dataBytes);
  file.write("WAVEfmt ", 8);
  u32(16);
  u16(1);  // PCM
  u16(2);
  u32(kRate);
  u32(kRate * 4);
  u16(4);
  u16(16);
  file.write("data", 4);
  u32(dataBytes);
  std::vector<char> bytes(dataBytes);
  for (uint32_t i = 0; i < frames; ++i) {
    const double values[2] = {loop.left()[i], loop.right()[i]};
    for (int c = 0; c < 2; ++c) {
      const long v = std::lround(std::clamp(values[c], -1.0, 1.0) * 32767.0);
      const auto s = static_cast<uint16_t>(static_cast<int16_t>(v));
      bytes[i * 4 + c * 2] = static_cast<char>(s & 0xFF);
      bytes[i * 4 + c * 2 + 1] = static_cast<char>(s >> 8);
    }
  }
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(file);
}

// The piece as a loop, levelled to the same loudness as the others.
Loop render(const Piece& piece, uint32_t seed) {
  // A whole number of frames a beat, so that bars fall on exact frames.
  const long beatFrames = std::lround(kRate * 60.0 / piece.bpm);
  const double beat = static_cast<double>(beatFrames) / kRate;
  int bars = 4;
  while (bars * 4 * beat < kMinimumSeconds) bars += 4;
  Render r{piece, beat, bars, Noise(seed)};
  const size_t frames = static_cast<size_t>(bars) * 4 * static_cast<size_t>(beatFrames);

  // The chords go through one filter, the bass through a darker one; the echo takes the chords
  // and the arpeggio, never the bass and the drums.
  Loop mix(frames), low(frames);
  renderPads(r, mix);
  renderKeys(r, mix);
  const double cutoff = piece.style == Style::lofi ? 1800 : 5200;
  lowPass(mix.left(), cutoff);
  lowPass(mix.right(), cutoff);
  renderArpeggio(r, mix);
  echo(mix, static_cast<size_t>(beatFrames * 3 / 4), 0.35, 0.22);
  renderBass(r, low);
  lowPass(low.left(), 900);
  lowPass(low.right(), 900);
  low.mixInto(mix, 1.0);
  renderDrums(r, mix);
  renderCrackle(r, mix);

  double sum = 0, peak = 0;
  for (size_t i = 0; i < frames; ++i) {
    sum += mix.left()[i] * mix.left()[i] + mix.right()[i] * mix.right()[i];
    peak = std::max({peak, std::abs(mix.left()[i]), std::abs(mix.right()[i])});
  }
  const double rms = std::sqrt(sum / (2.0 * static_cast<double>(frames)));
  // About -16 dBFS of loudness, never above -1 dBFS of peak.
  double gain = rms > 0 ? 0.16 / rms : 1;
  if (peak * gain > 0.89) gain = 0.89 / peak;
  for (size_t i = 0; i < frames; ++i) {
    mix.left()[i] *= gain;
    mix.right()[i] *= gain;
  }
  return mix;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: orvane-music-generator <output folder>\n";
    return 2;
  }
  const std::filesystem::path folder(argv[1]);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    std::cerr << "cannot create " << folder << ": " << error.message() << "\n";
    return 1;
  }
  std::string manifest;
  uint32_t seed = 1;
  for (const Piece& piece : kPieces) {
    const Loop loop = render(piece, seed++);
    if (!writeWav(folder / (std::string(piece.id) + ".wav"), loop)) {
      std::cerr << "cannot write " << piece.id << ".wav\n";
      return 1;
    }
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", static_cast<double>(loop.frames()) / kRate);
    manifest += std::string(piece.id) + "|" + piece.title + "|" + piece.mood + "|" + std::to_string(piece.bpm) + "|" +
                seconds + "\n";
  }
  // The manifest comes last: its date tells the build that every piece is there.
  std::ofstream file(folder / "manifest.txt", std::ios::binary);
  file << manifest;
  return file ? 0 : 1;
}

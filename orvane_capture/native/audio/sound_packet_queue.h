#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace orvane {

// Packets of interleaved samples waiting to be handed on, oldest first, each with the number it is
// known by (its time, or its first frame).
class SoundPacketQueue {
 public:
  explicit SoundPacketQueue(uint32_t channels = 2) : channels_(channels) {}
  void SetChannels(uint32_t channels) { channels_ = channels; }

  void Push(const float* samples, uint32_t frames, double key) {
    samples_.insert(samples_.end(), samples, samples + static_cast<ptrdiff_t>(size_t{frames} * channels_));
    packets_.push_back({frames, key});
  }

  // Drops the oldest packets while `too_old(key)` holds, down to `keep` of them.
  template <class TooOld>
  void DropOldest(TooOld too_old, size_t keep = 0) {
    while (packets_.size() > keep && too_old(packets_.front().key)) {
      samples_.erase(samples_.begin(), samples_.begin() + static_cast<ptrdiff_t>(size_t{packets_.front().frames} * channels_));
      packets_.pop_front();
    }
  }

  // Hands every packet on in order, `hand_on(samples, frames, key)`, and empties the queue.
  template <class HandOn>
  void Drain(HandOn hand_on) {
    std::vector<float> packet;
    auto sample = samples_.begin();
    for (const Packet& p : packets_) {
      packet.assign(sample, sample + static_cast<ptrdiff_t>(size_t{p.frames} * channels_));
      sample += static_cast<ptrdiff_t>(packet.size());
      hand_on(packet.data(), p.frames, p.key);
    }
    Clear();
  }

  bool empty() const { return packets_.empty(); }
  // Frames of all the packets queued.
  size_t frames() const { return samples_.size() / channels_; }

  void Clear() {
    samples_.clear();
    packets_.clear();
  }

 private:
  struct Packet {
    uint32_t frames;
    double key;
  };
  uint32_t channels_;
  std::deque<float> samples_;
  std::deque<Packet> packets_;
};

}  // namespace orvane

#include <gtest/gtest.h>

#include <vector>

#include <orvane_capture/native/audio/sound_packet_queue.h>

namespace orvane {
namespace {

struct Handed {
  std::vector<float> samples;
  uint32_t frames;
  double key;
};

// Packets of the queue's channel count come out whole, in order, with their keys, and the frames
// it counts are the stream's, not its values.
TEST(SoundPacketQueue, HandsOnWholePacketsAndCountsFramesOfItsChannels) {
  for (const uint32_t channels : {1u, 2u, 6u}) {
    SoundPacketQueue queue;
    queue.SetChannels(channels);
    EXPECT_TRUE(queue.empty());
    std::vector<float> first(3 * channels, 0.25f);
    std::vector<float> second(5 * channels, -0.5f);
    queue.Push(first.data(), 3, 1.0);
    queue.Push(second.data(), 5, 2.0);
    EXPECT_FALSE(queue.empty());
    EXPECT_EQ(queue.frames(), 8u) << channels;
    queue.DropOldest([](double key) { return key < 1.5; });
    EXPECT_EQ(queue.frames(), 5u) << channels;
    std::vector<Handed> handed;
    queue.Drain([&](const float* samples, uint32_t frames, double key) {
      handed.push_back({std::vector<float>(samples, samples + frames * channels), frames, key});
    });
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].samples, second);
    EXPECT_EQ(handed[0].key, 2.0);
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(queue.frames(), 0u);
  }
}

}  // namespace
}  // namespace orvane

/*
 * Exercises a texture's life: registering, marking new frames, reading and unregistering. Marks
 * and `done` callbacks are only queued, so the tests run the host until idle before looking at
 * their effect, whereas ReadFrame calls its reader before it returns.
 */
#include <gtest/gtest.h>

#include <array>
#include <thread>

#include <engine/testing/headless_host.h>

namespace orvane::engine {
namespace {

// A texture owner with one 2 x 1 frame.
struct TwoPixelFrame {
  // Two pixels of four bytes each. `buffer` points into `pixels` and `texture` captures `this`, so
  // the declaration order matters and an instance must stay where it was made.
  std::array<uint8_t, 8> pixels{1, 2, 3, 255, 4, 5, 6, 255};
  PixelBuffer buffer{pixels.data(), 2, 1};
  PixelBufferTexture texture{[this](size_t, size_t) { return &buffer; }};
};

TEST(Textures, RegisterGivesIdentifiersFromOne) {
  testing::HeadlessHost host;
  TwoPixelFrame a, b;
  EXPECT_EQ(host.textures.RegisterTexture(&a.texture), 1);
  EXPECT_EQ(host.textures.RegisterTexture(&b.texture), 2);
  EXPECT_EQ(host.textures.RegisterTexture(nullptr), -1);
}

TEST(Textures, TheApplicationReadsTheNewestFrameAndHearsOfIt) {
  testing::HeadlessHost host;
  TwoPixelFrame owner;
  const int64_t id = host.textures.RegisterTexture(&owner.texture);
  std::vector<int64_t> told;
  host.textures.AddFrameObserver([&](int64_t texture) { told.push_back(texture); });

  // Marks from another thread, in a burst, reach the platform thread once.
  std::thread producer([&] {
    // All five marks answer true, though only the first one queues a notice; the rest find it
    // pending.
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(host.textures.MarkTextureFrameAvailable(id));
  });
  producer.join();
  // The marks are complete here, yet no observer has run: the notice waits for the platform
  // thread.
  EXPECT_TRUE(told.empty());
  host.RunUntilIdle();
  EXPECT_EQ(told, std::vector<int64_t>{id});

  std::vector<uint8_t> copy;
  ASSERT_TRUE(host.textures.ReadFrame(id, 2, 1, [&](const PixelBuffer& frame) {
    // Copies 2 * 1 * 4 = 8 bytes, since the frame is lent to the reader and not given to it.
    copy.assign(frame.buffer, frame.buffer + frame.width * frame.height * 4);
  }));
  EXPECT_EQ(copy, std::vector<uint8_t>(owner.pixels.begin(), owner.pixels.end()));
}

TEST(Textures, AnUnregisteredTextureIsNeverReadAgain) {
  testing::HeadlessHost host;
  TwoPixelFrame owner;
  const int64_t id = host.textures.RegisterTexture(&owner.texture);
  bool done = false;
  EXPECT_TRUE(host.textures.UnregisterTexture(id, [&] { done = true; }));
  host.RunUntilIdle();
  EXPECT_TRUE(done);
  // The identifier stays unknown from now on: marking, reading and a second unregistering all
  // answer false.
  EXPECT_FALSE(host.textures.MarkTextureFrameAvailable(id));
  EXPECT_FALSE(host.textures.ReadFrame(id, 2, 1, [](const PixelBuffer&) { FAIL(); }));
  EXPECT_FALSE(host.textures.UnregisterTexture(id));
}

TEST(Textures, ATextureWithoutAFrameYetReadsNothing) {
  testing::HeadlessHost host;
  // A null buffer stands for "no frame yet", so the reader must not be called.
  PixelBufferTexture empty([](size_t, size_t) -> const PixelBuffer* { return nullptr; });
  const int64_t id = host.textures.RegisterTexture(&empty);
  EXPECT_FALSE(host.textures.ReadFrame(id, 1, 1, [](const PixelBuffer&) { FAIL(); }));
}

}  // namespace
}  // namespace orvane::engine

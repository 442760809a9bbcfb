/*
 * Follows a preview widget through its life: it asks the plugin for a player, binds the controller
 * to the texture id in the answer, paints that texture, and disposes the player when it goes. The
 * answer arrives through the event loop, so the tests also cover a view destroyed before it and
 * channels removed before the view. A player's channel has to be created before anything is sent
 * to it, or the message finds nobody.
 */
#include <orvane_capture/orvane_preview.h>

#include <gtest/gtest.h>

#include <QImage>
#include <vector>

#include <orvane_capture/preview_controller.h>
#include "scripted_plugin.h"

namespace capture_testing {
namespace {

using orvane::engine::PixelBuffer;
using orvane::engine::PixelBufferTexture;

// A player's texture: a 4×2 frame of one BGRA colour.
class SolidTexture {
 public:
  // The frame points into the pixel vector and the texture's callback captures this, so an object
  // must stay where it was built.
  explicit SolidTexture(uint32_t argb) : _pixels(4 * 2, argb) {
    _frame = {reinterpret_cast<const uint8_t*>(_pixels.data()), 4, 2};
  }
  PixelBufferTexture texture{[this](size_t, size_t) { return &_frame; }};

 private:
  std::vector<uint32_t> _pixels;
  PixelBuffer _frame;
};

class PreviewView : public ClientHost {
 protected:
  // The channel of the player that "createPreview" made for texture `id`.
  ScriptedChannel& playerOf(int64_t id) {
    // Held by pointer so that references handed out earlier stay valid when the vector grows.
    players.push_back(std::make_unique<ScriptedChannel>(hub.platform(), previewChannelName(id)));
    return *players.back();
  }

  OrvanePreviewController controller;
  std::vector<std::unique_ptr<ScriptedChannel>> players;
};

TEST_F(PreviewView, BindsTheControllerAndPaintsTheNewestFrame) {
  SolidTexture texture(0xFF2050A0);
  const int64_t id = textures.RegisterTexture(&texture.texture);
  plugin.answer("createPreview", EncodableValue::FromInteger(id));
  ScriptedChannel& player = playerOf(id);

  auto view = std::make_unique<OrvanePreview>(&controller);
  view->resize(40, 20);
  ASSERT_TRUE(spinUntil([&] { return controller.textureId().has_value(); }));
  EXPECT_EQ(view->textureId(), id);

  textures.MarkTextureFrameAvailable(id);
  settle();
  const QImage shown = view->grab().toImage();
  // The 4×2 frame has the 2:1 shape of the 40×20 view. The centre is computed from the image
  // because a grab may be scaled by the screen's pixel ratio.
  EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(0x20, 0x50, 0xA0));

  // Going, the view unbinds the controller before it disposes the player.
  player.answer("load", 5.0);
  finish(controller.load(QStringLiteral("/v/prise.mp4")));
  view.reset();
  // Checked without running the loop, so unbinding must happen inside the destructor; the dispose
  // message may arrive later.
  EXPECT_FALSE(controller.textureId().has_value());
  EXPECT_EQ(controller.duration(), std::chrono::microseconds(0));
  ASSERT_TRUE(spinUntil([&] { return player.last("dispose") != nullptr; }));
  textures.UnregisterTexture(id);
}

TEST_F(PreviewView, StaysEmptyWhenThePluginRefusesThePlayer) {
  plugin.fail("createPreview", "preview_failed", "La prévisualisation n'a pas pu démarrer.");
  OrvanePreview view(&controller);
  view.resize(40, 20);
  // Waits for the request, since no binding will come; settling then lets the refusal travel back.
  ASSERT_TRUE(spinUntil([&] { return plugin.last("createPreview") != nullptr; }));
  settle();
  EXPECT_FALSE(view.textureId().has_value());
  EXPECT_FALSE(controller.textureId().has_value());
  EXPECT_EQ(view.grab().toImage().pixelColor(20, 10), view.palette().color(QPalette::Window));
}

TEST_F(PreviewView, APlayerMadeForAViewThatWentIsDisposed) {
  plugin.hold("createPreview");
  auto view = std::make_unique<OrvanePreview>(&controller);
  ASSERT_TRUE(spinUntil([&] { return plugin.held != nullptr; }));
  view.reset();
  // The channel must exist before the held answer is given, to catch the dispose that follows it.
  ScriptedChannel& player = playerOf(9);
  plugin.held->Success(EncodableValue(int64_t{9}));
  ASSERT_TRUE(spinUntil([&] { return player.last("dispose") != nullptr; }));
  EXPECT_FALSE(controller.textureId().has_value());
}

TEST_F(PreviewView, OnceTheChannelsAreGoneNothingIsSentOrRemoved) {
  plugin.answer("createPreview", EncodableValue(int64_t{5}));
  ScriptedChannel& player = playerOf(5);
  auto view = std::make_unique<OrvanePreview>(&controller);
  ASSERT_TRUE(spinUntil([&] { return controller.textureId().has_value(); }));

  // As at exit, when the engine lets the application's channels go before a window closes.
  CaptureChannels::uninstall();
  view.reset();
  controller.dispose();
  // Gives a stray dispose time to arrive before its absence is checked.
  settle();
  EXPECT_EQ(player.last("dispose"), nullptr);
  EXPECT_FALSE(controller.textureId().has_value());
}

}  // namespace
}  // namespace capture_testing

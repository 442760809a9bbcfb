#pragma once

#include <QCoro/QCoroTask>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <optional>

class OrvanePreviewController;

namespace orvane::engine {
class TextureLookup;
}

// Shows a take preview: asks the plugin for a new player, binds the controller to it, and paints
// the newest frame of its texture stretched over the whole view. Empty until a frame arrives, and
// for good when the plugin refuses the player.
class OrvanePreview : public QWidget {
  Q_OBJECT

 public:
  explicit OrvanePreview(OrvanePreviewController* controller, QWidget* parent = nullptr);
  // Unbinds the controller first, then disposes the player, so no tick reaches a controller that
  // has let go of it.
  ~OrvanePreview() override;

  OrvanePreviewController* controller() const { return _controller; }
  std::optional<qint64> textureId() const { return _textureId; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QCoro::Task<> _create();
  void _readFrame();

  const QPointer<OrvanePreviewController> _controller;
  orvane::engine::TextureLookup* const _textures;
  const unsigned _channelsGeneration;  // the channels this view was made with
  std::optional<qint64> _textureId;
  int _frameObserver = 0;
  QImage _frame;
};

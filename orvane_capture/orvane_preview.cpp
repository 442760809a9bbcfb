/*
 * Asks the plugin for a player from a coroutine the constructor starts, keeps the texture id that
 * comes back, and gives it to the controller. After that, a frame notice for this texture leads to
 * a read into a QImage and a repaint. The destructor undoes this in order: controller, observer,
 * player. The channel generation noted at construction decides whether the textures and the player
 * may still be touched.
 */
#include "orvane_preview.h"

#include <QPainter>
#include <QtDebug>
#include <cstring>

#include <engine/method_channel.h>
#include "capture_channels.h"
#include "capture_error.h"
#include "channel_values.h"
#include "method_call_task.h"
#include "preview_controller.h"

using orvane::engine::MethodChannel;
using orvane::engine::MethodResponse;
using orvane::engine::PixelBuffer;
namespace values = channel_values;

namespace {

// Sent without waiting, on a channel object of its own.
void disposePlayer(qint64 textureId) {
  if (auto* messenger = CaptureChannels::messenger()) {
    MethodChannel(*messenger, previewChannelName(textureId)).InvokeMethod("dispose");
  }
}

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "frames are BGRA bytes, read as ARGB32 words");

}  // namespace

OrvanePreview::OrvanePreview(OrvanePreviewController* controller, QWidget* parent)
    : QWidget(parent),
      _controller(controller),
      _textures(CaptureChannels::textures()),
      _channelsGeneration(CaptureChannels::generation()) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  if (_textures != nullptr) {
    // Notices are filtered by id. While _create is still waiting, _textureId is empty and equals
    // no id, so earlier notices are ignored.
    _frameObserver = _textures->AddFrameObserver([this](int64_t textureId) {
      if (_textureId == textureId) _readFrame();
    });
  }
  _create();
}

OrvanePreview::~OrvanePreview() {
  if (_textureId && _controller != nullptr) _controller->detach(*_textureId);
  // Channels uninstalled since (at exit) may have taken the textures and the player along.
  if (_channelsGeneration != CaptureChannels::generation()) return;
  // The observer captures this, so it has to go before the view does.
  if (_textures != nullptr) _textures->RemoveFrameObserver(_frameObserver);
  if (_textureId) disposePlayer(*_textureId);
}

QCoro::Task<> OrvanePreview::_create() {
  // Nothing may leave this task: it runs on its own.
  QPointer<OrvanePreview> self(this);
  try {
    std::string channel = kCaptureChannel;
    std::string method = "createPreview";
    orvane::engine::EncodableValue noArguments;
    const MethodResponse response = co_await invokeMethod(CaptureChannels::messenger(), std::move(channel),
                                                          std::move(method), std::move(noArguments));
    if (response.kind() == MethodResponse::Kind::error) co_return;  // the plugin refused: the view stays empty
    if (!response.ok()) throw CaptureError::fromResponse(response, QStringLiteral("createPreview"));
    const auto textureId = values::readInteger(&response.value(), QStringLiteral("the answer of \"createPreview\""));
    if (!textureId) co_return;
    if (self == nullptr) {
      // The view went while the player was being made: nobody else would ever dispose of it.
      disposePlayer(*textureId);
      co_return;
    }
    // Set before _readFrame, which returns at once without an id.
    _textureId = textureId;
    if (_controller != nullptr) _controller->attach(*textureId);
    // A frame may have come before the id was known and been ignored by the observer, so one read
    // is made here.
    _readFrame();
  } catch (const std::exception& error) {
    qWarning("preview: %s", error.what());
  } catch (...) {
    qWarning("preview: the player could not be made");
  }
}

void OrvanePreview::_readFrame() {
  if (_textures == nullptr || !_textureId || _channelsGeneration != CaptureChannels::generation()) return;
  // Device pixels, not layout units: a 400 by 300 view at a ratio of 1.5 asks for 600 by 450. The
  // floor of 1 below covers a view that has no size yet.
  const QSize wanted = size() * devicePixelRatioF();
  _textures->ReadFrame(*_textureId, size_t(std::max(wanted.width(), 1)), size_t(std::max(wanted.height(), 1)),
                       [this](const PixelBuffer& frame) {
                         const QSize frameSize(int(frame.width), int(frame.height));
                         if (_frame.size() != frameSize)
                           _frame = QImage(frameSize, QImage::Format_ARGB32_Premultiplied);
                         // A QImage is null for an empty size or a failed allocation, and there
                         // would be no memory to copy into.
                         if (_frame.isNull()) return;
                         // BGRA bytes are ARGB32 words on this little-endian platform; rows are packed.
                         std::memcpy(_frame.bits(), frame.buffer, frame.width * frame.height * 4);
                       });
  update();
}

void OrvanePreview::paintEvent(QPaintEvent*) {
  if (_frame.isNull()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(rect(), _frame);
}

// Stands in for data/libapp.so in the signal tests: the real program with the real capture plugin,
// but an application that starts a take of the screen with the system sound as soon as it runs.
// Once the take holds a second of pictures it writes the video's path to $ORVANE_TEST_TAKE_READY.

#include <QObject>
#include <QSaveFile>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <string>

#include <engine/host/application_host.h>
#include <engine/method_channel.h>

namespace {

constexpr int kFps = 30;

class TakeStarter : public QObject {
 public:
  TakeStarter(orvane::engine::BinaryMessenger& messenger, QString ready_path, QObject* parent)
      : QObject(parent), channel_(messenger, "app.orvane.capture"), ready_path_(std::move(ready_path)) {
    using orvane::engine::EncodableMap;
    channel_.InvokeMethod("startRecording", EncodableMap{{"fps", kFps}, {"audioSourceId", "system-audio"}},
                          [this](const orvane::engine::MethodResponse& response) {
                            if (const auto* path = response.value().GetIf<std::string>()) {
                              video_path_ = *path;
                              poll_.start(50);
                            } else {
                              qWarning("take application: %s", response.error().message.c_str());
                            }
                          });
    connect(&poll_, &QTimer::timeout, this, [this] { Poll(); });
  }

 private:
  void Poll() {
    channel_.InvokeMethod("snapshot", {}, [this](const orvane::engine::MethodResponse& response) {
      const auto* state = response.value().GetIf<orvane::engine::EncodableMap>();
      const auto* frames = state != nullptr ? state->Find("frameCount") : nullptr;
      if (!poll_.isActive() || frames == nullptr || frames->AsInteger().value_or(0) < kFps) return;
      poll_.stop();
      QSaveFile ready(ready_path_);
      if (ready.open(QIODevice::WriteOnly)) {
        ready.write(video_path_.c_str());
        ready.commit();
      }
    });
  }

  orvane::engine::MethodChannel channel_;
  QString ready_path_;
  std::string video_path_;
  QTimer poll_;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) bool OrvaneApplicationMain(orvane::engine::ApplicationHost* host) {
  if (host == nullptr || host->root_view == nullptr || host->messenger == nullptr) return false;
  // Owned by the view, it goes with the application's screens, before the plugins.
  new TakeStarter(*host->messenger, qEnvironmentVariable("ORVANE_TEST_TAKE_READY"), host->root_view);
  return true;
}

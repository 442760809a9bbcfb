// Stands in for data/libapp.so in the window tests: an application that keeps a second top-level
// window of its own shown beside the main one, titled "Orvane outil", with no parent window.

#include <QObject>
#include <QWidget>
#include <memory>

#include <engine/host/application_host.h>

namespace {

// Holds the window, and goes with the application's screens.
class ToolWindow : public QObject {
 public:
  explicit ToolWindow(QObject* parent) : QObject(parent), window_(std::make_unique<QWidget>()) {
    window_->setWindowTitle(QStringLiteral("Orvane outil"));
    window_->resize(200, 120);
    window_->show();
  }

 private:
  std::unique_ptr<QWidget> window_;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) bool OrvaneApplicationMain(orvane::engine::ApplicationHost* host) {
  if (host == nullptr || host->root_view == nullptr) return false;
  new ToolWindow(host->root_view);  // owned by the view
  return true;
}

#include "engine.h"

#include <QDir>
#include <QImage>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>

namespace orvane::engine {

std::unique_ptr<Engine> Engine::Create(EngineSettings settings, QWidget& window) {
  // The library stays loaded for the life of the process: its code may run until the very end.
  QLibrary library(QDir(settings.data_folder).filePath("libapp.so"));
  library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
  auto entry = reinterpret_cast<ApplicationEntry>(library.resolve(kApplicationEntryName));
  if (entry == nullptr) {
    std::fprintf(stderr, "engine: %s\n", qPrintable(library.errorString()));
    return nullptr;
  }
  return std::unique_ptr<Engine>(new Engine(std::move(settings), window, entry));
}

Engine::Engine(EngineSettings settings, QWidget& window, ApplicationEntry entry)
    : settings_(std::move(settings)),
      entry_(entry),
      window_(window),
      shell_(window),
      view_(std::make_unique<QWidget>()) {
  view_->setObjectName("engineView");
  auto* layout = new QVBoxLayout(view_.get());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  host_ = {&hub_.application(), &textures_, view_.get(), settings_.arguments};
}

Engine::~Engine() {
  // The application's screens go first, then the plugins, while the channels they use stand.
  view_.reset();
  registrars_.Clear();
}

bool Engine::Start() { return entry_(&host_); }

void Engine::OnNextFrame(std::function<void()> callback) {
  QTimer::singleShot(0, view_.get(), [this, callback = std::move(callback)] {
    const QSize size = view_->size().isEmpty() ? QSize(1, 1) : view_->size();
    QImage frame(size, QImage::Format_ARGB32_Premultiplied);
    view_->render(&frame);
    callback();
  });
}

}  // namespace orvane::engine

#pragma once

#include <QWidget>
#include <memory>

#include <engine/host/engine.h>
#include "title_bar_theme.h"

namespace orvane::runner {

// The main window: it hosts the engine's view over its whole area and is shown once that view has
// drawn its first frame. The program ends with it: an accepted close ends the event loop.
class HostWindow : public QWidget {
  Q_OBJECT
 public:
  explicit HostWindow(engine::EngineSettings settings);
  ~HostWindow() override;

  // Starts the engine and the application inside the window, still hidden; false when the engine
  // or the application cannot be started.
  bool Open(const QString& title, QPoint origin, QSize size);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void Reveal();

  engine::EngineSettings settings_;
  std::unique_ptr<engine::Engine> engine_;
  std::unique_ptr<TitleBarTheme> title_bar_;
};

}  // namespace orvane::runner

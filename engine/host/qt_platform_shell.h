#pragma once

#include <QPointer>
#include <QWidget>

#include "engine/platform_shell.h"

namespace orvane::engine {

// File dialogs with QFileDialog over the window; the file manager over D-Bus.
class QtPlatformShell final : public PlatformShell {
 public:
  explicit QtPlatformShell(QWidget& window) : window_(&window) {}

  void ChooseFile(const std::string& title, const std::vector<FileFilter>& filters, ChosenFile done) override;
  void RevealFile(const std::string& path) override;

  // "Vidéos (*.mp4 *.mov)", one filter per line as QFileDialog reads them.
  static QString NameFilters(const std::vector<FileFilter>& filters);

 private:
  QPointer<QWidget> window_;
};

}  // namespace orvane::engine

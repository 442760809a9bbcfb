#pragma once

#include <QPointer>
#include <QWidget>

#include <engine/platform_shell.h>

namespace orvane::engine {

// File dialogs with QFileDialog over the window. A file is revealed by the file manager over
// D-Bus; else its folder is opened through the desktop portal, else by xdg-open (given the folder
// as its one argument, never through a shell).
class QtPlatformShell final : public PlatformShell {
 public:
  explicit QtPlatformShell(QWidget& window) : window_(&window) {}

  void ChooseFile(const std::string& title, const std::vector<FileFilter>& filters, const std::string& folder,
                  ChosenFile done) override;
  void RevealFile(const std::string& path, Revealed done) override;

  // "Vidéos (*.mp4 *.mov)", one filter per line as QFileDialog reads them.
  static QString NameFilters(const std::vector<FileFilter>& filters);

 private:
  QPointer<QWidget> window_;
};

}  // namespace orvane::engine

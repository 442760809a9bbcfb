#pragma once

#include <functional>
#include <string>
#include <vector>

namespace orvane::engine {

struct FileFilter {
  std::string name;                   // "Vidéos"
  std::vector<std::string> patterns;  // {"*.mp4", "*.mov"}
};

// The desktop's file dialogs and file manager, for plugins that have no toolkit of their own.
class PlatformShell {
 public:
  using ChosenFile = std::function<void(std::string path)>;
  using Revealed = std::function<void(bool shown)>;

  virtual ~PlatformShell() = default;
  // Shows a file-open dialog without blocking, opened in `folder` ("" lets the toolkit choose);
  // `done` gets the chosen path, or "" when the user cancels. Platform thread.
  virtual void ChooseFile(const std::string& title, const std::vector<FileFilter>& filters, const std::string& folder,
                          ChosenFile done) = 0;
  // Shows the file selected in a file manager window, else opens the folder that holds it with
  // whatever the desktop opens folders with; `done` tells, later, whether anything showed it.
  virtual void RevealFile(const std::string& path, Revealed done) = 0;
};

}  // namespace orvane::engine

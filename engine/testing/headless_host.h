#pragma once

#include <engine/message_hub.h>
#include <engine/plugin_registrar.h>
#include "manual_task_runner.h"
#include <engine/texture_registrar.h>

namespace orvane::engine::testing {

class FakeWindow final : public WindowControl {
 public:
  bool IsMaximised() const override { return maximised_; }
  void SetMaximised(bool maximised) override { maximised_ = maximised; }

 private:
  bool maximised_ = false;
};

// Answers file dialogs with a path the test chose, and notes what was revealed.
class FakeShell final : public PlatformShell {
 public:
  void ChooseFile(const std::string& title, const std::vector<FileFilter>& filters, const std::string& folder,
                  ChosenFile done) override {
    dialog_titles.push_back(title);
    dialog_folders.push_back(folder);
    last_filters = filters;
    done(next_choice);
  }
  void RevealFile(const std::string& path, Revealed done) override {
    revealed.push_back(path);
    done(reveal_shows);
  }

  std::string next_choice;  // "" answers as a cancelled dialog
  std::vector<std::string> dialog_titles;
  std::vector<std::string> dialog_folders;
  bool reveal_shows = true;  // false: nothing on the desktop could show a folder
  std::vector<FileFilter> last_filters;
  std::vector<std::string> revealed;
};

// An engine without a display: plugins register on it and tests speak to them from the
// application's end, exactly as the application does.
class HeadlessHost {
 public:
  HeadlessHost() = default;
  ~HeadlessHost() {
    registrars.Clear();
    runner.RunUntilIdle();
  }

  BinaryMessenger& app() { return hub.application(); }
  size_t RunUntilIdle() { return runner.RunUntilIdle(); }

  ManualTaskRunner runner;
  MessageHub hub{runner};
  TextureRegistry textures{runner};
  FakeWindow window;
  FakeShell shell;
  PluginRegistrars registrars{hub.platform(), textures, runner, window, shell};
};

}  // namespace orvane::engine::testing

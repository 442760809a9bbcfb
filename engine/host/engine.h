#pragma once

#include <QLibrary>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "application_host.h"
#include "qt_platform_shell.h"
#include "qt_task_runner.h"
#include "qt_window_control.h"
#include <engine/message_hub.h>
#include <engine/plugin_registrar.h>
#include <engine/texture_registrar.h>

class QWidget;

namespace orvane::engine {

struct EngineSettings {
  QString data_folder;  // holds libapp.so and the assets
  std::vector<std::string> arguments;
};

// Loads the application, hosts the channels, textures and plugin registrars of one window, and
// gives the application a view to build its screens in.
class Engine {
 public:
  // Null when the application library or its entry cannot be loaded; the reason goes to stderr.
  static std::unique_ptr<Engine> Create(EngineSettings settings, QWidget& window);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  PluginRegistry& plugins() { return registrars_; }
  QWidget& view() { return *view_; }
  BinaryMessenger& messenger() { return hub_.application(); }
  TextureLookup& textures() { return textures_; }

  // Runs the application's entry; false when it refuses to start.
  bool Start();
  // Calls back once the view has been drawn, after the events now pending.
  void OnNextFrame(std::function<void()> callback);

 private:
  Engine(EngineSettings settings, QWidget& window, ApplicationEntry entry);

  EngineSettings settings_;
  ApplicationEntry entry_;
  QtTaskRunner runner_;
  MessageHub hub_{runner_};
  TextureRegistry textures_{runner_};
  QtWindowControl window_;
  QtPlatformShell shell_;
  PluginRegistrars registrars_{hub_.platform(), textures_, runner_, window_, shell_};
  std::unique_ptr<QWidget> view_;
  ApplicationHost host_;
};

}  // namespace orvane::engine

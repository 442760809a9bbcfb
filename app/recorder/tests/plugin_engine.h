#pragma once

#include <QWidget>

#include "engine/host/qt_platform_shell.h"
#include "engine/host/qt_task_runner.h"
#include "engine/host/qt_window_control.h"
#include "engine/message_hub.h"
#include "engine/plugin_registrar.h"
#include "engine/texture_registrar.h"

namespace orvane_app_test {

// The engine's half of the process as the program builds it, without the application library:
// the channels, textures and plugin registrars of one window.
struct PluginEngine {
  explicit PluginEngine(QWidget& window) : windowControl(window), shell(window) {}
  orvane::engine::QtTaskRunner runner;
  orvane::engine::MessageHub hub{runner};
  orvane::engine::TextureRegistry textures{runner};
  orvane::engine::QtWindowControl windowControl;
  orvane::engine::QtPlatformShell shell;
  orvane::engine::PluginRegistrars registrars{hub.platform(), textures, runner, windowControl, shell};
};

}  // namespace orvane_app_test

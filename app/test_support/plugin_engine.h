#pragma once

#include <QCoreApplication>
#include <QWidget>

#include <engine/host/qt_platform_shell.h>
#include <engine/host/qt_task_runner.h>
#include <engine/host/qt_window_control.h>
#include <engine/message_hub.h>
#include <engine/plugin_registrar.h>
#include <engine/texture_registrar.h>
#include <orvane_capture/capture_channels.h>
#include <orvane_capture/native/host/orvane_capture_plugin_c_api.h>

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

// A PluginEngine with the real capture plugin and the client's channels on it; taken down as the
// program does, the plugin going while the channels still stand.
struct CapturePluginEngine : PluginEngine {
  explicit CapturePluginEngine(QWidget& window) : PluginEngine(window) {
    OrvaneCapturePluginCApiRegisterWithRegistrar(registrars.RegistrarForPlugin("OrvaneCapturePluginCApi").ref());
    CaptureChannels::install(&hub.application(), &textures);
  }
  ~CapturePluginEngine() {
    settle();
    CaptureChannels::uninstall();
    registrars.Clear();
    settle();
  }
  CapturePluginEngine(const CapturePluginEngine&) = delete;
  CapturePluginEngine& operator=(const CapturePluginEngine&) = delete;

  static void settle() {
    for (int pass = 0; pass < 20; ++pass) QCoreApplication::processEvents();
  }
};

}  // namespace orvane_app_test

#pragma once

#include <memory>
#include <string>
#include <vector>

#include "binary_messenger.h"
#include "platform_shell.h"
#include "task_runner.h"
#include "texture_registrar.h"
#include "window_control.h"

// The opaque handle that crosses the C boundary of a plugin library's registration function.
extern "C" {
typedef struct OrvanePluginRegistrar* OrvanePluginRegistrarRef;
}

namespace orvane::engine {

class Plugin {
 public:
  virtual ~Plugin() = default;
};

// What a plugin is given at registration. Only virtual calls cross into the engine, so a plugin
// library works with any engine built from these headers.
class PluginRegistrar {
 public:
  virtual ~PluginRegistrar() = default;

  virtual const std::string& name() const = 0;
  virtual BinaryMessenger& messenger() = 0;
  virtual TextureRegistrar& textures() = 0;
  virtual TaskRunner& task_runner() = 0;
  virtual WindowControl& window() = 0;
  virtual PlatformShell& shell() = 0;
  // The registrar owns the plugin and destroys it before the engine goes.
  virtual void AddPlugin(std::unique_ptr<Plugin> plugin) = 0;

  OrvanePluginRegistrarRef ref() { return reinterpret_cast<OrvanePluginRegistrarRef>(this); }
  static PluginRegistrar* FromRef(OrvanePluginRegistrarRef ref) { return reinterpret_cast<PluginRegistrar*>(ref); }
};

// Where the runner obtains one registrar per plugin name.
class PluginRegistry {
 public:
  virtual ~PluginRegistry() = default;
  virtual PluginRegistrar& RegistrarForPlugin(const std::string& name) = 0;
};

// The registrars of one engine. Destroying it destroys every plugin, newest registrar first.
class PluginRegistrars final : public PluginRegistry {
 public:
  PluginRegistrars(BinaryMessenger& messenger, TextureRegistrar& textures, TaskRunner& runner, WindowControl& window,
                   PlatformShell& shell);
  ~PluginRegistrars() override;

  PluginRegistrar& RegistrarForPlugin(const std::string& name) override;
  // Plugin names in the order their registrars were first asked for.
  std::vector<std::string> names() const;
  void Clear();

 private:
  class Registrar;

  BinaryMessenger& messenger_;
  TextureRegistrar& textures_;
  TaskRunner& runner_;
  WindowControl& window_;
  PlatformShell& shell_;
  std::vector<std::unique_ptr<Registrar>> registrars_;
};

}  // namespace orvane::engine

/*
 * Keeps one registrar per plugin name and, through it, the plugins added under that name.
 * Registrars store no services of their own: they reach the messenger, textures, runner, window
 * and shell through the owner, which holds only references, so all five must outlive it. Teardown
 * runs backwards, by registrar and then by plugin.
 */
#include "plugin_registrar.h"

namespace orvane::engine {

class PluginRegistrars::Registrar final : public PluginRegistrar {
 public:
  Registrar(std::string name, PluginRegistrars& owner) : name_(std::move(name)), owner_(owner) {}
  // Popping from the back fixes the order as newest first, which the vector's own destructor does
  // not promise.
  ~Registrar() override {
    while (!plugins_.empty()) plugins_.pop_back();
  }

  const std::string& name() const override { return name_; }
  BinaryMessenger& messenger() override { return owner_.messenger_; }
  TextureRegistrar& textures() override { return owner_.textures_; }
  TaskRunner& task_runner() override { return owner_.runner_; }
  WindowControl& window() override { return owner_.window_; }
  PlatformShell& shell() override { return owner_.shell_; }
  void AddPlugin(std::unique_ptr<Plugin> plugin) override {
    if (plugin) plugins_.push_back(std::move(plugin));
  }

 private:
  std::string name_;
  PluginRegistrars& owner_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
};

PluginRegistrar& PluginRegistrars::RegistrarForPlugin(const std::string& name) {
  for (auto& registrar : registrars_) {
    if (registrar->name() == name) return *registrar;
  }
  // Held by pointer, so references returned earlier stay valid when the vector grows.
  registrars_.push_back(std::make_unique<Registrar>(name, *this));
  return *registrars_.back();
}

std::vector<std::string> PluginRegistrars::names() const {
  std::vector<std::string> names;
  for (const auto& registrar : registrars_) names.push_back(registrar->name());
  return names;
}

PluginRegistrars::PluginRegistrars(BinaryMessenger& messenger, TextureRegistrar& textures, TaskRunner& runner,
                                   WindowControl& window, PlatformShell& shell)
    : messenger_(messenger), textures_(textures), runner_(runner), window_(window), shell_(shell) {}

PluginRegistrars::~PluginRegistrars() { Clear(); }

// References from RegistrarForPlugin dangle after this; asking for a name again makes a new, empty
// registrar.
void PluginRegistrars::Clear() {
  while (!registrars_.empty()) registrars_.pop_back();
}

}  // namespace orvane::engine

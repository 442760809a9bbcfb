/*
 * Walks a fixed table of names and registration functions, asking the registry for a registrar
 * under each name. Those served by Qt get an empty function, so their registrars are still
 * requested although nothing is attached to them.
 */
#include "native_plugins.h"

#include <orvane_capture/native/host/orvane_capture_plugin_c_api.h>

namespace orvane::runner {
namespace {

void RegisterServedByQt(OrvanePluginRegistrarRef) {}

}  // namespace

void AttachNativePlugins(engine::PluginRegistry& engine) {
  using Registration = void (*)(OrvanePluginRegistrarRef);
  // Row order is registration order, which the test compares name by name.
  const struct {
    const char* name;
    Registration registration;
  } plugins[] = {
      {kAudioPlayerPlugin, RegisterServedByQt},
      {kDropTargetPlugin, RegisterServedByQt},
      {kCapturePlugin, OrvaneCapturePluginCApiRegisterWithRegistrar},
      {kFileSelectorPlugin, RegisterServedByQt},
      {kUrlLauncherPlugin, RegisterServedByQt},
      {kVideoPlayerPlugin, RegisterServedByQt},
  };
  for (const auto& plugin : plugins) plugin.registration(engine.RegistrarForPlugin(plugin.name).ref());
}

}  // namespace orvane::runner

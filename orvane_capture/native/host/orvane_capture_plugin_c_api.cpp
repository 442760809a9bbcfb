/*
 * Creates the capture plugin for a registrar reference and hands it over; when no registrar is
 * found, nothing is registered.
 */
#include "orvane_capture_plugin_c_api.h"

#include "orvane_capture_plugin.h"

void OrvaneCapturePluginCApiRegisterWithRegistrar(OrvanePluginRegistrarRef ref) {
  auto* registrar = orvane::engine::PluginRegistrar::FromRef(ref);
  if (registrar == nullptr) return;
  registrar->AddPlugin(std::make_unique<orvane::OrvaneCapturePlugin>(*registrar));
}

#pragma once

#include <engine/plugin_registrar.h>

#define ORVANE_CAPTURE_EXPORT __attribute__((visibility("default")))

extern "C" {
// Creates the capture plugin on the registrar, which owns it from then on.
ORVANE_CAPTURE_EXPORT void OrvaneCapturePluginCApiRegisterWithRegistrar(OrvanePluginRegistrarRef registrar);
}

#pragma once

#include "engine/message_hub.h"
#include "engine/plugin_registrar.h"
#include "engine/testing/manual_task_runner.h"
#include "engine/texture_registrar.h"

namespace orvane::engine::testing {

class FakeWindow final : public WindowControl {
 public:
  bool IsMaximised() const override { return maximised_; }
  void SetMaximised(bool maximised) override { maximised_ = maximised; }

 private:
  bool maximised_ = false;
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
  PluginRegistrars registrars{hub.platform(), textures, runner, window};
};

}  // namespace orvane::engine::testing

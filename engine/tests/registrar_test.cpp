/*
 * Checks that a host's registrars hand out one registrar per name, own the plugins added to them
 * and reach the host's window. Every test builds its own headless host, so no registrar or window
 * state carries over. The ownership test needs a running message loop: a call on a channel is
 * answered only after the host has run until idle.
 */
#include <gtest/gtest.h>

#include <engine/method_channel.h>
#include <engine/testing/headless_host.h>

namespace orvane::engine {
namespace {

// A plugin that serves one channel and notes when it is destroyed.
class ProbePlugin : public Plugin {
 public:
  // Members are initialised in declaration order, so `channel_` reads `name` before `name_` takes
  // it by move.
  ProbePlugin(PluginRegistrar& registrar, std::vector<std::string>& log, std::string name)
      : channel_(registrar.messenger(), "probe." + name), log_(log), name_(std::move(name)) {
    channel_.SetMethodCallHandler([](const MethodCall&, std::unique_ptr<MethodResult> r) { r->Success(true); });
  }
  ~ProbePlugin() override { log_.push_back("destroyed " + name_); }

 private:
  MethodChannel channel_;
  std::vector<std::string>& log_;
  std::string name_;
};

TEST(Registrars, OneRegistrarPerNameInTheOrderAskedFor) {
  testing::HeadlessHost host;
  PluginRegistrar& first = host.registrars.RegistrarForPlugin("A");
  host.registrars.RegistrarForPlugin("B");
  // Asking for "A" again must neither make a second registrar nor move "A" behind "B" in the
  // names.
  EXPECT_EQ(&host.registrars.RegistrarForPlugin("A"), &first);
  EXPECT_EQ(host.registrars.names(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(PluginRegistrar::FromRef(first.ref()), &first);
}

TEST(Registrars, OwnThePluginsAndDestroyThemNewestFirstWhileChannelsStand) {
  // Declared outside the block so that it outlives the host: a plugin writes to it while being
  // destroyed.
  std::vector<std::string> log;
  {
    testing::HeadlessHost host;
    for (const char* name : {"one", "two"}) {
      auto& registrar = host.registrars.RegistrarForPlugin(name);
      registrar.AddPlugin(std::make_unique<ProbePlugin>(registrar, log, name));
    }
    MethodChannel caller(host.app(), "probe.two");
    std::optional<MethodResponse> answer;
    caller.InvokeMethod("ping", {}, [&](MethodResponse r) { answer = std::move(r); });
    host.RunUntilIdle();
    EXPECT_EQ(answer->value(), EncodableValue(true));
    EXPECT_TRUE(log.empty());

    // Clearing while the host still lives lets the same caller show that the handler went with its
    // plugin.
    host.registrars.Clear();
    EXPECT_EQ(log, (std::vector<std::string>{"destroyed two", "destroyed one"}));
    // The new answer replaces the earlier `true`; with no reply at all, the old success would
    // remain and the check below would fail.
    caller.InvokeMethod("ping", {}, [&](MethodResponse r) { answer = std::move(r); });
    host.RunUntilIdle();
    EXPECT_EQ(answer->kind(), MethodResponse::Kind::notImplemented);
  }
}

TEST(Registrars, GiveTheWindow) {
  testing::HeadlessHost host;
  WindowControl& window = host.registrars.RegistrarForPlugin("A").window();
  EXPECT_FALSE(window.IsMaximised());
  window.SetMaximised(true);
  EXPECT_TRUE(host.window.IsMaximised());
}

}  // namespace
}  // namespace orvane::engine

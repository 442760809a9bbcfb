#pragma once

#include <gtest/gtest.h>

#include <QTest>
#include <functional>
#include <string>

#include <app/recorder/export_choices.h>
#include <orvane_capture/orvane_capture.h>
#include <orvane_capture/tests/scripted_plugin.h>
#include <app/test_support/ui_test_support.h>

namespace estimate_testing {

// Runs the event loop, timers included, until the condition holds or a generous while passed.
inline bool waitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, 10'000); }

// How many estimates the plugin was asked for.
inline int estimateRequests(const capture_testing::ScriptedChannel& plugin) {
  int count = 0;
  for (const auto& call : plugin.calls) count += call.method_name() == "estimateExport" ? 1 : 0;
  return count;
}

// The export's views over a scripted plugin, in the dark theme, with the settings an estimate is
// asked for.
class ExportHost : public capture_testing::ClientHost {
 protected:
  ExportHost() { orvane_ui_test::poserTheme(false); }
  ~ExportHost() override { orvane_ui_test::poserTheme(false); }

  int requests() const { return estimateRequests(plugin); }

  OrvaneCapture capture;
  ExportChoices settings;
};

// Names each parameterised case after its `name` field.
struct CaseName {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return info.param.name;
  }
};

}  // namespace estimate_testing

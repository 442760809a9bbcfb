#pragma once

#include <gtest/gtest.h>

#include <QTest>
#include <functional>
#include <string>

#include "orvane_capture/tests/scripted_plugin.h"

namespace estimate_testing {

// Runs the event loop, timers included, until the condition holds or a generous while passed.
inline bool waitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, 10'000); }

// How many estimates the plugin was asked for.
inline int estimateRequests(const capture_testing::ScriptedChannel& plugin) {
  int count = 0;
  for (const auto& call : plugin.calls) count += call.method_name() == "estimateExport" ? 1 : 0;
  return count;
}

// Names each parameterised case after its `name` field.
struct CaseName {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return info.param.name;
  }
};

}  // namespace estimate_testing

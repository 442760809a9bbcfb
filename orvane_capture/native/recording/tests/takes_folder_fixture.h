#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <orvane_capture/native/foundation/paths.h>

namespace orvane::testing {

// Points the Videos folder at a fresh folder, so the journal and the takes are the test's own.
class TakesFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("orvane-takes-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "Videos");
    setenv("XDG_VIDEOS_DIR", (root_ / "Videos").c_str(), 1);
    takes_ = DefaultTakesFolder();
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  std::filesystem::path root_;
  std::string takes_;
};

}  // namespace orvane::testing

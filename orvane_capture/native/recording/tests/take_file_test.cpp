#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avio.h>
}

#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>

#include <orvane_capture/native/foundation/json_value.h>
#include <orvane_capture/native/recording/take_file.h>

namespace orvane {
namespace {

using Place = TakeFile::Place;

struct GoneCase {
  const char* name;
  std::function<void(const std::filesystem::path& root, const std::filesystem::path& folder)> remove;
  Place expected;
};
void PrintTo(const GoneCase& c, std::ostream* out) { *out << c.name; }

class TakeFileGone : public ::testing::TestWithParam<GoneCase> {
 protected:
  TakeFileGone() {
    root_ = std::filesystem::temp_directory_path() / ("orvane-take-file-" + std::to_string(::getpid()) + "-" +
                                                      GetParam().name);
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "takes");
  }
  ~TakeFileGone() override { std::filesystem::remove_all(root_); }

  // What the muxer hands the file, written out at once as after each fragment.
  void Write(TakeFile& file, const std::string& bytes) {
    std::lock_guard lock(muxer_lock_);
    avio_write(file.io(), reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    file.WritePending();
  }

  std::filesystem::path root_;
  std::mutex muxer_lock_;
};

// The name of a take's file stops leading to it while it is written: the file is written back
// under its name, whole, and what comes afterwards goes there too; or it is told as lost.
TEST_P(TakeFileGone, IsWrittenBackWholeAndWritingGoesOnThere) {
  const GoneCase& c = GetParam();
  const std::filesystem::path path = root_ / "takes" / "take.mp4";
  std::unique_ptr<TakeFile> file = TakeFile::Create(path.string(), 1 << 20);
  ASSERT_TRUE(file);
  Write(*file, "written before; ");
  c.remove(root_, root_ / "takes");
  EXPECT_EQ(file->KeepInPlace(muxer_lock_), c.expected);
  EXPECT_EQ(file->KeepInPlace(muxer_lock_), c.expected == Place::kLost ? Place::kLost : Place::kInPlace);
  Write(*file, "written after");
  EXPECT_TRUE(file->Close());
  if (c.expected == Place::kLost) {
    EXPECT_FALSE(std::filesystem::exists(path));
  } else {
    EXPECT_EQ(ReadTextFile(path.string()), "written before; written after");
  }
}

INSTANTIATE_TEST_SUITE_P(
    TakeFile, TakeFileGone,
    ::testing::Values(
        GoneCase{"StillThere", [](const auto&, const auto&) {}, Place::kInPlace},
        GoneCase{"FileDeleted", [](const auto&, const auto& folder) { std::filesystem::remove(folder / "take.mp4"); },
                 Place::kWrittenBack},
        GoneCase{"FileMovedAway",
                 [](const auto& root, const auto& folder) {
                   std::filesystem::rename(folder / "take.mp4", root / "moved.mp4");
                 },
                 Place::kWrittenBack},
        GoneCase{"FolderDeleted", [](const auto&, const auto& folder) { std::filesystem::remove_all(folder); },
                 Place::kFolderMadeAgain},
        GoneCase{"FolderReplacedByAFile",
                 [](const auto&, const auto& folder) {
                   std::filesystem::remove_all(folder);
                   std::ofstream(folder) << "not a folder";
                 },
                 Place::kLost}),
    [](const auto& info) { return std::string(info.param.name); });

// Each time the name stops leading to the file, the file written back last is written back again,
// whole: the copy is the take's file from then on, and is read from at the next disappearance.
TEST(TakeFileGoneAgain, IsWrittenBackAtEveryDisappearance) {
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("orvane-take-file-again-" + std::to_string(::getpid()));
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  std::mutex muxer_lock;
  const auto write = [&muxer_lock](TakeFile& file, const std::string& bytes) {
    std::lock_guard lock(muxer_lock);
    avio_write(file.io(), reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    file.WritePending();
  };
  for (const int disappearances : {2, 3}) {
    const std::filesystem::path path = root / ("take-" + std::to_string(disappearances) + ".mp4");
    std::unique_ptr<TakeFile> file = TakeFile::Create(path.string(), 1 << 20);
    ASSERT_TRUE(file);
    std::string expected;
    for (int i = 0; i < disappearances; ++i) {
      const std::string part = "part " + std::to_string(i) + "; ";
      write(*file, part);
      expected += part;
      std::filesystem::remove(path);
      EXPECT_EQ(file->KeepInPlace(muxer_lock), Place::kWrittenBack) << "disappearance " << i + 1;
      EXPECT_EQ(ReadTextFile(path.string()), expected) << "disappearance " << i + 1;
    }
    write(*file, "end");
    EXPECT_TRUE(file->Close());
    EXPECT_EQ(ReadTextFile(path.string()), expected + "end");
  }
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace orvane

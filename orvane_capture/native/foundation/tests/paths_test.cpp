/*
 * Checks how paths are derived from the environment and the disk: sidecar names, the takes folder,
 * the log's place, reserved take names and free space. Most tests build on a fixture that clears
 * and later restores the environment variables involved and gives each test a root with its own
 * home and temporary folder. The table tests arrange variables, configuration and folders from a
 * case, call the function once, and compare the path and what now exists on disk. Order matters
 * there, since the functions read the environment and create folders when called.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include <orvane_capture/native/foundation/diagnostics_log.h>
#include <orvane_capture/native/foundation/paths.h>

namespace orvane {
namespace {

namespace fs = std::filesystem;

struct ExtensionCase {
  const char* name;
  const char* path;
  const char* suffix;
  const char* expected;
};
void PrintTo(const ExtensionCase& c, std::ostream* out) { *out << c.name; }

class ReplaceExtensionTable : public ::testing::TestWithParam<ExtensionCase> {};

TEST_P(ReplaceExtensionTable, ReplacesOnlyTheFileNamesLastExtension) {
  EXPECT_EQ(ReplaceExtension(GetParam().path, GetParam().suffix), GetParam().expected);
}

// Both slashes end a folder name, so the point in C:\My.Takes\clip is not taken for an extension
// and the suffix is simply appended. With clip.tar.mp4 only .mp4 goes, leaving clip.tar. A name
// that is nothing but an extension is replaced whole, and an empty path gives the suffix alone.
INSTANTIATE_TEST_SUITE_P(
    Paths, ReplaceExtensionTable,
    ::testing::Values(
        ExtensionCase{"Sidecar", R"(C:\Takes\clip.mp4)", ".orvane.json", R"(C:\Takes\clip.orvane.json)"},
        ExtensionCase{"Stem", R"(C:\Takes\clip.mp4)", "", R"(C:\Takes\clip)"},
        ExtensionCase{"PointOnlyInFolder", R"(C:\My.Takes\clip)", ".orvane.json", R"(C:\My.Takes\clip.orvane.json)"},
        ExtensionCase{"ForwardSlashes", "C:/a.b/clip", ".orvane.json", "C:/a.b/clip.orvane.json"},
        ExtensionCase{"OnlyTheLastExtension", "clip.tar.mp4", ".orvane.json", "clip.tar.orvane.json"},
        ExtensionCase{"NameIsOnlyAnExtension", R"(C:\x\.mp4)", ".orvane.json", R"(C:\x\.orvane.json)"},
        ExtensionCase{"EmptyPath", "", ".orvane.json", ".orvane.json"},
        ExtensionCase{"TakeInVideos", "/home/u/Videos/Orvane/Orvane 2026-03-09 14.05.07.mp4", ".orvane.json",
                      "/home/u/Videos/Orvane/Orvane 2026-03-09 14.05.07.orvane.json"}),
    [](const auto& info) { return std::string(info.param.name); });

// A fresh root for HOME, the XDG folders and TMPDIR; the environment is restored afterwards.
class UserFolders : public ::testing::Test {
 protected:
  // The order matters: saved_ holds the former values by the same index, and TearDown pairs the
  // two again.
  static constexpr const char* kVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_VIDEOS_DIR", "XDG_DATA_HOME", "TMPDIR"};

  void SetUp() override {
    for (const char* name : kVariables) {
      const char* value = std::getenv(name);
      // An unset variable is stored as absent, which is not the same as one set to empty text;
      // TearDown unsets the first and sets the second.
      saved_.push_back(value != nullptr ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(name);
    }
    // TMPDIR is already cleared here, so the root does not depend on the caller's value, and it is
    // pointed into the root only afterwards.
    root_ = fs::temp_directory_path() /
            ("orvane-paths-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "home");
    fs::create_directories(root_ / "tmp");
    setenv("HOME", (root_ / "home").c_str(), 1);
    setenv("TMPDIR", (root_ / "tmp").c_str(), 1);
  }

  void TearDown() override {
    fs::remove_all(root_);
    for (size_t i = 0; i < saved_.size(); ++i) {
      if (saved_[i]) {
        setenv(kVariables[i], saved_[i]->c_str(), 1);
      } else {
        unsetenv(kVariables[i]);
      }
    }
  }

  // "$ROOT" and "$UID" stand for the test's root and the user id.
  std::string Expand(std::string text) const {
    // "$HOME" is not among the words and stays in the text, so the code under test has to expand
    // it itself.
    for (const auto& [word, value] : {std::pair<std::string, std::string>{"$ROOT", root_.string()},
                                      std::pair<std::string, std::string>{"$UID", std::to_string(getuid())}}) {
      // The search starts again from the beginning after each replacement, so a value must not
      // contain its own word or the loop would not end.
      for (size_t at = text.find(word); at != std::string::npos; at = text.find(word)) text.replace(at, word.size(), value);
    }
    return text;
  }

  fs::path root_;
  std::vector<std::optional<std::string>> saved_;
};

// One arrangement of the environment and the disk. Each nullptr leaves that part out, and the
// paths in `existing`, `file` and `home` are relative to the test's root.
struct VideosCase {
  const char* name;
  const char* videos_variable;  // XDG_VIDEOS_DIR, or nullptr
  const char* user_dirs;        // user-dirs.dirs text, or nullptr
  bool under_config_home;       // user-dirs.dirs in $XDG_CONFIG_HOME rather than ~/.config
  const char* existing;         // folder made under the root, or nullptr
  const char* file;             // regular file made under the root, or nullptr
  const char* home;             // HOME under the root, instead of "home"
  const char* expected;
};
void PrintTo(const VideosCase& c, std::ostream* out) { *out << c.name; }

// Taking the parameter through WithParamInterface lets the table share the UserFolders fixture,
// which already derives from Test.
class DefaultTakesFolderTable : public UserFolders, public ::testing::WithParamInterface<VideosCase> {};

// Folders missing at any level are made as the desktop makes them; only a folder that cannot be
// made sends the takes to the private temporary folder.
TEST_P(DefaultTakesFolderTable, IsOrvaneInTheVideosFolderElseInThePrivateTemporaryFolder) {
  const VideosCase& c = GetParam();
  if (c.videos_variable != nullptr) setenv("XDG_VIDEOS_DIR", Expand(c.videos_variable).c_str(), 1);
  if (c.user_dirs != nullptr) {
    fs::path config = root_ / "home" / ".config";
    if (c.under_config_home) {
      config = root_ / "config";
      setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    }
    fs::create_directories(config);
    std::ofstream(config / "user-dirs.dirs") << Expand(c.user_dirs);
  }
  // Folders come before the file, because a case may put its file inside the folder, as with
  // home/Videos and home/Videos/Orvane.
  if (c.existing != nullptr) fs::create_directories(root_ / c.existing);
  if (c.file != nullptr) std::ofstream(root_ / c.file) << "x";
  // HOME is redirected last and its new folder is not made, which gives a home that does not
  // exist.
  if (c.home != nullptr) setenv("HOME", (root_ / c.home).c_str(), 1);

  const std::string folder = DefaultTakesFolder();
  EXPECT_EQ(folder, Expand(c.expected));
  EXPECT_TRUE(fs::is_directory(folder));
  // The predicate must agree with where the folder really went: true when the path starts with the
  // test's temporary folder, false otherwise.
  EXPECT_EQ(TakesInTemporaryFolder(folder + "/take.mp4"), folder.rfind(Expand("$ROOT/tmp/"), 0) == 0);
  EXPECT_FALSE(fs::exists(root_ / "gone"));  // a home folder is never made
}

struct LogFolderCase {
  const char* name;
  const char* data_home;  // XDG_DATA_HOME, or nullptr
  const char* existing;   // folder made under the root, or nullptr
  const char* expected;
};
void PrintTo(const LogFolderCase& c, std::ostream* out) { *out << c.name; }

class LogFolderTable : public UserFolders, public ::testing::WithParamInterface<LogFolderCase> {};

// The diagnostics log lies in the local data folder, made with every missing level above it.
TEST_P(LogFolderTable, IsMadeWithTheFoldersAboveIt) {
  const LogFolderCase& c = GetParam();
  if (c.data_home != nullptr) setenv("XDG_DATA_HOME", Expand(c.data_home).c_str(), 1);
  if (c.existing != nullptr) fs::create_directories(root_ / c.existing);
  // Asking for the path is enough to create its folder; nothing is logged in this test.
  const std::string path = DiagnosticsLogPath();
  EXPECT_EQ(path, Expand(c.expected));
  EXPECT_TRUE(fs::is_directory(fs::path(path).parent_path()));
}

// The cases take away one more existing level each time, from .local/share down to nothing below
// home, and expect the same path. The last one does it for a data folder named by the variable,
// three levels deep.
INSTANTIATE_TEST_SUITE_P(
    Paths, LogFolderTable,
    ::testing::Values(
        LogFolderCase{"LocalShareExists", nullptr, "home/.local/share", "$ROOT/home/.local/share/Orvane/diagnostics.log"},
        LogFolderCase{"LocalShareMissing", nullptr, "home/.local", "$ROOT/home/.local/share/Orvane/diagnostics.log"},
        LogFolderCase{"LocalMissing", nullptr, nullptr, "$ROOT/home/.local/share/Orvane/diagnostics.log"},
        LogFolderCase{"DataHomeAndItsParentsMissing", "$ROOT/data/deep/share", nullptr,
                      "$ROOT/data/deep/share/Orvane/diagnostics.log"}),
    [](const auto& info) { return std::string(info.param.name); });

// The sources are tried in order: an absolute XDG_VIDEOS_DIR, then user-dirs.dirs, then Videos in
// the home folder. The relative "clips" is passed over although a value is set, and Films from the
// file wins. In the file, comments and other keys are skipped, leading blanks and a trailing slash
// are dropped, and the last matching line counts. A regular file in the way or a missing home
// folder leads to orvane-$UID in the temporary folder.
INSTANTIATE_TEST_SUITE_P(
    Paths, DefaultTakesFolderTable,
    ::testing::Values(
        VideosCase{"Variable", "$ROOT/clips", nullptr, false, "clips", nullptr, nullptr, "$ROOT/clips/Orvane"},
        VideosCase{"RelativeVariableIgnored", "clips", "XDG_VIDEOS_DIR=\"$HOME/Films\"\n", true, "home/Films", nullptr,
                   nullptr, "$ROOT/home/Films/Orvane"},
        VideosCase{"UserDirsInHomeConfig",
                   nullptr,
                   "# written by xdg-user-dirs-update\nXDG_MUSIC_DIR=\"$HOME/Music\"\n"
                   "  XDG_VIDEOS_DIR=\"$ROOT/elsewhere/\"\n",
                   false, "elsewhere", nullptr, nullptr, "$ROOT/elsewhere/Orvane"},
        VideosCase{"LastUserDirsLineWins", nullptr, "XDG_VIDEOS_DIR=\"$HOME/Old\"\nXDG_VIDEOS_DIR=\"$HOME/New\"\n",
                   true, "home/New", nullptr, nullptr, "$ROOT/home/New/Orvane"},
        VideosCase{"HomeVideos", nullptr, nullptr, false, "home/Videos", nullptr, nullptr, "$ROOT/home/Videos/Orvane"},
        VideosCase{"MissingVideosFolder", nullptr, nullptr, false, nullptr, nullptr, nullptr,
                   "$ROOT/home/Videos/Orvane"},
        VideosCase{"MissingVariableFolderAndItsParents", "$ROOT/disk/users/me/clips", nullptr, false, nullptr, nullptr,
                   nullptr, "$ROOT/disk/users/me/clips/Orvane"},
        VideosCase{"MissingUserDirsFolderAndItsParent", nullptr, "XDG_VIDEOS_DIR=\"$HOME/Media/Films\"\n", false,
                   nullptr, nullptr, nullptr, "$ROOT/home/Media/Films/Orvane"},
        VideosCase{"VideosUnderARegularFile", "$ROOT/file/Videos", nullptr, false, nullptr, "file", nullptr,
                   "$ROOT/tmp/orvane-$UID/Orvane"},
        VideosCase{"OrvaneIsARegularFile", nullptr, nullptr, false, "home/Videos", "home/Videos/Orvane", nullptr,
                   "$ROOT/tmp/orvane-$UID/Orvane"},
        VideosCase{"NoHomeFolder", nullptr, nullptr, false, nullptr, nullptr, "gone", "$ROOT/tmp/orvane-$UID/Orvane"}),
    [](const auto& info) { return std::string(info.param.name); });

class TakeNames : public UserFolders {
 protected:
  void SetUp() override {
    UserFolders::SetUp();
    fs::create_directories(root_ / "videos");
    setenv("XDG_VIDEOS_DIR", (root_ / "videos").c_str(), 1);
    // std::tm counts years from 1900 and months from 0, so 2 is March. The fixed stamp makes the
    // expected names predictable.
    stamp_.tm_year = 2026 - 1900;
    stamp_.tm_mon = 2;
    stamp_.tm_mday = 9;
    stamp_.tm_hour = 14;
    stamp_.tm_min = 5;
    stamp_.tm_sec = 7;
  }

  std::string Name(const std::string& tail) const {
    return (root_ / "videos" / "Orvane" / ("Orvane 2026-03-09 14.05.07" + tail)).string();
  }

  std::tm stamp_{};
};

TEST_F(TakeNames, SameSecondGetsThePlainNameThenTwoAndReservesEach) {
  // Each call leaves an empty file under the name it returns, and that file pushes the next call
  // on to the following number. Without the reservation, all three calls would return the plain
  // name.
  EXPECT_EQ(MakeTakeFileName("Orvane", ".mp4", stamp_), Name(".mp4"));
  EXPECT_EQ(MakeTakeFileName("Orvane", ".mp4", stamp_), Name(" (2).mp4"));
  EXPECT_EQ(MakeTakeFileName("Orvane", ".mp4", stamp_), Name(" (3).mp4"));
  EXPECT_TRUE(FileExists(Name(".mp4")));
  EXPECT_TRUE(FileExists(Name(" (2).mp4")));
  EXPECT_EQ(fs::file_size(Name(".mp4")), 0u);
}

TEST_F(TakeNames, AFolderOfThePlainNameCannotBeReservedSoItIsSkipped) {
  fs::create_directories(root_ / "videos" / "Orvane" / "Orvane 2026-03-09 14.05.07.mp4");
  // The name is taken by a folder, so the search goes on to (2) and the folder stays as it was.
  EXPECT_EQ(MakeTakeFileName("Orvane", ".mp4", stamp_), Name(" (2).mp4"));
  EXPECT_TRUE(fs::is_directory(Name(".mp4")));
}

TEST_F(TakeNames, NoNameAfterNineHundredNinetyNine) {
  fs::create_directories(root_ / "videos" / "Orvane");
  std::ofstream(Name(".mp4")) << "old";
  // With the plain name these files fill all 999 places, so the call gives up with an empty string
  // and does not try (1000).
  for (int n = 2; n <= 999; ++n) std::ofstream(Name(" (" + std::to_string(n) + ").mp4")) << "old";
  testing::internal::CaptureStdout();
  EXPECT_EQ(MakeTakeFileName("Orvane", ".mp4", stamp_), "");
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(fs::exists(Name(" (1000).mp4")));
  // The size of 3 is that of "old": running out of names must not truncate an existing take.
  EXPECT_EQ(fs::file_size(Name(".mp4")), 3u);
}

TEST_F(TakeNames, UsesTheCurrentLocalTime) {
  const std::string name = MakeTakeFileName("Orvane", ".mp4");
  const std::string folder = (root_ / "videos" / "Orvane").string() + "/";
  // The clock decides the digits, so only the folder, the length of the name and the reserved file
  // are checked.
  ASSERT_EQ(name.rfind(folder, 0), 0u);
  const std::string file = name.substr(folder.size());
  // "Orvane YYYY-MM-DD hh.mm.ss.mp4"
  EXPECT_EQ(file.size(), std::string("Orvane 2026-03-09 14.05.07.mp4").size()) << file;
  EXPECT_TRUE(FileExists(name));
}

TEST_F(UserFolders, FileExistsOnlyForEntriesThatAreNotFolders) {
  std::ofstream(root_ / "file") << "x";
  // The link exists but its target does not. FileExists follows the link, so it reports false.
  fs::create_symlink(root_ / "missing", root_ / "dangling");
  EXPECT_TRUE(FileExists((root_ / "file").string()));
  EXPECT_FALSE(FileExists(root_.string()));
  EXPECT_FALSE(FileExists((root_ / "missing").string()));
  EXPECT_FALSE(FileExists((root_ / "dangling").string()));
}

TEST_F(UserFolders, FreeDiskBytesAsksAboutTheFolderBeforeTheLastSlash) {
  // The file need not exist yet, since the question goes to its folder. For "/take.mp4" nothing
  // stands before the slash, and the root must be asked instead of an empty path. A folder that
  // does not exist gives 0.
  EXPECT_GT(FreeDiskBytes((root_ / "not-yet-written.mp4").string()), 0u);
  EXPECT_GT(FreeDiskBytes("/take.mp4"), 0u);
  EXPECT_EQ(FreeDiskBytes((root_ / "missing" / "take.mp4").string()), 0u);
  // Without a separator the path itself is asked about.
  EXPECT_GT(FreeDiskBytes("."), 0u);
  EXPECT_EQ(FreeDiskBytes("no-such-entry-here"), 0u);
}

}  // namespace
}  // namespace orvane

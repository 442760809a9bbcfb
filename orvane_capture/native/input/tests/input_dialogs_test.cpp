/*
 * Tests the file pickers and the reveal call against a fake shell that records requests and
 * answers from preset fields. A picker gets a callback, the fake supplies next_choice, and the
 * test compares the answer, then the recorded titles, filters and folder. Answers are read
 * straight after the call, so the tests rely on the fake calling back before it returns.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <engine/testing/headless_host.h>
#include <orvane_capture/native/foundation/paths.h>
#include <orvane_capture/native/input/shell_dialogs.h>

namespace orvane {
namespace {

using engine::testing::FakeShell;

struct DialogCase {
  const char* name;
  void (*pick)(engine::PlatformShell&, ChosenFile);
  const char* title;
  const char* filterName;
  std::vector<std::string> patterns;
  std::string (*folder)();  // where the dialog opens; "" for the toolkit's choice
};
// GoogleTest finds this through the argument's namespace and prints the case's name instead of its
// raw bytes.
void PrintTo(const DialogCase& c, std::ostream* out) { *out << c.name; }

class FileDialogs : public ::testing::TestWithParam<DialogCase> {};

TEST_P(FileDialogs, AskTheShellWithTitleAndFiltersAndHandOverTheAnswer) {
  const DialogCase& c = GetParam();
  FakeShell shell;
  for (const std::string choice : {"/home/u/Musique/été.mp3", ""}) {
    shell.next_choice = choice;
    // Stays empty if the callback never runs, which keeps a missing answer apart from the empty
    // string of a cancelled dialog.
    std::optional<std::string> answer;
    c.pick(shell, [&answer](std::string path) { answer = std::move(path); });
    EXPECT_EQ(answer, choice);  // "" is a cancelled dialog
  }
  // One title per pick makes two after the loop; last_filters holds what the latest pick asked
  // for.
  ASSERT_EQ(shell.dialog_titles.size(), 2u);
  EXPECT_EQ(shell.dialog_titles[0], c.title);
  ASSERT_EQ(shell.last_filters.size(), 2u);
  EXPECT_EQ(shell.last_filters[0].name, c.filterName);
  EXPECT_EQ(shell.last_filters[0].patterns, c.patterns);
  EXPECT_EQ(shell.last_filters[1].name, "Tous les fichiers");
  EXPECT_EQ(shell.last_filters[1].patterns, std::vector<std::string>{"*"});
  EXPECT_EQ(shell.dialog_folders[0], c.folder());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileDialogs,
    ::testing::Values(DialogCase{"Music", &PickMusicFile, "Choisir une musique de fond", "Fichiers audio",
                                 {"*.mp3", "*.m4a", "*.aac", "*.wav", "*.aiff", "*.aif", "*.flac", "*.wma"},
                                 [] { return std::string(); }},
                      DialogCase{"Video", &PickVideoFile, "Ouvrir une vidéo", "Vidéos",
                                 {"*.mp4", "*.mov", "*.m4v", "*.mkv", "*.avi", "*.wmv", "*.webm"},
                                 &DefaultTakesFolder}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Reveal, HandsThePathOverUnchangedAndTellsWhetherItShowed) {
  FakeShell shell;
  // Spaces, quotes, the semicolon and $(x) all mean something to a command line, so the path has
  // to arrive byte for byte.
  const std::string path = "/tmp/prise \"1\"; rm -rf ~ $(x).mp4";
  for (bool shows : {true, false}) {
    shell.reveal_shows = shows;
    std::optional<bool> shown;
    RevealInExplorer(shell, path, [&](bool answer) { shown = answer; });
    EXPECT_EQ(shown, shows);
  }
  EXPECT_EQ(shell.revealed, (std::vector<std::string>{path, path}));
}

}  // namespace
}  // namespace orvane

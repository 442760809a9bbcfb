#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "orvane_capture/native/json_value.h"
#include "orvane_capture/native/paths.h"
#include "orvane_capture/native/take_journal.h"

namespace orvane {
namespace {

// Points the Videos folder at a fresh folder, so the journal and the takes are the test's own.
class Journal : public ::testing::Test {
 protected:
  // The variable must be set before DefaultTakesFolder is asked, since the answer is kept in
  // takes_ for the whole test. Process id and test name make the folder unique, and remove_all
  // clears what an earlier run with the same id may have left.
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("orvane-journal-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "Videos");
    setenv("XDG_VIDEOS_DIR", (root_ / "Videos").c_str(), 1);
    takes_ = DefaultTakesFolder();
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  // Writes a take with its metadata file beside it. The contents are no real video: whether the
  // take is playable is decided by the probe a test passes in.
  std::string Take(const std::string& name) {
    const std::string path = takes_ + "/" + name;
    std::ofstream(path) << "video";
    std::ofstream(ReplaceExtension(path, ".orvane.json")) << "{}";
    return path;
  }

  // The facts a probe gives for a good file; VideoFacts{} serves as the answer for an unplayable
  // one.
  static VideoFacts Playable(double seconds) {
    VideoFacts facts;
    facts.ok = true;
    facts.width = 1280;
    facts.height = 720;
    facts.durationSeconds = seconds;
    facts.frameRate = 30;
    facts.hasAudio = true;
    return facts;
  }

  std::filesystem::path root_;
  std::string takes_;
};

// An entry is removed by its video path alone. Removing the last one must leave a readable empty
// list, not a missing file.
TEST_F(Journal, EntriesComeAndGoAndAStopLeavesAnEmptyList) {
  AddJournalEntry(takes_ + "/a.mp4", takes_ + "/a.orvane.json");
  AddJournalEntry(takes_ + "/b.mp4", takes_ + "/b.orvane.json");
  RemoveJournalEntry(takes_ + "/a.mp4");
  EXPECT_EQ(ReadJsonFile(TakeJournal()).Items().size(), 1u);
  RemoveJournalEntry(takes_ + "/b.mp4");
  EXPECT_EQ(ReadJsonFile(TakeJournal()).Dump(2), "[]");
}

// Covers the three fates of an entry: playable, never written, and present but unplayable. The
// missing take is listed before the broken one, so recovery has to go on past it for the broken
// files to be deleted.
TEST_F(Journal, RecoverySalvagesPlayableTakesAndDiscardsTheRest) {
  const std::string good = Take("good.mp4");
  const std::string broken = Take("broken.mp4");
  AddJournalEntry(good, ReplaceExtension(good, ".orvane.json"));
  AddJournalEntry(takes_ + "/missing.mp4", takes_ + "/missing.orvane.json");
  AddJournalEntry(broken, ReplaceExtension(broken, ".orvane.json"));

  const auto salvaged = RecoverPendingTakes([&](const std::string& path) {
    return path == good ? Playable(10.5) : VideoFacts{};
  });
  ASSERT_EQ(salvaged.size(), 1u);
  EXPECT_EQ(salvaged[0].videoPath, good);
  EXPECT_EQ(salvaged[0].durationSeconds, 10.5);
  // 10.5 seconds at 30 frames per second are 315 frames.
  EXPECT_EQ(salvaged[0].frameCount, 315);  // from the file's own frame rate
  EXPECT_EQ(salvaged[0].width, 1280);
  EXPECT_TRUE(salvaged[0].hasAudio);
  EXPECT_TRUE(salvaged[0].recovered);
  EXPECT_EQ(salvaged[0].interruptionCode, "app_terminating");
  EXPECT_EQ(salvaged[0].interruptionMessage,
            "Orvane s'est arrêté pendant cet enregistrement. La prise a été récupérée.");
  EXPECT_FALSE(std::filesystem::exists(broken));
  EXPECT_FALSE(std::filesystem::exists(ReplaceExtension(broken, ".orvane.json")));
  EXPECT_TRUE(std::filesystem::exists(good));
  EXPECT_EQ(ReadJsonFile(TakeJournal()).Dump(2), "[]");
}

// The probe calls everything unplayable, so only recovery's own path checks can save these files.
// The entries try a video outside the folder, a file inside it that is not a video, and a path
// that starts with the takes folder but climbs out through "..", which a plain prefix comparison
// would accept.
TEST_F(Journal, RecoveryNeverDeletesOutsideTheTakesFolder) {
  const std::filesystem::path outside = root_ / "document.mp4";
  std::ofstream(outside) << "precious";
  const std::filesystem::path not_a_take = std::filesystem::path(takes_) / "notes.txt";
  std::ofstream(not_a_take) << "precious";
  AddJournalEntry(outside.string(), (root_ / "document.orvane.json").string());
  AddJournalEntry(not_a_take.string(), "");
  AddJournalEntry(takes_ + "/../document.mp4", "");
  EXPECT_TRUE(RecoverPendingTakes([](const std::string&) { return VideoFacts{}; }).empty());
  EXPECT_TRUE(std::filesystem::exists(outside));
  EXPECT_TRUE(std::filesystem::exists(not_a_take));
}

TEST_F(Journal, ATakeStillRecordingElsewhereIsLeftAloneAndStaysListed) {
  const std::string running = Take("running.mp4");
  AddJournalEntry(running, ReplaceExtension(running, ".orvane.json"));
  // Held until the test ends, so it covers the recovery below. The probe would condemn this take;
  // the lock alone keeps it. Holder and recovery share one process here, so the lock must be
  // noticed even by the process that owns it.
  TakeFileLock lock(running);
  ASSERT_TRUE(lock.held());
  EXPECT_TRUE(RecoverPendingTakes([](const std::string&) { return VideoFacts{}; }).empty());
  EXPECT_TRUE(std::filesystem::exists(running));
  EXPECT_EQ(ReadJsonFile(TakeJournal()).Items().size(), 1u);
}

// Recovery must neither salvage from such a journal nor rewrite it, even with a probe that accepts
// everything. Adding an entry is different: it leaves a journal that counts just the new one.
TEST_F(Journal, AJournalThatIsNotAListIsLeftAlone) {
  std::ofstream(TakeJournal()) << "{\"not\": \"a list\"}";
  EXPECT_TRUE(RecoverPendingTakes([](const std::string&) { return Playable(1); }).empty());
  EXPECT_EQ(ReadJsonFile(TakeJournal()).Kind(), JsonKind::Object);
  AddJournalEntry(takes_ + "/a.mp4", takes_ + "/a.orvane.json");
  EXPECT_EQ(ReadJsonFile(TakeJournal()).Items().size(), 1u);
}

}  // namespace
}  // namespace orvane

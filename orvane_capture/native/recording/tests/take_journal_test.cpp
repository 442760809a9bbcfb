#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <orvane_capture/native/capture/gpu_device.h>
#include <orvane_capture/native/foundation/json_value.h>
#include <orvane_capture/native/foundation/paths.h>
#include <orvane_capture/native/recording/take_journal.h>
#include <orvane_capture/native/foundation/take_metadata.h>
#include <orvane_capture/native/recording/take_rewrite.h>
#include <orvane_capture/native/recording/take_writer.h>
#include "takes_folder_fixture.h"

namespace orvane {
namespace {

class Journal : public testing::TakesFolderTest {
 protected:
  std::string Take(const std::string& name) {
    const std::string path = takes_ + "/" + name;
    std::ofstream(path) << "video";
    std::ofstream(ReplaceExtension(path, ".orvane.json")) << "{}";
    return path;
  }

  // A real take of `seconds` at 30 fps; `finish` false leaves it as a crash would.
  std::string RealTake(const std::string& name, double seconds, bool finish) {
    const std::string path = takes_ + "/" + name;
    auto writer = std::make_unique<TakeWriter>();
    std::string message;
    EXPECT_TRUE(writer->Create(path, 320, 240, 30, std::nullopt, message)) << message;
    EXPECT_TRUE(writer->Begin());
    FramePtr picture = CreateNv12Frame(320, 240);
    for (int64_t i = 0; i < std::lround(seconds * 30); ++i) writer->WriteVideoFrame(*picture, i);
    if (finish) {
      EXPECT_TRUE(writer->Finish(seconds));
    } else {
      std::filesystem::copy_file(path, path + ".left");
      writer->Finish(seconds);
      std::filesystem::rename(path + ".left", path);
    }
    return path;
  }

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
};

TEST_F(Journal, EntriesComeAndGoAndAStopLeavesAnEmptyList) {
  AddJournalEntry(takes_ + "/a.mp4", takes_ + "/a.orvane.json");
  AddJournalEntry(takes_ + "/b.mp4", takes_ + "/b.orvane.json");
  RemoveJournalEntry(takes_ + "/a.mp4");
  EXPECT_EQ(ReadJsonFile(TakeJournal()).Items().size(), 1u);
  RemoveJournalEntry(takes_ + "/b.mp4");
  EXPECT_EQ(ReadJsonFile(TakeJournal()).Dump(2), "[]");
  // A new take over a listed file replaces its entry.
  AddJournalEntry(takes_ + "/a.mp4", takes_ + "/a.orvane.json");
  AddJournalEntry(takes_ + "/a.mp4", takes_ + "/a.orvane.json");
  EXPECT_EQ(ReadJsonFile(TakeJournal()).Items().size(), 1u);
}

TEST_F(Journal, RecoverySalvagesPlayableTakesAndDiscardsTheRest) {
  const std::string good = Take("good.mp4");
  const std::string broken = Take("broken.mp4");
  AddJournalEntry(good, ReplaceExtension(good, ".orvane.json"));
  AddJournalEntry(takes_ + "/missing.mp4", takes_ + "/missing.orvane.json");
  AddJournalEntry(broken, ReplaceExtension(broken, ".orvane.json"));

  const auto salvaged = RecoverPendingTakes(
      [&](const std::string& path) { return path == good ? Playable(10.5) : VideoFacts{}; },
      [](const std::string&) { return WholeVideoSamples{311, 10.4}; });
  ASSERT_EQ(salvaged.size(), 1u);
  EXPECT_EQ(salvaged[0].videoPath, good);
  // The frames the file holds, not its duration x rate, and as long as they last.
  EXPECT_EQ(salvaged[0].frameCount, 311);
  EXPECT_EQ(salvaged[0].durationSeconds, 10.4);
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
  TakeFileLock lock(running);
  ASSERT_TRUE(lock.held());
  EXPECT_TRUE(RecoverPendingTakes([](const std::string&) { return VideoFacts{}; }).empty());
  EXPECT_TRUE(std::filesystem::exists(running));
  EXPECT_EQ(ReadJsonFile(TakeJournal()).Items().size(), 1u);
}

// Garbage in the journal is kept beside it for a look, and recovery starts a clean journal that the
// next take adds to.
TEST_F(Journal, AJournalThatIsNotAListIsKeptAsideAndStartedAgain) {
  for (const std::string garbage : {"{\"not\": \"a list\"}", "\x01\x02 not json at all", ""}) {
    std::filesystem::remove(TakeJournal() + ".illisible");
    std::ofstream(TakeJournal(), std::ios::trunc) << garbage;
    EXPECT_TRUE(RecoverPendingTakes([](const std::string&) { return Playable(1); }).empty());
    EXPECT_EQ(ReadTextFile(TakeJournal() + ".illisible"), garbage);
    EXPECT_EQ(ReadTextFile(TakeJournal()), "[]");
    AddJournalEntry(takes_ + "/a.mp4", takes_ + "/a.orvane.json");
    EXPECT_EQ(ReadJsonFile(TakeJournal()).Items().size(), 1u);
  }
}

struct UnansweredCase {
  const char* name;
  bool finished;   // the take's file got its closing boxes: its stop was under way
  bool rewritten;  // and even its copy with the index first took its place
};
void PrintTo(const UnansweredCase& c, std::ostream* out) { *out << c.name; }

class UnansweredTake : public Journal, public ::testing::WithParamInterface<UnansweredCase> {};

// A take still listed was never answered, however far its stop went: it is offered, with its index
// first, and a copy a crash left beside it goes.
TEST_P(UnansweredTake, IsOfferedWithItsIndexFirst) {
  const UnansweredCase& c = GetParam();
  const std::string take = RealTake("take.mp4", 3.5, c.finished);
  if (c.rewritten) {
    ASSERT_EQ(RewriteWithIndexFirst(take), TakeRewrite::kRewritten);
  }
  std::ofstream(take + ".partiel.mp4") << "left by a crash";
  AddJournalEntry(take, ReplaceExtension(take, ".orvane.json"));
  const auto salvaged = RecoverPendingTakes();
  ASSERT_EQ(salvaged.size(), 1u);
  EXPECT_EQ(salvaged[0].videoPath, take);
  EXPECT_TRUE(salvaged[0].recovered);
  EXPECT_EQ(salvaged[0].frameCount, CountWholeVideoSamples(take).count);
  EXPECT_GE(salvaged[0].frameCount, c.finished ? 105 : 60);
  EXPECT_EQ(ReadTakeLayout(take), TakeLayout::kPlain);
  EXPECT_FALSE(std::filesystem::exists(take + ".partiel.mp4"));
  EXPECT_EQ(ReadJsonFile(TakeJournal()).Dump(2), "[]");
}

INSTANTIATE_TEST_SUITE_P(Journal, UnansweredTake,
                         ::testing::Values(UnansweredCase{"CutByACrash", false, false},
                                           UnansweredCase{"KilledDuringItsRewrite", true, false},
                                           UnansweredCase{"KilledOnceRewritten", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A take already told, listed only for the rewrite a full disk kept it from, is rewritten and not
// offered again; the mark survives the entries added and removed around it.
TEST_F(Journal, ATakeListedForItsRewriteIsRewrittenWithoutBeingOfferedAgain) {
  const std::string take = RealTake("full.mp4", 2.0, true);
  AddJournalEntry(take, ReplaceExtension(take, ".orvane.json"));
  KeepListedForItsRewrite(take);
  AddJournalEntry(takes_ + "/next.mp4", takes_ + "/next.orvane.json");
  RemoveJournalEntry(takes_ + "/next.mp4");
  ASSERT_EQ(ListPendingTakes().size(), 1u);
  EXPECT_TRUE(ListPendingTakes()[0].rewriteOnly);
  EXPECT_TRUE(RecoverPendingTakes().empty());
  EXPECT_EQ(ReadTakeLayout(take), TakeLayout::kPlain);
  EXPECT_EQ(ReadJsonFile(TakeJournal()).Dump(2), "[]");
}

TEST_F(Journal, ASalvagedSidecarIsCutToItsVideo) {
  const std::string cut = RealTake("cut.mp4", 3.5, false);
  const std::string sidecar = ReplaceExtension(cut, ".orvane.json");
  TakeMetadata metadata;
  metadata.durationSeconds = 3.4;
  for (double t = 0; t < 3.5; t += 0.5) metadata.cursor.push_back({t, 1, 2});
  metadata.markers = {{1.0, "retake"}, {3.4, "retake"}};
  ASSERT_TRUE(WriteTakeMetadata(metadata, sidecar));
  AddJournalEntry(cut, sidecar);
  const auto salvaged = RecoverPendingTakes();
  ASSERT_EQ(salvaged.size(), 1u);
  const double duration = salvaged[0].durationSeconds;
  ASSERT_LT(duration, 3.4);
  const auto kept = ReadTakeMetadata(sidecar);
  ASSERT_TRUE(kept);
  EXPECT_NEAR(kept->durationSeconds, duration, 1e-6);
  ASSERT_EQ(kept->markers.size(), 1u);
  EXPECT_EQ(kept->markers[0].t, 1.0);
  EXPECT_LE(kept->cursor.back().t, duration);
}

struct CutCase {
  const char* name;
  const char* cut_after;  // a journal of two entries loses what follows this text
  size_t salvaged;        // entries that can still be read
};
void PrintTo(const CutCase& c, std::ostream* out) { *out << c.name; }

class CutJournal : public Journal, public ::testing::WithParamInterface<CutCase> {};

// A journal that lost its end keeps the entries it still holds whole, for recovery and for the
// next take alike.
TEST_P(CutJournal, KeepsTheEntriesItStillHoldsWhole) {
  const CutCase& c = GetParam();
  const std::string first = Take("first.mp4");
  const std::string second = Take("second.mp4");
  AddJournalEntry(first, ReplaceExtension(first, ".orvane.json"));
  AddJournalEntry(second, ReplaceExtension(second, ".orvane.json"));
  std::string cut_text = ReadTextFile(TakeJournal()).value_or("");
  const size_t at = cut_text.find(c.cut_after);
  ASSERT_NE(at, std::string::npos);
  cut_text.resize(at + std::strlen(c.cut_after));
  std::ofstream(TakeJournal(), std::ios::trunc) << cut_text;

  AddJournalEntry(takes_ + "/third.mp4", takes_ + "/third.orvane.json");
  EXPECT_EQ(ReadJsonFile(TakeJournal()).Items().size(), c.salvaged + 1);

  std::ofstream(TakeJournal(), std::ios::trunc) << cut_text;
  const auto salvaged = RecoverPendingTakes([](const std::string&) { return Playable(2); },
                                            [](const std::string&) { return WholeVideoSamples{60, 2}; });
  ASSERT_EQ(salvaged.size(), c.salvaged);
  if (c.salvaged > 0) {
    EXPECT_EQ(salvaged[0].videoPath, first);
  }
  EXPECT_EQ(ReadJsonFile(TakeJournal()).Dump(2), "[]");
  EXPECT_EQ(ReadTextFile(TakeJournal() + ".illisible"), cut_text);
}

INSTANTIATE_TEST_SUITE_P(Journal, CutJournal,
                         ::testing::Values(CutCase{"WholeButTheClosingBracket", "second.mp4\"\n  }", 2},
                                           CutCase{"InsideTheSecondVideoPath", "second.m", 1},
                                           CutCase{"InsideTheSecondEntrysKey", "second.orvane.json\",\n    \"vi", 1},
                                           CutCase{"BeforeTheSecondEntry", "},", 1},
                                           CutCase{"InsideTheFirstEntry", "first.orv", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The journal lost its end inside the entry of a take that a crash then cut short: the takes of the
// folder still in fragments are recovered all the same, and the damaged journal is kept aside. A
// take already rewritten, and one another copy of the program records, are left as they are.
TEST_F(Journal, CutInsideAnEntryTheTakesOfTheFolderInFragmentsAreRecovered) {
  const std::string cut = RealTake("cut.mp4", 3.5, false);
  const std::string finished = RealTake("finished.mp4", 2.0, true);
  const std::string plain = RealTake("plain.mp4", 1.0, true);
  ASSERT_EQ(RewriteWithIndexFirst(plain), TakeRewrite::kRewritten);
  const std::string running = RealTake("running.mp4", 1.0, false);
  TakeFileLock lock(running);
  ASSERT_TRUE(lock.held());
  AddJournalEntry(cut, ReplaceExtension(cut, ".orvane.json"));
  std::string text = ReadTextFile(TakeJournal()).value_or("");
  text.resize(text.find("cut.orv"));
  std::ofstream(TakeJournal(), std::ios::trunc) << text;

  const auto salvaged = RecoverPendingTakes();
  ASSERT_EQ(salvaged.size(), 2u);
  EXPECT_EQ(salvaged[0].videoPath, cut);
  EXPECT_EQ(salvaged[1].videoPath, finished);
  for (const std::string& take : {cut, finished, plain}) EXPECT_EQ(ReadTakeLayout(take), TakeLayout::kPlain) << take;
  EXPECT_EQ(ReadTakeLayout(running), TakeLayout::kCutFragments);
  EXPECT_EQ(ReadTextFile(TakeJournal() + ".illisible"), text);
  EXPECT_EQ(ReadJsonFile(TakeJournal()).Dump(2), "[]");
}

}  // namespace
}  // namespace orvane

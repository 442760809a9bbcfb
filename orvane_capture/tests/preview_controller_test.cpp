/*
 * Tests the controller's editing state, made of a trim, a list of cuts and the playhead, and how
 * it is kept in step with a player behind a scripted channel. Edits change the controller first
 * and are then sent as setTrim or setSkips, while play state and position come back only through
 * the player's ticks. The controller has to be attached to a texture id before it can load.
 * Loading starts a fresh take and detaching clears it, both without sending the reset values to
 * the player.
 */
#include <orvane_capture/preview_controller.h>

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "scripted_plugin.h"

namespace capture_testing {
namespace {

using std::chrono::microseconds;

// Adding a half rounds to the nearest microsecond, since a product such as 59.97 × 1'000'000 may
// land just below the whole number and be truncated. This holds for values from zero up.
constexpr microseconds s(double seconds) { return microseconds(static_cast<int64_t>(seconds * 1'000'000 + 0.5)); }

// Builds the expected setSkips argument with the segment's own toMap, so these tests check which
// cuts are sent and in what order, not the key names.
EncodableValue skipsOf(const QList<OrvaneSegment>& segments) {
  EncodableList list;
  for (const auto& segment : segments) list.emplace_back(segment.toMap());
  return list;
}

// A controller bound to the scripted player of texture 7, which has loaded a 60-second take.
class Preview : public ClientHost {
 protected:
  Preview() {
    // Scripted before loading, because an unscripted load would be answered with none and give no
    // duration.
    player.answer("load", 60.0);
    controller.attach(7);
    finish(controller.load(QStringLiteral("/v/prise.mp4")));
    // Forgets the load, so that a test sees only the calls it causes itself.
    player.calls.clear();
  }

  // Sends a tick as the player does and answers whether the controller accepted it.
  bool tick(EncodableValue arguments) {
    // Stays empty until the response arrives, which tells a refused tick (false) from one that was
    // not answered at all.
    std::optional<bool> accepted;
    player.invoke("tick", std::move(arguments), [&](orvane::engine::MethodResponse r) { accepted = r.ok(); });
    EXPECT_TRUE(spinUntil([&] { return accepted.has_value(); }));
    return accepted.value_or(false);
  }

  // The name ends in the id given to attach. Declared before the controller, so the controller is
  // destroyed while its player still exists.
  ScriptedChannel player{hub.platform(), "app.orvane.preview.7"};
  OrvanePreviewController controller;
};

TEST_F(Preview, LoadResetsTheTakeAndSendsNothingMore) {
  EXPECT_TRUE(controller.isReady());
  EXPECT_EQ(controller.duration(), s(60));
  EXPECT_EQ(controller.trimOut(), s(60));
  EXPECT_FALSE(controller.isEdited());

  // Gives the second load something to clear; the spy is created afterwards and counts only that
  // load.
  finish(controller.addCut(s(1), s(2)));
  QSignalSpy changed(&controller, &OrvanePreviewController::changed);
  player.answer("load", 12.5);
  EXPECT_EQ(finish(controller.load(QStringLiteral("/v/autre.mp4"))), s(12.5));
  EXPECT_EQ(controller.trimOut(), s(12.5));
  EXPECT_TRUE(controller.cuts().isEmpty());
  EXPECT_EQ(changed.size(), 1);
  // The setSkips belongs to the cut above. The load clears cuts and trim without pushing either.
  EXPECT_EQ(player.methods(), (std::vector<std::string>{"setSkips", "load"}));
  EXPECT_EQ(player.last("load")->arguments(), EncodableValue("/v/autre.mp4"));
}

TEST_F(Preview, AnUnreadableTakeReachesTheCallerAndChangesNothing) {
  player.fail("load", "unreadable", "Cette prise ne peut pas être lue.");
  const CaptureError error = failureOf(controller.load(QStringLiteral("/v/absent.mp4")));
  EXPECT_EQ(error.code(), QStringLiteral("unreadable"));
  EXPECT_EQ(error.message(), QStringLiteral("Cette prise ne peut pas être lue."));
  // Still the length of the first take: a failed load must leave the loaded one usable.
  EXPECT_EQ(controller.duration(), s(60));
}

// Uses no fixture, so there are neither channels nor a player. Edits are still stored, while load
// has no duration to return and must throw.
TEST(PreviewUnbound, LoadFailsAndTheOtherCallsOnlyChangeTheController) {
  OrvanePreviewController controller;
  try {
    finish(controller.load(QStringLiteral("/v/prise.mp4")));
    ADD_FAILURE() << "loaded";
  } catch (const PreviewStateError& error) {
    EXPECT_STREQ(error.what(), "The preview view is not attached yet.");
  }
  finish(controller.setTrim(s(1), s(2)));
  finish(controller.addCut(s(3), s(4)));
  finish(controller.play());
  EXPECT_EQ(controller.trimIn(), s(1));
  EXPECT_EQ(controller.cuts().size(), 1);
  EXPECT_FALSE(controller.isReady());
}

// The cuts are added in the order given; the second list is what must remain after the last one.
struct MergeCase {
  const char* name;
  QList<OrvaneSegment> added;
  QList<OrvaneSegment> cuts;
};
void PrintTo(const MergeCase& c, std::ostream* out) { *out << c.name; }

class CutMerging : public Preview, public ::testing::WithParamInterface<MergeCase> {};

// Every addCut pushes the complete list, so the last setSkips has to equal the final state.
TEST_P(CutMerging, KeepsCutsSortedAndMergedAndPushesThem) {
  for (const auto& cut : GetParam().added) finish(controller.addCut(cut.start, cut.end));
  EXPECT_EQ(controller.cuts(), GetParam().cuts);
  EXPECT_EQ(player.last("setSkips")->arguments(), skipsOf(GetParam().cuts));
}

// Ends that meet merge, as 1–3 and 3–4 give 1–4, but a gap of one millisecond keeps two cuts
// apart; that case also adds them in reverse to check the sorting. The bridge 1.5–9.5 overlaps
// three cuts and yields the smallest start and largest end, 1–10.
INSTANTIATE_TEST_SUITE_P(
    Cases, CutMerging,
    ::testing::Values(
        MergeCase{"TouchingCutsMerge", {{s(1), s(3)}, {s(3), s(4)}}, {{s(1), s(4)}}},
        MergeCase{"ACutInsideAnotherDisappears", {{s(1), s(4)}, {s(2), s(3)}}, {{s(1), s(4)}}},
        MergeCase{"NearCutsStayApart", {{s(2.001), s(3)}, {s(1), s(2)}}, {{s(1), s(2)}, {s(2.001), s(3)}}},
        MergeCase{
            "ABridgeJoinsThree", {{s(1), s(2)}, {s(5), s(6)}, {s(9), s(10)}, {s(1.5), s(9.5)}}, {{s(1), s(10)}}}));

TEST_F(Preview, AnEmptyCutChangesAndSendsNothing) {
  QSignalSpy changed(&controller, &OrvanePreviewController::changed);
  finish(controller.addCut(s(5), s(5)));
  EXPECT_TRUE(controller.cuts().isEmpty());
  EXPECT_TRUE(player.calls.empty());
  EXPECT_EQ(changed.size(), 0);
}

struct KeptCase {
  const char* name;
  microseconds trimIn, trimOut;
  QList<OrvaneSegment> cuts;
  bool edited;
  // Empty both for an untouched take and for one with nothing left; edited tells the two apart.
  QList<OrvaneSegment> kept;
};
void PrintTo(const KeptCase& c, std::ostream* out) { *out << c.name; }

class KeptPassages : public Preview, public ::testing::WithParamInterface<KeptCase> {};

TEST_P(KeptPassages, AreTheTrimWithoutTheCuts) {
  const KeptCase& c = GetParam();
  finish(controller.setTrim(c.trimIn, c.trimOut));
  for (const auto& cut : c.cuts) finish(controller.addCut(cut.start, cut.end));
  EXPECT_EQ(controller.isEdited(), c.edited);
  EXPECT_EQ(controller.keptSegments(), c.kept);
  // Nothing kept of an edited take is not the whole take.
  EXPECT_EQ(controller.keepsNothing(), c.edited && c.kept.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeptPassages,
    ::testing::Values(
        KeptCase{"TrimEndWithinFortyMillisecondsIsUntouched", s(0), s(59.97), {}, false, {}},
        KeptCase{"TrimEndFiftyMillisecondsEarly", s(0), s(59.95), {}, true, {{s(0), s(59.95)}}},
        KeptCase{"CutsAcrossTheTrim",
                 s(2),
                 s(50),
                 {{s(0), s(5)}, {s(10), s(20)}, {s(45), s(55)}},
                 true,
                 {{s(5), s(10)}, {s(20), s(45)}}},
        KeptCase{"ACutAfterTheTrim", s(0), s(30), {{s(40), s(50)}}, true, {{s(0), s(30)}}},
        KeptCase{"AnInvertedTrimKeepsNothing", s(10), s(5), {}, true, {}},
        KeptCase{"ACutCoveringTheTrimKeepsNothing", s(5), s(20), {{s(0), s(30)}}, true, {}},
        KeptCase{"OnlyACutInTheMiddle", s(0), s(60), {{s(10), s(20)}}, true, {{s(0), s(10)}, {s(20), s(60)}}}));

TEST_F(Preview, TrimsAreStoredAtOnceThenSent) {
  QSignalSpy changed(&controller, &OrvanePreviewController::changed);
  // The task isn't awaited yet: the new trim and its signal must be there at once, so that the
  // interface needn't wait for the player.
  auto sending = controller.setTrim(s(1.5), s(40));
  EXPECT_EQ(changed.size(), 1);
  EXPECT_EQ(controller.trimIn(), s(1.5));
  finish(std::move(sending));
  EXPECT_EQ(player.last("setTrim")->arguments(),
            EncodableValue(EncodableMap{{"inSeconds", 1.5}, {"outSeconds", 40.0}}));

  // Goes back to the full length of the loaded take, here 0 to 60 seconds, and sends it.
  finish(controller.resetTrim());
  EXPECT_EQ(player.last("setTrim")->arguments(),
            EncodableValue(EncodableMap{{"inSeconds", 0.0}, {"outSeconds", 60.0}}));
  EXPECT_FALSE(controller.isEdited());
}

TEST_F(Preview, RemovingAndClearingCutsPushesTheList) {
  finish(controller.addCut(s(1), s(2)));
  finish(controller.addCut(s(5), s(6)));
  QSignalSpy changed(&controller, &OrvanePreviewController::changed);

  finish(controller.removeCut({s(3), s(4)}));  // not a cut: nothing removed, still sent
  EXPECT_EQ(controller.cuts().size(), 2);
  finish(controller.removeCut(controller.cuts().first()));
  EXPECT_EQ(controller.cuts(), (QList<OrvaneSegment>{{s(5), s(6)}}));
  EXPECT_EQ(player.last("setSkips")->arguments(), skipsOf({{s(5), s(6)}}));
  finish(controller.clearCuts());
  EXPECT_EQ(player.last("setSkips")->arguments(), EncodableValue(EncodableList{}));
  // The removal that found nothing, the real removal and the clearing each signal once.
  EXPECT_EQ(changed.size(), 3);

  player.calls.clear();
  // Clearing a list that is already empty sends nothing, unlike removing a cut that isn't there.
  finish(controller.clearCuts());
  EXPECT_TRUE(player.calls.empty());
}

TEST_F(Preview, TicksSetThePlayheadAndPlayStateThatTogglingFollows) {
  QSignalSpy positions(&controller, &OrvanePreviewController::positionChanged);
  QSignalSpy changed(&controller, &OrvanePreviewController::changed);
  // The position is sent as an integer here and must be accepted like a double.
  EXPECT_TRUE(tick(EncodableMap{{"position", 3}, {"isPlaying", true}}));
  EXPECT_EQ(controller.position(), 3.0);
  EXPECT_TRUE(controller.playing());
  EXPECT_EQ(positions.size(), 1);
  // Ticks come often, so they use positionChanged alone and leave changed to edits and loads.
  EXPECT_EQ(changed.size(), 0);

  // Toggling goes by the last tick: playing leads to pause, and only after a tick reports false
  // does the next toggle send play.
  finish(controller.togglePlay());
  EXPECT_TRUE(tick(EncodableMap{{"position", 3.5}, {"isPlaying", false}}));
  finish(controller.togglePlay());
  EXPECT_EQ(player.methods(), (std::vector<std::string>{"pause", "play"}));
}

TEST_F(Preview, ABadTickFailsInItsHandler) {
  // Without a position the tick fails before anything is stored, so even the valid play state is
  // dropped.
  EXPECT_FALSE(tick(EncodableMap{{"isPlaying", true}}));
  EXPECT_EQ(controller.position(), 0.0);
  EXPECT_FALSE(controller.playing());

  // The position is taken before the missing play state fails.
  EXPECT_FALSE(tick(EncodableMap{{"position", 2.5}}));
  EXPECT_EQ(controller.position(), 2.5);
  EXPECT_FALSE(controller.playing());

  EXPECT_FALSE(tick(EncodableValue(2.5)));
  std::optional<orvane::engine::MethodResponse> other;
  player.invoke("somethingElse", {}, [&](orvane::engine::MethodResponse r) { other = std::move(r); });
  ASSERT_TRUE(spinUntil([&] { return other.has_value(); }));
  // An unknown method is answered with success and none, so a player may send more than the
  // controller understands.
  EXPECT_TRUE(other->ok());
  EXPECT_EQ(other->value(), EncodableValue());
}

TEST_F(Preview, DetachOnlyLetsGoOfTheBoundPlayer) {
  finish(controller.addCut(s(1), s(2)));
  QSignalSpy changed(&controller, &OrvanePreviewController::changed);
  // Another player's id must be ignored, or a view going late could unbind the player that
  // replaced its own.
  controller.detach(8);
  EXPECT_TRUE(controller.isReady());

  // Gives position and play state values other than their defaults, so that the reset below can be
  // seen.
  EXPECT_TRUE(tick(EncodableMap{{"position", 4.0}, {"isPlaying", true}}));
  controller.detach(7);
  EXPECT_FALSE(controller.isReady());
  EXPECT_EQ(controller.duration(), microseconds(0));
  EXPECT_EQ(controller.trimOut(), microseconds(0));
  EXPECT_TRUE(controller.cuts().isEmpty());
  EXPECT_EQ(controller.position(), 0.0);
  EXPECT_FALSE(controller.playing());
  // Detaching resets everything silently; a listener of changed isn't told.
  EXPECT_EQ(changed.size(), 0);

  // Its handler is gone: a late tick finds nobody.
  std::optional<orvane::engine::MethodResponse> late;
  player.invoke("tick", EncodableMap{{"position", 9.0}, {"isPlaying", true}},
                [&](orvane::engine::MethodResponse r) { late = std::move(r); });
  ASSERT_TRUE(spinUntil([&] { return late.has_value(); }));
  EXPECT_EQ(late->kind(), orvane::engine::MethodResponse::Kind::notImplemented);
  EXPECT_EQ(controller.position(), 0.0);

  player.calls.clear();
  // Without a bound player the call finishes and sends nothing.
  finish(controller.play());
  settle();
  EXPECT_TRUE(player.calls.empty());
}

TEST_F(Preview, DisposingABoundControllerDisposesThePlayer) {
  controller.dispose();
  EXPECT_TRUE(spinUntil([&] { return player.last("dispose") != nullptr; }));
  // The handler went with the binding, so the tick is refused although the player's channel still
  // exists.
  EXPECT_FALSE(tick(EncodableMap{{"position", 1.0}, {"isPlaying", true}}));
  EXPECT_EQ(controller.position(), 0.0);
}

}  // namespace
}  // namespace capture_testing

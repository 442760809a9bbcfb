/*
 * Checks the rules that turn loosely typed arguments into a trim, skips or a seek target, and
 * those that decide where playback starts, jumps, pauses and rests. The larger rule sets run as
 * tables: a case struct feeds a parameterised fixture, whose single TEST_P makes one call and
 * compares the whole result. The tests keep no state between them, so a case can be added or moved
 * freely. Several cases sit exactly on a boundary, where swapping < for <= in a rule would show.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <orvane_capture/native/preview/preview_rules.h>

namespace orvane {

// Found by gtest beside the types, for readable failures.
void PrintTo(const PreviewTrim& trim, std::ostream* out) { *out << "(" << trim.in << ", " << trim.out << ")"; }
void PrintTo(const PreviewSkip& skip, std::ostream* out) { *out << "(" << skip.start << ", " << skip.end << ")"; }
void PrintTo(const TrimAndSkipAction& action, std::ostream* out) {
  *out << static_cast<int>(action.kind) << " at " << action.position;
}

namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;

// The type of each literal matters: Trim(2.0, 8.0) stores doubles, while Trim(2, 8) stores
// integers, which the parser treats differently.
EncodableMap Trim(EncodableValue in, EncodableValue out) { return {{"inSeconds", in}, {"outSeconds", out}}; }
EncodableMap Span(EncodableValue start, EncodableValue end) { return {{"startSeconds", start}, {"endSeconds", end}}; }

struct TrimCase {
  // Becomes part of the test's name, so gtest needs it unique within the suite and made of
  // letters, digits and underscores.
  const char* name;
  EncodableValue arguments;
  std::optional<PreviewTrim> expected;  // on a 10-second take
};
// Without this, gtest would dump the raw bytes of the struct when a case fails.
void PrintTo(const TrimCase& c, std::ostream* out) { *out << c.name; }

class PreviewSetTrim : public ::testing::TestWithParam<TrimCase> {};

// Comparing optionals keeps "change nothing" (nullopt) apart from a trim that happens to cover the
// whole take.
TEST_P(PreviewSetTrim, OnATenSecondTake) { EXPECT_EQ(ParsePreviewTrim(GetParam().arguments, 10.0), GetParam().expected); }

// Each bound is read first, then the pair is checked. For Trim(2, 8) both integers become 0, the
// end 0 is not after the start 0, so it becomes the take's 10 and the result is {0, 10}. A lone
// bad start leaves a good end alone: NaN and 5.0 give {0, 5}.
INSTANTIATE_TEST_SUITE_P(
    Cases, PreviewSetTrim,
    ::testing::Values(
        TrimCase{"InsideTheTake", Trim(2.0, 8.0), PreviewTrim{2, 8}},
        TrimCase{"EndBeforeStartTakesTheWholeEnd", Trim(2.0, 1.0), PreviewTrim{2, 10}},
        TrimCase{"EndEqualToStartTakesTheWholeEnd", Trim(3.0, 3.0), PreviewTrim{3, 10}},
        TrimCase{"NegativeStartIsZero", EncodableMap{{"inSeconds", -1.0}}, PreviewTrim{0, 10}},
        TrimCase{"IntegersCountAsZero", Trim(2, 8), PreviewTrim{0, 10}},
        TrimCase{"NotFiniteCountsAsZero", Trim(std::numeric_limits<double>::quiet_NaN(), 5.0), PreviewTrim{0, 5}},
        TrimCase{"EmptyMap", EncodableMap{}, PreviewTrim{0, 10}},
        TrimCase{"EndBeyondTheTakeIsKept", Trim(0.0, 12.0), PreviewTrim{0, 12}},
        TrimCase{"NotAMapChangesNothing", EncodableValue(2.0), std::nullopt},
        TrimCase{"NoArgument", EncodableValue(), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

struct SkipsCase {
  const char* name;
  EncodableValue arguments;
  // Order counts in the comparison, so the expected spans are listed as sorted.
  std::vector<PreviewSkip> expected;
};
void PrintTo(const SkipsCase& c, std::ostream* out) { *out << c.name; }

class PreviewSetSkips : public ::testing::TestWithParam<SkipsCase> {};

TEST_P(PreviewSetSkips, KeepsTheSpansThatGoForward) { EXPECT_EQ(ParsePreviewSkips(GetParam().arguments), GetParam().expected); }

// Bounds are replaced before direction is judged: Span(1.0, 3) becomes 1 to 0 and is dropped,
// while Span(-2.0, 3) becomes -2 to 0 and stays, its negative start unclamped. Unlike a trim, an
// argument of the wrong type gives an empty list, not nullopt.
INSTANTIATE_TEST_SUITE_P(
    Cases, PreviewSetSkips,
    ::testing::Values(
        SkipsCase{"BackwardSpanIsDropped", EncodableList{Span(5.0, 4.0), Span(1.0, 2.0)}, {{1, 2}}},
        SkipsCase{"SortedByStartThenEnd", EncodableList{Span(6.0, 7.0), Span(1.0, 3.0), Span(1.0, 2.0)},
                  {{1, 2}, {1, 3}, {6, 7}}},
        SkipsCase{"OverlapsStayApart", EncodableList{Span(1.0, 4.0), Span(2.0, 3.0)}, {{1, 4}, {2, 3}}},
        SkipsCase{"EmptySpanIsDropped", EncodableList{Span(2.0, 2.0)}, {}},
        SkipsCase{"IntegerEndCountsAsZero", EncodableList{Span(1.0, 3), Span(-2.0, 3)}, {{-2, 0}}},
        SkipsCase{"MissingStartCountsAsZero", EncodableList{EncodableMap{{"endSeconds", 1.5}}}, {{0, 1.5}}},
        SkipsCase{"ElementsThatAreNotMapsAreSkipped", EncodableList{7.0, Span(1.0, 2.0), "x"}, {{1, 2}}},
        SkipsCase{"BareNumberEmptiesTheSkips", EncodableValue(3.0), {}},
        SkipsCase{"NoArgumentEmptiesTheSkips", EncodableValue(), {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PreviewSeek, ClampsABareDoubleToTheTake) {
  EXPECT_EQ(ParseSeekTarget(-3.0, 10), 0.0);
  EXPECT_EQ(ParseSeekTarget(1e9, 10), 10.0);
  EXPECT_EQ(ParseSeekTarget(4.5, 10), 4.5);
  EXPECT_EQ(ParseSeekTarget(4, 10), std::nullopt);  // an integer does nothing
  // The target must be the bare double; the same number inside a map is refused.
  EXPECT_EQ(ParseSeekTarget(EncodableMap{{"seconds", 4.0}}, 10), std::nullopt);
  EXPECT_EQ(ParseSeekTarget(std::numeric_limits<double>::quiet_NaN(), 10), std::nullopt);
  // Infinity is refused rather than clamped to 10, unlike the large but finite 1e9 above.
  EXPECT_EQ(ParseSeekTarget(std::numeric_limits<double>::infinity(), 10), std::nullopt);
}

TEST(PreviewPlay, RestartsFromTheTrimStartNearTheEndOrBeforeTheStart) {
  const PreviewTrim trim{1, 10};
  // With the end at 10, 0.04 s left restarts and 0.06 s left plays on, which puts the threshold
  // between the two.
  EXPECT_EQ(PlayStartPosition(9.96, trim), 1);
  EXPECT_EQ(PlayStartPosition(9.94, trim), 9.94);
  EXPECT_EQ(PlayStartPosition(10, trim), 1);
  EXPECT_EQ(PlayStartPosition(0.5, trim), 1);
  EXPECT_EQ(PlayStartPosition(1, trim), 1);
  EXPECT_EQ(PlayStartPosition(4, trim), 4);
}

struct EnforceCase {
  const char* name;
  double position;
  PreviewTrim trim;
  std::vector<PreviewSkip> skips;
  // Written as {} in the table for a default action, which neither seeks nor pauses.
  TrimAndSkipAction expected;
};
void PrintTo(const EnforceCase& c, std::ostream* out) { *out << c.name; }

class PreviewEnforce : public ::testing::TestWithParam<EnforceCase> {};

// One call stands for one pass over the playhead; a chain of jumps is spread over several cases,
// each starting where the previous one landed.
TEST_P(PreviewEnforce, KeepsPlaybackInsideTheTrimAndOutOfTheSkips) {
  const EnforceCase& c = GetParam();
  EXPECT_EQ(EnforceTrimAndSkips(c.position, c.trim, c.skips), c.expected);
}

using Kind = TrimAndSkipAction::Kind;
// A skip includes its start but not its end: 3 jumps and 6 plays on. The trim end goes before the
// skips: from 3.1 the jump is cut from 6 to 5, and at 5, still inside the 3 to 6 skip, the answer
// is a pause. At 2.5 both skips match and the first wins with 3; the next pass, at 3, has left it
// but is inside the second, and goes to 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, PreviewEnforce,
    ::testing::Values(
        EnforceCase{"NothingToDo", 2, {0, 10}, {{3, 6}}, {}},
        EnforceCase{"IntoASkipJumpsToItsEnd", 3.2, {0, 10}, {{3, 6}}, {Kind::seekTo, 6}},
        EnforceCase{"AtASkipStartJumps", 3, {0, 10}, {{3, 6}}, {Kind::seekTo, 6}},
        EnforceCase{"AtASkipEndPlaysOn", 6, {0, 10}, {{3, 6}}, {}},
        EnforceCase{"SkipPastTheTrimEndStopsAtIt", 3.1, {0, 5}, {{3, 6}}, {Kind::seekTo, 5}},
        EnforceCase{"ThenThePassAtTheTrimEndPauses", 5, {0, 5}, {{3, 6}}, {Kind::pauseAt, 5}},
        EnforceCase{"PastTheTrimEndPausesAtIt", 7.3, {0, 5}, {}, {Kind::pauseAt, 5}},
        EnforceCase{"OneSkipPerPassTheFirstInOrder", 2.5, {0, 10}, {{2, 3}, {2.5, 4}}, {Kind::seekTo, 3}},
        EnforceCase{"LandingInTheNextSkipIsTheNextPass", 3, {0, 10}, {{2, 3}, {2.5, 4}}, {Kind::seekTo, 4}},
        EnforceCase{"TrimEndNotAfterStartIsNoTrim", 12, {12, 10}, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct RestCase {
  const char* name;
  double position;
  PreviewTrim trim;
  std::vector<PreviewSkip> skips;
  double expected;
};
void PrintTo(const RestCase& c, std::ostream* out) { *out << c.name; }

class PreviewRest : public ::testing::TestWithParam<RestCase> {};

TEST_P(PreviewRest, IsAKeptPicture) {
  const RestCase& c = GetParam();
  EXPECT_EQ(KeptPosition(c.position, c.trim, c.skips), c.expected);
}

// Unlike the enforcing pass, one call crosses touching skips in full: 2.5 goes to 3, which starts
// the next skip, and so to 4. A trim of {0, 0} has no end after its start, so it does not limit
// the move to 6.
INSTANTIATE_TEST_SUITE_P(
    Cases, PreviewRest,
    ::testing::Values(RestCase{"KeptStays", 2, {0, 10}, {{3, 6}}, 2},
                      RestCase{"TheLeadInsProposedCutGoesToTheLastMark", 5, {5, 60}, {{5, 20}}, 20},
                      RestCase{"AtASkipEndStays", 6, {0, 10}, {{3, 6}}, 6},
                      RestCase{"TouchingSkipsAreCrossedTogether", 2.5, {0, 10}, {{2, 3}, {3, 4}}, 4},
                      RestCase{"ASkipPastTheTrimEndStopsAtIt", 4, {0, 5}, {{3, 6}}, 5},
                      RestCase{"WithoutTrimTheSkipEnds", 4, {0, 0}, {{3, 6}}, 6}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PreviewTick, DueWhenThePlayheadMovesMoreThanEightMillisecondsOrThePlayStateChanges) {
  EXPECT_TRUE(TickDue(0, false, -1, false));  // the first pass
  // A move of 5 ms stays under the threshold, and the 10 ms on the next line exceeds it.
  EXPECT_FALSE(TickDue(1.0, true, 0.995, true));
  EXPECT_TRUE(TickDue(1.0, true, 0.99, true));
  EXPECT_TRUE(TickDue(0.99, true, 1.0, true));  // backwards too
  // The playhead has not moved here, so the play state alone makes the tick due.
  EXPECT_TRUE(TickDue(1.0, false, 1.0, true));
}

}  // namespace
}  // namespace orvane

/*
 * Drives the trim bar and the preview card with simulated mouse events, against a real controller
 * whose player is a scripted channel. A click or drag changes the controller's trim range or cuts;
 * the tests then read the controller, the widgets and the calls recorded on the channel. Playhead
 * times come the other way, as ticks the scripted player sends. Calls and widget updates can
 * arrive through the event loop, so a test spins until an expected state appears before it relies
 * on it. One fixture attaches the controller and loads a take up front, while the other leaves
 * loading to each test.
 */
#include <app/recorder/trim_bar.h>

#include <gtest/gtest.h>

#include <QTest>

#include <app/recorder/preview_card.h>
#include <app/recorder/range_slider.h>
#include <app/recorder/recorder_widgets.h>
#include <orvane_capture/orvane_preview.h>
#include <orvane_capture/preview_controller.h>
#include <orvane_capture/tests/scripted_plugin.h>

namespace capture_testing {
namespace {

using std::chrono::microseconds;

// Adding 0.5 rounds to the nearest microsecond before the cast truncates, so a product that lands
// just under a whole number, as decimal fractions can, still gives the intended count. This works
// for times of zero or more; a negative one would round wrongly.
constexpr microseconds s(double seconds) { return microseconds(static_cast<int64_t>(seconds * 1'000'000 + 0.5)); }

// A controller bound to the scripted player of texture 7, which has loaded a 60-second take.
class TrimBarTest : public ClientHost {
 protected:
  // The answer to "load" is scripted before the load is requested, and attaching comes before
  // loading because the request travels over the channel of the attached texture.
  TrimBarTest() {
    player.answer("load", 60.0);
    controller.attach(7);
    finish(controller.load(QStringLiteral("/v/prise.mp4")));
    // Forgets the calls made during set-up, so that a later player.last() finds only what the test
    // itself caused.
    player.calls.clear();
  }

  // The player reports its playhead, as it does while it plays or seeks.
  void tickAt(double seconds, bool playing = false) {
    // The reply callback writes to this local by reference, so the wait below also keeps the
    // variable alive until the reply has come.
    bool answered = false;
    player.invoke("tick", EncodableMap{{"position", seconds}, {"isPlaying", playing}},
                  [&](orvane::engine::MethodResponse) { answered = true; });
    ASSERT_TRUE(spinUntil([&] { return answered; }));
  }

  // Asserting that the button is enabled makes a click on a disabled one fail here instead of
  // silently doing nothing. A failed ASSERT leaves only this helper; the calling test carries on.
  void click(QAbstractButton* button) {
    ASSERT_TRUE(button->isEnabled()) << button->text().toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
  }

  // Both presses of a cut, each at a playhead time; waits until the bar has settled.
  void cutAt(TrimBar& bar, double first, double second) {
    tickAt(first);
    click(bar.cutButton());
    // Read without spinning: the first press must record the playhead at once. The second press is
    // waited for instead, since the start is cleared only when the cut has gone through.
    ASSERT_EQ(bar.cutStart(), s(first));
    tickAt(second);
    click(bar.cutButton());
    ASSERT_TRUE(spinUntil([&] { return !bar.cutStart().has_value(); }));
    settle();
  }

  // The number that ends the channel name has to match the texture given to attach(). The channel
  // is declared before the controller, so it is destroyed after it.
  ScriptedChannel player{hub.platform(), "app.orvane.preview.7"};
  OrvanePreviewController controller;
};

// One pair of presses: first and second are playhead seconds in the order pressed, not sorted. The
// expected cuts are compared in order, and chips holds one label for each of them.
struct CutCase {
  const char* name;
  QList<OrvaneSegment> existing;
  double first;
  double second;
  QList<OrvaneSegment> expected;
  QStringList chips;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in place
// of its raw bytes.
void PrintTo(const CutCase& c, std::ostream* out) { *out << c.name; }

class CutButton : public TrimBarTest, public ::testing::WithParamInterface<CutCase> {};

TEST_P(CutButton, CutsBetweenTheTwoPresses) {
  const CutCase& c = GetParam();
  // Existing cuts are made before the bar is built, so the bar has to pick them up from the
  // controller instead of from a change it witnessed.
  for (const auto& cut : c.existing) finish(controller.addCut(cut.start, cut.end));
  TrimBar bar(controller, true);
  bar.show();
  cutAt(bar, c.first, c.second);
  EXPECT_EQ(controller.cuts(), c.expected);
  QStringList labels;
  for (const CutChip* chip : bar.chips()) labels << chip->label();
  EXPECT_EQ(labels, c.chips);
  EXPECT_EQ(bar.cutButton()->label(), QStringLiteral("Couper d'ici…"));
  EXPECT_FALSE(bar.cancelCutButton()->isVisibleTo(&bar));
}

// Presses are put in order, so 10 then 4 cuts 4–10. A span of up to a tenth of a second is
// dropped: 5.0 to 5.1 is exactly 100,000 µs and leaves nothing, while 5.1001 gives 100,100 µs and
// a cut. A cut that touches or overlaps another merges with it: presses at 8 and 2.5 join the
// existing 1–3 into 1–8.
INSTANTIATE_TEST_SUITE_P(
    TrimBar, CutButton,
    ::testing::Values(
        CutCase{"LaterPressFirst", {}, 10.0, 4.0, {{s(4), s(10)}}, {QStringLiteral("00:04.0–00:10.0")}},
        CutCase{"EarlierPressFirst", {}, 4.0, 10.0, {{s(4), s(10)}}, {QStringLiteral("00:04.0–00:10.0")}},
        CutCase{"SamePausedPosition", {}, 5.0, 5.0, {}, {}},
        CutCase{"WithinATenth", {}, 5.0, 5.1, {}, {}},
        CutCase{"JustOverATenth", {}, 5.0, 5.1001, {{s(5), s(5.1001)}}, {QStringLiteral("00:05.0–00:05.1")}},
        CutCase{"TouchingMerges", {{s(2), s(6)}}, 6.0, 9.0, {{s(2), s(9)}}, {QStringLiteral("00:02.0–00:09.0")}},
        CutCase{"OverlappingMerges", {{s(1), s(3)}}, 8.0, 2.5, {{s(1), s(8)}}, {QStringLiteral("00:01.0–00:08.0")}},
        CutCase{"ApartStaysTwo",
                {{s(1), s(3)}},
                20.0,
                30.0,
                {{s(1), s(3)}, {s(20), s(30)}},
                {QStringLiteral("00:01.0–00:03.0"), QStringLiteral("00:20.0–00:30.0")}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TrimBarTest, APendingCutShowsItsStartAndCanBeCancelled) {
  TrimBar bar(controller, true);
  bar.show();
  tickAt(12.34);
  click(bar.cutButton());
  EXPECT_EQ(bar.cutButton()->label(), QStringLiteral("…jusqu'ici"));
  EXPECT_EQ(bar.cutButton()->colour(), RecorderColours::warning());
  EXPECT_EQ(bar.cutStartText(), QStringLiteral("depuis 00:12.3"));
  ASSERT_TRUE(bar.cancelCutButton()->isVisibleTo(&bar));

  click(bar.cancelCutButton());
  EXPECT_FALSE(bar.cutStart().has_value());
  EXPECT_EQ(bar.cutStartText(), QString());
  EXPECT_TRUE(controller.cuts().isEmpty());
  // The next press begins a new cut.
  tickAt(20);
  // Had the cancelled start at 12.34 survived, this press would close a cut from 12.34 to 20
  // instead of opening one at 20.
  click(bar.cutButton());
  EXPECT_EQ(bar.cutStart(), s(20));
}

TEST_F(TrimBarTest, KeepAllShowsOnlyWhenEditedAndBringsBackTheWholeTake) {
  TrimBar bar(controller, true);
  bar.show();
  EXPECT_FALSE(bar.keepAllButton()->isVisibleTo(&bar));
  EXPECT_EQ(bar.keptText(), QStringLiteral("Conservé : 01:00.0  ·  de 00:00.0 à 01:00.0"));

  finish(controller.setTrim(s(5), s(59.5)));
  finish(controller.addCut(s(10), s(20)));
  // The bar follows the controller's changes from the event loop: wait for it to catch up.
  ASSERT_TRUE(spinUntil([&] { return bar.keepAllButton()->isVisibleTo(&bar) && bar.chips().size() == 1; }));
  // The kept length is the trim range; cuts are not taken off.
  EXPECT_EQ(bar.keptText(), QStringLiteral("Conservé : 00:54.5  ·  de 00:05.0 à 00:59.5"));

  click(bar.keepAllButton());
  ASSERT_TRUE(spinUntil([&] { return controller.cuts().isEmpty(); }));
  // The trim is read without a further wait, so it must already be back to the whole take by the
  // time the cuts are seen to be empty.
  EXPECT_EQ(controller.trimIn(), s(0));
  EXPECT_EQ(controller.trimOut(), s(60));
  EXPECT_FALSE(controller.isEdited());
  // Each part of the bar gets its own wait, so the test doesn't depend on the order in which they
  // refresh.
  EXPECT_TRUE(spinUntil([&] { return !bar.keepAllButton()->isVisibleTo(&bar); }));
  EXPECT_TRUE(spinUntil([&] { return bar.chips().isEmpty(); }));
  const QString entiere = QStringLiteral("Conservé : 01:00.0  ·  de 00:00.0 à 01:00.0");
  EXPECT_TRUE(spinUntil([&] { return bar.keptText() == entiere; })) << bar.keptText().toStdString();
}

TEST_F(TrimBarTest, AChipRestoresItsPassage) {
  finish(controller.addCut(s(1), s(3)));
  finish(controller.addCut(s(20), s(30)));
  TrimBar bar(controller, true);
  bar.show();
  ASSERT_EQ(bar.chips().size(), 2);
  EXPECT_EQ(bar.chips()[0]->closeButton()->toolTip(), QStringLiteral("Rétablir ce passage"));
  click(bar.chips()[0]->closeButton());
  // Clicking a chip's close button shrinks the chip list later, so chips() is read again after the
  // wait instead of keeping the old pointer.
  ASSERT_TRUE(spinUntil([&] { return bar.chips().size() == 1; }));
  EXPECT_EQ(controller.cuts(), (QList<OrvaneSegment>{{s(20), s(30)}}));
  ASSERT_EQ(bar.chips().size(), 1);
  EXPECT_EQ(bar.chips()[0]->label(), QStringLiteral("00:20.0–00:30.0"));
  EXPECT_NE(player.last("setSkips"), nullptr);
}

TEST_F(TrimBarTest, DuringAnExportOnlyCancellingAPendingCutAnswers) {
  finish(controller.addCut(s(1), s(3)));
  TrimBar bar(controller, true);
  bar.show();
  tickAt(8);
  click(bar.cutButton());
  bar.setBarEnabled(false);
  // The controller still accepts changes while the bar is disabled. This one leaves the take
  // edited and gives a known start, 2 s, that the drag below must not move.
  finish(controller.setTrim(s(2), s(50)));

  EXPECT_FALSE(bar.slider()->isEnabled());
  EXPECT_FALSE(bar.playButton()->isEnabled());
  EXPECT_FALSE(bar.cutButton()->isEnabled());
  EXPECT_FALSE(bar.keepAllButton()->isEnabled());
  ASSERT_EQ(bar.chips().size(), 1);
  EXPECT_FALSE(bar.chips()[0]->closeButton()->isEnabled());
  // A drag on the disabled slider moves nothing.
  QTest::mousePress(bar.slider(), Qt::LeftButton, {}, QPoint(20, 18));
  QTest::mouseMove(bar.slider(), QPoint(200, 18));
  QTest::mouseRelease(bar.slider(), Qt::LeftButton, {}, QPoint(200, 18));
  EXPECT_EQ(controller.trimIn(), s(2));

  // click() asserts that its button is enabled, so this line also proves that cancelling stays
  // available while the other controls are locked.
  click(bar.cancelCutButton());
  EXPECT_FALSE(bar.cutStart().has_value());

  bar.setBarEnabled(true);
  EXPECT_TRUE(bar.cutButton()->isEnabled());
  EXPECT_TRUE(bar.chips()[0]->closeButton()->isEnabled());
}

TEST_F(TrimBarTest, PlayFollowsThePlayer) {
  TrimBar bar(controller, true);
  bar.show();
  EXPECT_EQ(bar.playButton()->toolTip(), QStringLiteral("Lire la sélection"));
  click(bar.playButton());
  ASSERT_TRUE(spinUntil([&] { return player.last("play") != nullptr; }));
  // The tick reports the player as playing; after it the button offers a pause, and the next click
  // sends "pause" instead of "play".
  tickAt(1, true);
  EXPECT_EQ(bar.playButton()->toolTip(), QStringLiteral("Pause"));
  click(bar.playButton());
  ASSERT_TRUE(spinUntil([&] { return player.last("pause") != nullptr; }));
}

TEST_F(TrimBarTest, DraggingAHandleTrimsInMicrosecondsAndTheHandlesNeverCross) {
  TrimBar bar(controller, true);
  // At 612 pixels, with 12 kept free at each end, the track is 588 pixels for 60 s, or 9.8 pixels
  // a second. The positions used below land on whole seconds at this width, hence the assertion on
  // the slider's width.
  bar.resize(612, bar.sizeHint().height());
  bar.show();
  RangeSlider* slider = bar.slider();
  ASSERT_EQ(slider->width(), 612);
  const int y = slider->height() / 2;
  // 12 + 588 × 15/60 = 159: the left handle to 15 s.
  QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(12, y));
  QTest::mouseMove(slider, QPoint(159, y));
  QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(159, y));
  EXPECT_EQ(controller.trimIn(), s(15));
  EXPECT_EQ(controller.trimOut(), s(60));
  ASSERT_TRUE(spinUntil([&] { return player.last("setTrim") != nullptr; }));
  // The controller holds microseconds, but the player receives seconds as doubles.
  EXPECT_EQ(player.last("setTrim")->arguments(), EncodableValue(EncodableMap{{"inSeconds", 15.0}, {"outSeconds", 60.0}}));

  // The right handle dragged past the left one stops on it.
  QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(600, y));
  QTest::mouseMove(slider, QPoint(40, y));
  QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(40, y));
  // Pixel 40 stands for about 2.9 s, left of the handle at 15 s, so the end is clamped to 15 s and
  // the range becomes empty.
  EXPECT_EQ(controller.trimIn(), s(15));
  EXPECT_EQ(controller.trimOut(), s(15));

  // Together, the handles part the way the pointer goes.
  QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(159, y));
  // Both handles now lie at pixel 159, so the press alone can't tell which is meant. Moving right
  // takes the right one: (453 − 12) / 588 × 60 = 45 s, and the start stays put.
  QTest::mouseMove(slider, QPoint(453, y));
  QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(453, y));
  EXPECT_EQ(controller.trimIn(), s(15));
  EXPECT_EQ(controller.trimOut(), s(45));
}

struct MarkCase {
  const char* name;
  microseconds time;
  microseconds duration;
  double x;
};

void PrintTo(const MarkCase& c, std::ostream* out) { *out << c.name; }

class MarkScale : public ::testing::TestWithParam<MarkCase> {};

TEST_P(MarkScale, MapsATimeOntoTheSlidersTrack) {
  // A width of 424 leaves a track of 400 pixels between 12 and 412, so 30 s of 60 falls at 12 +
  // 200 = 212. Times past the end are held at 412, and a zero duration gives the left end instead
  // of a division by zero.
  EXPECT_DOUBLE_EQ(TrimBar::markX(GetParam().time, GetParam().duration, 424), GetParam().x);
}

INSTANTIATE_TEST_SUITE_P(TrimBar, MarkScale,
                         ::testing::Values(MarkCase{"Start", s(0), s(60), 12}, MarkCase{"Middle", s(30), s(60), 212},
                                           MarkCase{"End", s(60), s(60), 412},
                                           MarkCase{"PastTheEnd", s(90), s(60), 412},
                                           MarkCase{"NoDuration", s(5), s(0), 12}),
                         [](const auto& info) { return std::string(info.param.name); });

// The card around a preview that the plugin makes for texture 7.
class PreviewCardTest : public ClientHost {
 protected:
  // The controller isn't attached by hand here: its texture comes from the plugin's answer to
  // "createPreview", which must be scripted before a card is built.
  PreviewCardTest() {
    plugin.answer("createPreview", EncodableValue(int64_t{7}));
    player.answer("load", 60.0);
  }

  // Call this once a card exists. It waits for the texture id first, because the load request
  // needs the player that belongs to it.
  void load() {
    ASSERT_TRUE(spinUntil([&] { return controller.textureId().has_value(); }));
    finish(controller.load(QStringLiteral("/v/prise.mp4")));
  }

  ScriptedChannel player{hub.platform(), "app.orvane.preview.7"};
  OrvanePreviewController controller;
};

TEST_F(PreviewCardTest, WaitsForTheTakeThenShowsTheTrimBar) {
  PreviewCard card(controller, 16.0 / 10.0, true, s(5));
  card.resize(600, 400);
  card.show();
  EXPECT_TRUE(card.waiting());
  EXPECT_FALSE(card.trimBar()->isVisibleTo(&card));
  // The lead-in of 5 s was given at construction, yet the hint stays empty until the take has
  // loaded.
  EXPECT_EQ(card.leadInHint(), QString());

  load();
  EXPECT_FALSE(card.waiting());
  EXPECT_TRUE(card.trimBar()->isVisibleTo(&card));
  EXPECT_EQ(card.leadInHint(), QStringLiteral("Blanc du début ignoré (00:05.0). Glissez la poignée gauche pour le remettre."));
}

struct LeadInCase {
  const char* name;
  microseconds leadIn;
  bool told;
};

void PrintTo(const LeadInCase& c, std::ostream* out) { *out << c.name; }

class LeadInHint : public PreviewCardTest, public ::testing::WithParamInterface<LeadInCase> {};

// The threshold is strict: 300,000 µs says nothing and 300,001 µs shows the hint. The lead-in is
// set after loading, so the card must also refresh its hint for a late value.
TEST_P(LeadInHint, IsToldOnlyAboveThreeTenths) {
  PreviewCard card(controller, 16.0 / 9.0, true, microseconds(0));
  card.show();
  load();
  card.setLeadIn(GetParam().leadIn);
  EXPECT_EQ(!card.leadInHint().isEmpty(), GetParam().told);
}

INSTANTIATE_TEST_SUITE_P(PreviewCard, LeadInHint,
                         ::testing::Values(LeadInCase{"None", microseconds(0), false},
                                           LeadInCase{"ExactlyThreeTenths", s(0.3), false},
                                           LeadInCase{"JustAbove", microseconds(300'001), true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct RatioCase {
  const char* name;
  double ratio;
  int width;
  QSize picture;
};

void PrintTo(const RatioCase& c, std::ostream* out) { *out << c.name; }

class PreviewShape : public PreviewCardTest, public ::testing::WithParamInterface<RatioCase> {};

TEST_P(PreviewShape, KeepsTheTakesProportionsAndStaysLow) {
  PreviewCard card(controller, GetParam().ratio, true, microseconds(0));
  // The card takes 32 pixels of the width for itself, leaving the case's width for the picture.
  card.resize(GetParam().width + 32, 500);
  card.show();
  // Lets pending layout events run before the preview's size is read.
  QCoreApplication::processEvents();
  EXPECT_EQ(card.preview()->size(), GetParam().picture);
}

// The picture fills the width until its height would pass 190, and then the height decides. At
// 16:9, 320 wide gives 180 high and fits; 600 wide would give 337.5, so it becomes 190 high and
// 190 × 16 / 9 ≈ 338 wide. Portrait gives 190 × 9 / 16 ≈ 107. Zero and NaN both fall back to 16:9;
// NaN needs its own case because every ordered comparison with it is false.
INSTANTIATE_TEST_SUITE_P(PreviewCard, PreviewShape,
                         ::testing::Values(RatioCase{"NarrowCard", 16.0 / 9.0, 320, QSize(320, 180)},
                                           RatioCase{"WideCardCapsTheHeight", 16.0 / 9.0, 600, QSize(338, 190)},
                                           RatioCase{"NoSizeIsSixteenByNine", 0.0, 320, QSize(320, 180)},
                                           RatioCase{"NotANumber", std::nan(""), 320, QSize(320, 180)},
                                           RatioCase{"Portrait", 9.0 / 16.0, 320, QSize(107, 190)}),
                         [](const auto& info) { return std::string(info.param.name); });

// The card passes its enabled state down to the trim bar, and the cut button must come back when
// the card is enabled again.
TEST_F(PreviewCardTest, AnExportDisablesTheTrimBar) {
  PreviewCard card(controller, 16.0 / 9.0, true, microseconds(0));
  card.show();
  load();
  card.setCardEnabled(false);
  EXPECT_FALSE(card.trimBar()->cutButton()->isEnabled());
  card.setCardEnabled(true);
  EXPECT_TRUE(card.trimBar()->cutButton()->isEnabled());
}

}  // namespace
}  // namespace capture_testing

/*
 * Checks the view that shows the estimated size of an export, from its request to the plugin to
 * the text on screen. The view asks once when it is shown; later, a test changes the shared
 * settings and calls describe(), which groups close changes into one delayed request if the
 * signature, the video or the sidecar differs. The answers are scripted or held open, so the tests
 * decide their order and their failures. Whatever that order, just the newest request may fill the
 * view, and its failure brings back the waiting text.
 */
#include <app/recorder/live_estimate.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

#include <app/apparence/controles/panel_colours.h>
#include <app/apparence/controles/stat.h>
#include <app/apparence/controles/themed_text.h>
#include "estimate_test_support.h"
#include <app/test_support/ui_test_support.h>
#include <orvane_capture/orvane_capture.h>

namespace {

using namespace capture_testing;
using namespace estimate_testing;
using std::chrono::microseconds;

const QString kVideo = QStringLiteral("/v/prise.mp4");
const QString kSidecar = QStringLiteral("/v/prise.orvane.json");

// The duration and bitrates are fixed so that the texts can be: 65.5 s reads 01:05 and 9.16 Mbit/s
// reads 9,2. The byte count is not derived from them; it serves to tell answers apart.
EncodableMap estimateMap(int64_t bytes, bool copy = false) {
  return EncodableMap{{"width", 1920},        {"height", 1080},           {"durationSeconds", 65.5},
                      {"videoBitrate", 9'000'000}, {"audioBitrate", 160'000}, {"bytes", bytes},
                      {"isCopy", copy}};
}

class Estimate : public ExportHost {
 protected:
  // With show false the view is built but stays hidden, which lets a test see that building alone
  // sends nothing.
  std::unique_ptr<LiveEstimate> make(bool compact = false, bool show = true) {
    auto view = std::make_unique<LiveEstimate>(capture, kVideo, kSidecar, settings, kept, compact);
    view->resize(520, 60);
    if (show) view->show();
    return view;
  }

  // The value of one argument of the newest request.
  EncodableValue sent(const std::string& key) const {
    // A missing call, a missing key and a null argument all read as an empty value, so a test that
    // expects an empty value should also check that a request was made.
    const auto* call = plugin.last("estimateExport");
    if (call == nullptr) return EncodableValue();
    const auto* value = call->arguments().GetIf<EncodableMap>()->Find(std::string_view(key));
    return value == nullptr ? EncodableValue() : *value;
  }

  // The view is back to its waiting text.
  static bool waiting(const LiveEstimate& view) {
    // isVisible() also needs the parents to be shown, so this is false for a view that was never
    // shown.
    const auto* text = view.findChild<ThemedText*>(QStringLiteral("waiting"));
    return !view.estimate() && text != nullptr && text->isVisible() && text->text() == QStringLiteral("Calcul de la taille…");
  }

  QList<OrvaneSegment> kept{{microseconds(1'200'000), microseconds(9'800'000)}};
};

TEST_F(Estimate, TheFirstRequestGoesAtOnceWhenTheViewIsShown) {
  plugin.answer("estimateExport", estimateMap(18'400'000));
  auto view = make(false, false);
  settle();
  EXPECT_EQ(requests(), 0);

  view->show();
  settle();
  EXPECT_EQ(requests(), 1);
  EXPECT_FALSE(view->refreshPending());
  EXPECT_EQ(sent("videoPath"), EncodableValue("/v/prise.mp4"));
  EXPECT_EQ(sent("metadataPath"), EncodableValue("/v/prise.orvane.json"));
  EXPECT_EQ(sent("segments"), EncodableValue(EncodableList{EncodableMap{{"startSeconds", 1.2}, {"endSeconds", 9.8}}}));
  // An estimate writes no file, so no output path goes with it.
  EXPECT_EQ(sent("outputPath"), EncodableValue());
  ASSERT_TRUE(waitFor([&] { return view->estimate().has_value(); }));
  EXPECT_EQ(view->estimate()->bytes, 18'400'000);
}

TEST_F(Estimate, ABurstOfChangesSendsOneRequestWithTheLastValues) {
  plugin.answer("estimateExport", estimateMap(18'400'000));
  auto view = make();
  ASSERT_TRUE(waitFor([&] { return view->estimate().has_value(); }));

  for (int step = 1; step <= 10; ++step) {
    settings.zoom = 1.0 + 0.1 * step;
    // describe() is called after each change because the view cannot notice by itself that a plain
    // settings field was written.
    view->describe(kVideo, kSidecar, kept);
  }
  // The loop never gave the event loop a turn, so the count is still that of the first request and
  // the burst is merely pending.
  EXPECT_EQ(requests(), 1);
  EXPECT_TRUE(view->refreshPending());
  ASSERT_TRUE(waitFor([&] { return requests() == 2; }));
  EXPECT_FALSE(view->refreshPending());
  // The last step, 1.0 + 0.1 × 10: the settings are read when the request leaves, or at the latest
  // change, not at the first one.
  EXPECT_EQ(sent("zoom"), EncodableValue(2.0));
  settle();
  EXPECT_EQ(requests(), 2);
}

struct ChangeCase {
  const char* name;
  // Receives all four inputs of the estimate by reference and changes what the case is about.
  std::function<void(ExportChoices&, QString& video, QString& sidecar, QList<OrvaneSegment>& kept)> change;
  bool asksAgain;
};

void PrintTo(const ChangeCase& c, std::ostream* out) { *out << c.name; }

class EstimateChanges : public Estimate, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(EstimateChanges, AskAgainOnlyWhenTheEstimateDependsOnThem) {
  plugin.answer("estimateExport", estimateMap(18'400'000));
  auto view = make();
  ASSERT_TRUE(waitFor([&] { return view->estimate().has_value(); }));

  QString video = kVideo;
  QString sidecar = kSidecar;
  QList<OrvaneSegment> segments = kept;
  GetParam().change(settings, video, sidecar, segments);
  view->describe(video, sidecar, segments);
  // Checked before the event loop runs, while a needed request is still waiting for its delay.
  EXPECT_EQ(view->refreshPending(), GetParam().asksAgain);
  if (GetParam().asksAgain) {
    ASSERT_TRUE(waitFor([&] { return requests() == 2; }));
    EXPECT_EQ(sent("videoPath"), EncodableValue(video.toStdString()));
    EXPECT_EQ(sent("metadataPath"), EncodableValue(sidecar.toStdString()));
  }
  settle();
  EXPECT_EQ(requests(), GetParam().asksAgain ? 2 : 1);
  // Whatever was asked, the last answer stays shown.
  EXPECT_TRUE(view->estimate().has_value());
}

// The kept segment ends at 9'800'000 µs. Adding 400 leaves it in millisecond 9800, so nothing is
// asked; adding 1000 gives 9801 and a new request. The music's name and duration are shown but do
// not weigh on the size.
INSTANTIATE_TEST_SUITE_P(
    Descriptions, EstimateChanges,
    ::testing::Values(
        ChangeCase{"nothing", [](auto&, auto&, auto&, auto&) {}, false},
        ChangeCase{"musicNameOnly", [](ExportChoices& s, auto&, auto&, auto&) { s.musicName = QStringLiteral("Aube"); },
                   false},
        ChangeCase{"musicDurationOnly",
                   [](ExportChoices& s, auto&, auto&, auto&) { s.musicDuration = microseconds(90'000'000); }, false},
        ChangeCase{"segmentBelowAMillisecond",
                   [](auto&, auto&, auto&, QList<OrvaneSegment>& k) { k[0].end += microseconds(400); }, false},
        ChangeCase{"segmentByAMillisecond",
                   [](auto&, auto&, auto&, QList<OrvaneSegment>& k) { k[0].end += microseconds(1000); }, true},
        ChangeCase{"quality", [](ExportChoices& s, auto&, auto&, auto&) { s.quality = OrvaneQuality::maximum; }, true},
        ChangeCase{"musicPath",
                   [](ExportChoices& s, auto&, auto&, auto&) { s.musicPath = QStringLiteral("/m/aube.wav"); }, true},
        ChangeCase{"anotherTake", [](auto&, QString& v, auto&, auto&) { v = QStringLiteral("/v/autre.mp4"); }, true},
        ChangeCase{"anotherSidecar",
                   [](auto&, auto&, QString& m, auto&) { m = QStringLiteral("/v/autre.orvane.json"); }, true}),
    CaseName());

// Two requests A (the first) then B (after a change) held open, then answered in the case's order.
struct LateCase {
  const char* name;
  bool olderFirst;
  bool newerSucceeds;
};

void PrintTo(const LateCase& c, std::ostream* out) { *out << c.name; }

class LateAnswers : public Estimate, public ::testing::WithParamInterface<LateCase> {};

TEST_P(LateAnswers, OnlyTheNewestRequestIsShown) {
  const LateCase& c = GetParam();
  plugin.hold("estimateExport");
  auto view = make();
  ASSERT_TRUE(waitFor([&] { return plugin.held != nullptr; }));
  // Moving the reply out leaves held null, so the next wait can be met only by the second request.
  auto older = std::move(plugin.held);
  settings.quality = OrvaneQuality::standard;
  view->describe(kVideo, kSidecar, kept);
  ASSERT_TRUE(waitFor([&] { return plugin.held != nullptr; }));
  auto newer = std::move(plugin.held);
  EXPECT_EQ(sent("quality"), EncodableValue("standard"));

  const auto answerNewer = [&] {
    if (c.newerSucceeds) {
      newer->Success(EncodableValue(estimateMap(2'000'000)));
    } else {
      newer->Error("estimate_failed", "Estimation impossible");
    }
  };
  if (c.olderFirst) {
    older->Success(EncodableValue(estimateMap(1'000'000)));
    settle();
    // The older answer is a success and the newer one is still open, yet it must not appear: it
    // describes settings that are no longer in effect.
    EXPECT_TRUE(waiting(*view)) << "an older answer was shown";
    answerNewer();
  } else {
    answerNewer();
    settle();
    older->Success(EncodableValue(estimateMap(1'000'000)));
  }
  settle();
  if (c.newerSucceeds) {
    ASSERT_TRUE(view->estimate().has_value());
    EXPECT_EQ(view->estimate()->bytes, 2'000'000);
  } else {
    // A failed newest request does not let the older answer in, whether that one came before or
    // after.
    EXPECT_TRUE(waiting(*view));
  }
}

INSTANTIATE_TEST_SUITE_P(Orders, LateAnswers,
                         ::testing::Values(LateCase{"olderAnswersLate", false, true},
                                           LateCase{"olderAnswersFirst", true, true},
                                           LateCase{"newerFailsThenOlderSucceeds", false, false},
                                           LateCase{"olderSucceedsThenNewerFails", true, false}),
                         CaseName());

struct FailureCase {
  const char* name;
  // Sets the plugin up to fail in this case's way; it is run twice in a test.
  std::function<void(ScriptedChannel&)> script;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class EstimateFailures : public Estimate, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(EstimateFailures, LeaveTheWaitingTextWithoutAnError) {
  GetParam().script(plugin);
  auto view = make();
  ASSERT_TRUE(waitFor([&] { return requests() == 1; }));
  settle();
  EXPECT_TRUE(waiting(*view));

  // A later failure also takes a shown answer away.
  settings.zoom = 2;
  // Replaces the failing script by a good answer, so that there is a shown figure for the second
  // failure to remove.
  plugin.answer("estimateExport", estimateMap(5'000'000));
  view->describe(kVideo, kSidecar, kept);
  ASSERT_TRUE(waitFor([&] { return view->estimate().has_value(); }));
  GetParam().script(plugin);
  settings.zoom = 2.5;
  view->describe(kVideo, kSidecar, kept);
  // Failure, success, failure: waiting for the third request ensures that the text below is not
  // left from the first.
  ASSERT_TRUE(waitFor([&] { return requests() == 3; }));
  settle();
  EXPECT_TRUE(waiting(*view));
}

// An unusable answer counts as a failure too: an empty value, or a map without its width, must not
// give a partly filled view.
INSTANTIATE_TEST_SUITE_P(
    Failures, EstimateFailures,
    ::testing::Values(FailureCase{"pluginError", [](ScriptedChannel& p) { p.fail("estimateExport", "x", "Échec"); }},
                      FailureCase{"notImplemented", [](ScriptedChannel& p) { p.refuse("estimateExport"); }},
                      FailureCase{"emptyAnswer", [](ScriptedChannel& p) { p.answer("estimateExport", EncodableValue()); }},
                      FailureCase{"missingWidth",
                                  [](ScriptedChannel& p) {
                                    p.answer("estimateExport", EncodableMap{{"height", 1080}, {"bytes", 10}});
                                  }}),
    CaseName());

TEST_F(Estimate, ARemovedViewSendsNoPendingRequestAndDropsItsAnswer) {
  plugin.hold("estimateExport");
  auto view = make();
  ASSERT_TRUE(waitFor([&] { return plugin.held != nullptr; }));
  auto inFlight = std::move(plugin.held);
  settings.zoom = 2;
  view->describe(kVideo, kSidecar, kept);
  ASSERT_TRUE(view->refreshPending());
  // The view goes away with one request in flight and another still waiting for its delay, so both
  // ways back into it are tested.
  view.reset();
  // The reply arrives after the view is destroyed, so its handler must not touch the view.
  inFlight->Success(EncodableValue(estimateMap(1'000'000)));
  settle();
  EXPECT_EQ(requests(), 1);
}

struct TextCase {
  const char* name;
  int64_t bytes;
  // True when the export would copy the take as it is, which makes the size exact.
  bool copy;
  const char* caption;
  const char* size;
  const char* bitrate;
  const char* line;
};

void PrintTo(const TextCase& c, std::ostream* out) { *out << c.name; }

class EstimateTexts : public Estimate, public ::testing::WithParamInterface<TextCase> {};

TEST_P(EstimateTexts, ShowTheFiguresOfTheAnswer) {
  const TextCase& c = GetParam();
  plugin.answer("estimateExport", estimateMap(c.bytes, c.copy));
  auto full = make(false);
  auto compact = make(true);
  ASSERT_TRUE(waitFor([&] { return full->estimate() && compact->estimate(); }));

  const auto figure = [&](const char* name) { return full->findChild<Stat*>(QString::fromLatin1(name)); };
  // The caption is shown in capitals, while the cases keep the ordinary spelling.
  EXPECT_EQ(figure("size")->caption()->text(), QString::fromUtf8(c.caption).toUpper());
  EXPECT_EQ(figure("size")->valueLabel()->text(), QString::fromUtf8(c.size));
  EXPECT_EQ(figure("size")->valueLabel()->colour(), PanelColours::of(false).accent);
  EXPECT_EQ(figure("shape")->valueLabel()->text(), QStringLiteral("1920 × 1080"));
  EXPECT_EQ(figure("duration")->valueLabel()->text(), QStringLiteral("01:05"));
  EXPECT_EQ(figure("bitrate")->valueLabel()->text(), QString::fromUtf8(c.bitrate));
  EXPECT_EQ(compact->findChild<ThemedText*>(QStringLiteral("line"))->text(), QString::fromUtf8(c.line));
}

// Units step by 1000 with a decimal comma: 18'400'000 bytes read 18,4 Mo and 1'250'000'000 read
// 1,25 Go, while 999 bytes round up to 1 ko. A plain copy has a dash for its bitrate, and its
// compact line drops both the bitrate and the ≈ sign.
INSTANTIATE_TEST_SUITE_P(
    Answers, EstimateTexts,
    ::testing::Values(TextCase{"megabytes", 18'400'000, false, "Taille estimée", "18,4 Mo", "9,2 Mbit/s",
                               "1920 × 1080 · 01:05 · 9,2 Mbit/s · ≈ 18,4 Mo"},
                      TextCase{"gigabytes", 1'250'000'000, false, "Taille estimée", "1,25 Go", "9,2 Mbit/s",
                               "1920 × 1080 · 01:05 · 9,2 Mbit/s · ≈ 1,25 Go"},
                      TextCase{"kilobytes", 999, false, "Taille estimée", "1 ko", "9,2 Mbit/s",
                               "1920 × 1080 · 01:05 · 9,2 Mbit/s · ≈ 1 ko"},
                      TextCase{"plainCopy", 18'400'000, true, "Taille exacte", "18,4 Mo", "-",
                               "1920 × 1080 · 01:05 · 18,4 Mo (copie de la prise originale)"}),
    CaseName());

}  // namespace

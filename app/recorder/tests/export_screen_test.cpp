/*
 * Drives the export settings screen as a user would and checks what it shows, what it writes and
 * how it closes. A scripted plugin answers the size estimates, so no real export runs. The Screen
 * fixture holds the settings that the screen edits in place: a test fills them first, calls
 * make(), finds controls by object name, acts on them, then reads both the widgets and the
 * settings. Parameterised suites cover the output sizes, the hints, the sound treatments, the
 * closing buttons and the layout limits, and a last test saves pictures in both palettes.
 */
#include <app/recorder/export_screen.h>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QImage>
#include <QScrollArea>
#include <functional>
#include <memory>
#include <ostream>

#include <app/apparence/controles/chip_choice.h>
#include <app/apparence/controles/choice_button.h>
#include <app/apparence/controles/hint.h>
#include <app/apparence/controles/labelled_slider.h>
#include <app/apparence/controles/panel.h>
#include <app/apparence/controles/panel_colours.h>
#include <app/apparence/controles/segmented.h>
#include <app/apparence/controles/snapped_slider.h>
#include <app/apparence/controles/switch_row.h>
#include <app/apparence/controles/toggle_switch.h>
#include <app/recorder/live_estimate.h>
#include <app/navigation/navigateur.h>
#include "estimate_test_support.h"
#include <app/test_support/ui_test_support.h>
#include <orvane_capture/orvane_capture.h>

namespace {

using orvane_ui_test::part;
using orvane_ui_test::shown;

using namespace capture_testing;
using namespace estimate_testing;
using std::chrono::microseconds;

// ---- The output size of each resolution.

struct ShapeCase {
  const char* name;
  OrvaneOutputFormat format;
  int width;
  int height;
  OrvaneResolution resolution;
  // The expected text, width first, or empty when a side of the take is unknown.
  const char* shape;
};

// GoogleTest finds this by the argument's type and prints the case's name in a failure message
// instead of its raw bytes.
void PrintTo(const ShapeCase& c, std::ostream* out) { *out << c.name; }

class Shapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(Shapes, FollowTheResolutionAndTheFormat) {
  const ShapeCase& c = GetParam();
  EXPECT_EQ(exportShape(c.format, c.width, c.height, c.resolution).toStdString(), c.shape);
}

constexpr auto kLandscape = OrvaneOutputFormat::native;
constexpr auto kVertical = OrvaneOutputFormat::vertical;

// Reduced keeps two thirds: 1920×1080 gives 1280×720, and 1366 gives 910.67, which ends on the
// even 910. A 2×1 take would fall to 1.33×0.67, so each side is held at 2. A fixed resolution sets
// the long side, hence 720×1280 for a portrait take. In vertical the size comes from the
// resolution alone, 1080×1920 for native even from a 2560×1440 take, yet a take with a zero side
// still gives no text.
INSTANTIATE_TEST_SUITE_P(
    Takes, Shapes,
    ::testing::Values(ShapeCase{"reduced1080", kLandscape, 1920, 1080, OrvaneResolution::reduced, "1280×720"},
                      ShapeCase{"native1080", kLandscape, 1920, 1080, OrvaneResolution::native, "1920×1080"},
                      ShapeCase{"hd720From1080", kLandscape, 1920, 1080, OrvaneResolution::hd720, "1280×720"},
                      ShapeCase{"uhd4kFrom1080", kLandscape, 1920, 1080, OrvaneResolution::uhd4k, "3840×2160"},
                      ShapeCase{"reducedOddRoundsToEven", kLandscape, 1366, 768, OrvaneResolution::reduced, "910×512"},
                      ShapeCase{"portraitTakeUsesItsLongSide", kLandscape, 1080, 1920, OrvaneResolution::hd720,
                                "720×1280"},
                      ShapeCase{"verticalReduced", kVertical, 1920, 1080, OrvaneResolution::reduced, "720×1280"},
                      ShapeCase{"verticalNative", kVertical, 2560, 1440, OrvaneResolution::native, "1080×1920"},
                      ShapeCase{"verticalQhd", kVertical, 1366, 768, OrvaneResolution::qhd1440, "1440×2560"},
                      ShapeCase{"tinyTakeNeverBelowTwo", kLandscape, 2, 1, OrvaneResolution::reduced, "2×2"},
                      ShapeCase{"noWidth", kLandscape, 0, 1080, OrvaneResolution::native, ""},
                      ShapeCase{"noHeightInVertical", kVertical, 1920, 0, OrvaneResolution::native, ""}),
    CaseName());

// ---- The screen.

EncodableMap estimateMap() {
  // The figures agree with each other: 6.56 Mbit/s over 84.2 s is about 69 million bytes.
  return EncodableMap{{"width", 1920},           {"height", 1080},          {"durationSeconds", 84.2},
                      {"videoBitrate", 6'400'000}, {"audioBitrate", 160'000}, {"bytes", int64_t{69'050'000}}};
}

class Screen : public ExportHost {
 protected:
  // Scripted in the constructor, before a test can call make(), because a shown screen asks for an
  // estimate without being told to. A test that needs another answer can script it over this one.
  Screen() { plugin.answer("estimateExport", estimateMap()); }

  // The one kept segment runs from 1.2 s to 85.4 s, which is the 84.2 s given as the last member.
  // Keep the two in step: the loop hints are judged against this length.
  static ExportScreen::Take take(int width = 1920, int height = 1080, bool hasAudio = true) {
    return {QStringLiteral("/v/prise.mp4"),
            QStringLiteral("/v/prise.orvane.json"),
            {{microseconds(1'200'000), microseconds(85'400'000)}},
            width,
            height,
            hasAudio,
            microseconds(84'200'000)};
  }

  // Settings must be filled before this call for the first display to reflect them. The screen
  // writes to the fixture's own settings object, which is how the tests read back a choice, so the
  // screen must not outlive the fixture.
  std::unique_ptr<ExportScreen> make(ExportScreen::Take given = take(), QSize size = {1100, 800}) {
    auto screen = std::make_unique<ExportScreen>(capture, settings, std::move(given), []() -> QCoro::Task<> { co_return; });
    screen->resize(size);
    screen->show();
    settle();
    return screen;
  }


  // Taps the item of a Segmented or ChipChoice that carries this value.
  template <typename Choice>
  static void choose(const QWidget& screen, const char* name, const QString& value) {
    // Looked up by name at each call rather than kept, since a change of format makes the
    // resolution chips again.
    auto* choice = part<Choice>(screen, name);
    const auto& items = [&]() -> const QList<ChoiceButton*>& {
      // The branch is picked at compile time, so each kind of control needs just its own accessor.
      // The explicit reference return type makes both branches hand back the control's list rather
      // than a copy.
      if constexpr (std::is_same_v<Choice, Segmented>) {
        return choice->segments();
      } else {
        return choice->chips();
      }
    }();
    for (ChoiceButton* item : items) {
      if (item->value() == value) {
        // The loop ends with the click, so it never walks on through a list that the click's
        // handlers may have changed.
        item->click();
        return;
      }
    }
    // Without this a mistyped value would click nothing, and a test expecting no change would pass
    // for the wrong reason.
    ADD_FAILURE() << "no item " << value.toStdString() << " in " << name;
  }

  static void toggle(const QWidget& screen, const char* name) { part<SwitchRow>(screen, name)->toggle()->click(); }
};

TEST_F(Screen, ChipsShowTheSizesOfTheFormatInEffect) {
  auto screen = make();
  // Two sizes come twice because the take is 1920×1080: its two thirds match the 720 chip and its
  // native size matches the 1080 chip.
  EXPECT_EQ(screen->resolutionDetails(), (QStringList{QStringLiteral("1280×720"), QStringLiteral("1920×1080"),
                                                      QStringLiteral("1280×720"), QStringLiteral("1920×1080"),
                                                      QStringLiteral("2560×1440"), QStringLiteral("3840×2160"),
                                                      QStringLiteral("5120×2880")}));
  choose<Segmented>(*screen, "format", QStringLiteral("vertical"));
  EXPECT_EQ(settings.format, OrvaneOutputFormat::vertical);
  // The take stays landscape, but the sizes are now upright because they follow the output format.
  EXPECT_EQ(screen->resolutionDetails().mid(0, 5),
            (QStringList{QStringLiteral("720×1280"), QStringLiteral("1080×1920"), QStringLiteral("720×1280"),
                         QStringLiteral("1080×1920"), QStringLiteral("1440×2560")}));
  // The chips made again still choose.
  choose<ChipChoice>(*screen, "resolution", QStringLiteral("qhd1440"));
  EXPECT_EQ(settings.resolution, OrvaneResolution::qhd1440);
  // The setting and the chip's own state are checked apart: one could change without the other.
  EXPECT_EQ(part<ChipChoice>(*screen, "resolution")->selected(), QVariant(QStringLiteral("qhd1440")));
}

TEST_F(Screen, ATakeOfUnknownSizeShowsChipsWithoutSizes) {
  auto screen = make(take(0, 0));
  // All seven chips stay and can be chosen; just their size text is empty.
  EXPECT_EQ(screen->resolutionDetails(), QStringList(7, QString()));
  choose<ChipChoice>(*screen, "resolution", QStringLiteral("uhd4k"));
  // With no known size there is nothing to compare 3840 with, so the plain hint appears rather
  // than the enlargement warning.
  EXPECT_EQ(part<Hint>(*screen, "resolutionHint")->text(), QStringLiteral("Grand côté à 3840 px"));
}

struct HintCase {
  const char* name;
  int width;
  int height;
  const char* resolution;
  const char* text;
  // Whether the hint takes the warning colour.
  bool orange;
};

void PrintTo(const HintCase& c, std::ostream* out) { *out << c.name; }

// WithParamInterface adds the parameter to a class that already derives from a fixture.
// TestWithParam would bring in a second ::testing::Test base and make the calls to it ambiguous.
class ResolutionHints : public Screen, public ::testing::WithParamInterface<HintCase> {};

TEST_P(ResolutionHints, WarnOnlyWhenTheTakeIsEnlarged) {
  const HintCase& c = GetParam();
  auto screen = make(take(c.width, c.height));
  choose<ChipChoice>(*screen, "resolution", QString::fromLatin1(c.resolution));
  auto* hint = part<Hint>(*screen, "resolutionHint");
  EXPECT_EQ(hint->text(), QString::fromUtf8(c.text));
  const QColor orange = QColor::fromRgba(0xFFFF9F0A);
  EXPECT_EQ(hint->colour() == orange, c.orange);
  // The same hint widget is read again after the switch, so its colour has to follow the palette
  // and not stay as it was when the text was set. The fixture's destructor puts the dark theme
  // back for the next test.
  if (c.orange) {
    // The light palette has its own orange.
    orvane_ui_test::poserTheme(true);
    EXPECT_EQ(hint->colour(), QColor::fromRgba(0xFFD97800));
  }
}

// The target is compared with the take's long side, whichever way the take is turned: 1080×1920 to
// 3840 warns and quotes 1920, not 1080. The warning needs a strictly larger target, so 1280 to
// 1280 stays plain. Native and reduced cannot enlarge, and keep their own texts.
INSTANTIATE_TEST_SUITE_P(
    Takes, ResolutionHints,
    ::testing::Values(
        HintCase{"hd1080From720", 1280, 720, "hd1080",
                 "Agrandissement : la prise ne fait que 1280 px de grand côté. Le fichier grossit sans gagner en "
                 "détail : ce réglage n'est utile que si la plateforme de destination l'exige.",
                 true},
        HintCase{"uhd4kFromPortrait1080", 1080, 1920, "uhd4k",
                 "Agrandissement : la prise ne fait que 1920 px de grand côté. Le fichier grossit sans gagner en "
                 "détail : ce réglage n'est utile que si la plateforme de destination l'exige.",
                 true},
        HintCase{"equalSidesDoNotWarn", 1280, 720, "hd720", "Grand côté à 1280 px", false},
        HintCase{"nativeNeverWarns", 1280, 720, "native", "Exactement ce qui a été capturé", false},
        HintCase{"reducedNeverWarns", 1280, 720, "reduced", "Deux tiers de la taille d'origine, fichier plus léger",
                 false},
        HintCase{"smallerTarget", 3840, 2160, "hd1080", "Grand côté à 1920 px", false}),
    CaseName());

TEST_F(Screen, TheZoomRowShowsOnlyInVerticalAndKeepsItsValue) {
  auto screen = make();
  EXPECT_FALSE(shown(*screen, "zoom"));
  choose<Segmented>(*screen, "format", QStringLiteral("vertical"));
  ASSERT_TRUE(shown(*screen, "zoom"));
  auto* zoom = part<LabelledSlider>(*screen, "zoom");
  EXPECT_EQ(zoom->valueLabel()->text(), QStringLiteral("×1.5"));
  // Sends the slider's signal directly, which tests the wiring to the settings and the label
  // without depending on pixel positions.
  emit zoom->slider()->moved(2.2);
  EXPECT_DOUBLE_EQ(settings.zoom, 2.2);

  choose<Segmented>(*screen, "format", QStringLiteral("native"));
  EXPECT_FALSE(shown(*screen, "zoom"));
  choose<Segmented>(*screen, "format", QStringLiteral("vertical"));
  EXPECT_TRUE(shown(*screen, "zoom"));
  // The pointer was taken before the row was hidden, so this also requires the row to be hidden
  // and shown again, not destroyed and rebuilt.
  EXPECT_DOUBLE_EQ(zoom->slider()->value(), 2.2);
  EXPECT_EQ(zoom->valueLabel()->text(), QStringLiteral("×2.2"));
}

TEST_F(Screen, DraggingTheZoomAcrossTenStepsAsksForOneEstimate) {
  // Set before the screen is made, so that the zoom row is there from the start and no format
  // change adds a request of its own.
  settings.format = OrvaneOutputFormat::vertical;
  auto screen = make();
  // The opening request has to be counted first, or it could be mistaken for the one that the drag
  // causes.
  ASSERT_TRUE(waitFor([&] { return requests() == 1; }));
  auto* zoom = part<LabelledSlider>(*screen, "zoom");
  for (int step = 1; step <= 10; ++step) emit zoom->slider()->moved(1.5 + 0.1 * step);
  // The event loop has not run since the first move, so a second request here would mean that a
  // move asks at once.
  EXPECT_EQ(requests(), 1);
  auto* estimate = part<LiveEstimate>(*screen, "estimate");
  ASSERT_TRUE(waitFor([&] { return requests() == 2 && !estimate->refreshPending(); }));
  // The single request carries the last step, 1.5 + 0.1 × 10 = 2.5, and none of the values in
  // between.
  EXPECT_EQ(*plugin.last("estimateExport")->arguments().GetIf<EncodableMap>()->Find("zoom"), EncodableValue(2.5));
  settle();
  // A request left over from an earlier step would show up as a third one here.
  EXPECT_EQ(requests(), 2);
}

TEST_F(Screen, SoundOffHidesTheSoundAndTheMusicButKeepsTheMusic) {
  // The volume and the loop are moved off their defaults, so the texts below can come only from
  // these settings.
  settings.musicPath = QStringLiteral("/m/aube.wav");
  settings.musicName = QStringLiteral("Aube");
  settings.musicVolume = 0.4;
  settings.musicLoop = false;
  auto screen = make();
  ASSERT_TRUE(shown(*screen, "musicPanel"));
  EXPECT_TRUE(shown(*screen, "soundControls"));
  EXPECT_FALSE(shown(*screen, "noMusicHint"));
  EXPECT_EQ(part<ThemedText>(*screen, "musicName")->text(), QStringLiteral("Aube"));
  EXPECT_EQ(part<ThemedText>(*screen, "musicVolume")->text(), QStringLiteral("40 %"));
  EXPECT_EQ(part<Hint>(*screen, "musicLoopHint")->text(), QStringLiteral("Jouée une seule fois."));
  // A chosen piece gives the panel a border in the accent colour at 30 % opacity; without music it
  // has the ordinary line colour.
  EXPECT_EQ(part<Panel>(*screen, "musicPanel")->borderColour(), withOpacity(PanelColours::of(false).accent, 0.30));

  toggle(*screen, "includeAudio");
  EXPECT_FALSE(settings.includeAudio);
  EXPECT_FALSE(shown(*screen, "soundControls"));
  EXPECT_FALSE(shown(*screen, "musicPanel"));
  EXPECT_TRUE(shown(*screen, "audioOffHint"));
  // Turning the sound off hides the music without forgetting it, so turning it on again brings the
  // same piece back.
  EXPECT_EQ(settings.musicPath, QStringLiteral("/m/aube.wav"));
  EXPECT_EQ(settings.musicName, QStringLiteral("Aube"));

  toggle(*screen, "includeAudio");
  EXPECT_TRUE(shown(*screen, "musicPanel"));
  EXPECT_TRUE(shown(*screen, "soundControls"));
  EXPECT_FALSE(shown(*screen, "audioOffHint"));
  EXPECT_EQ(part<ThemedText>(*screen, "musicName")->text(), QStringLiteral("Aube"));
}

TEST_F(Screen, APaletteChangeRedrawsTheChosenMusicBorder) {
  settings.musicPath = QStringLiteral("/m/aube.wav");
  QWidget holder;
  // The holder owns the screen and deletes it when the test ends, so there is no delete here. The
  // screen is a child because the rebuild below starts from the holder.
  auto* screen = new ExportScreen(capture, settings, take(), []() -> QCoro::Task<> { co_return; }, &holder);
  orvane_ui_test::poserTheme(true);
  reconstruireTout(&holder);
  EXPECT_EQ(part<Panel>(*screen, "musicPanel")->borderColour(), withOpacity(PanelColours::of(true).accent, 0.30));
}

TEST_F(Screen, WithoutMusicThePanelInvites) {
  auto screen = make();
  EXPECT_TRUE(shown(*screen, "noMusicHint"));
  EXPECT_FALSE(shown(*screen, "musicChosen"));
  EXPECT_EQ(part<Panel>(*screen, "musicPanel")->borderColour(), PanelColours::of(false).lines);
}

TEST_F(Screen, ATakeWithoutSoundOffersOnlyTheMusic) {
  // The sound controls give way to a hint when the take has no sound, while music can still be
  // added to the silent picture.
  auto screen = make(take(1920, 1080, false));
  EXPECT_FALSE(shown(*screen, "soundControls"));
  EXPECT_TRUE(shown(*screen, "noSoundHint"));
  EXPECT_TRUE(shown(*screen, "musicPanel"));
  // The switch now stands for the whole sound of the export, so turning it off removes the music
  // and the hint about the silent take too.
  toggle(*screen, "includeAudio");
  EXPECT_FALSE(shown(*screen, "noSoundHint"));
  EXPECT_FALSE(shown(*screen, "musicPanel"));
}

// The take lasts 84.2 s once cut.
struct LoopHintCase {
  const char* name;
  bool loop;
  // All in microseconds. The part of the piece that plays runs from trimStart to trimEnd; duration
  // is the length of the whole piece.
  microseconds trimStart, trimEnd, duration;
  const char* hint;
};
void PrintTo(const LoopHintCase& c, std::ostream* out) { *out << c.name; }

class LoopHints : public Screen, public ::testing::WithParamInterface<LoopHintCase> {};

TEST_P(LoopHints, SayWhetherThePieceRepeats) {
  settings.musicPath = QStringLiteral("/m/aube.wav");
  settings.musicName = QStringLiteral("Aube");
  settings.musicLoop = GetParam().loop;
  settings.musicTrimStart = GetParam().trimStart;
  settings.musicTrimEnd = GetParam().trimEnd;
  settings.musicDuration = GetParam().duration;
  auto screen = make();
  EXPECT_EQ(part<Hint>(*screen, "musicLoopHint")->text(), QString::fromUtf8(GetParam().hint));
}

constexpr const char* kRepeats = "Répétée jusqu'à la fin de la vidéo.";
constexpr const char* kOnce = "Jouée une seule fois.";
// What counts is the trimmed part against the 84.2 s of the take. A part of 30 s repeats, one of
// exactly 84.2 s does not, and a piece of 200 s cut to 10–40 s repeats because 30 s are left.
// Without the loop setting even a short piece plays once.
INSTANTIATE_TEST_SUITE_P(
    Music, LoopHints,
    ::testing::Values(LoopHintCase{"shortPiece", true, microseconds(0), microseconds(30'000'000), microseconds(30'000'000), kRepeats},
                      LoopHintCase{"longPiece", true, microseconds(0), microseconds(200'000'000), microseconds(200'000'000), kOnce},
                      LoopHintCase{"exactLength", true, microseconds(0), microseconds(84'200'000), microseconds(84'200'000), kOnce},
                      LoopHintCase{"longPieceTrimmedShort", true, microseconds(10'000'000), microseconds(40'000'000), microseconds(200'000'000), kRepeats},
                      LoopHintCase{"shortPieceWithoutLoop", false, microseconds(0), microseconds(30'000'000), microseconds(30'000'000), kOnce}),
    [](const auto& info) { return std::string(info.param.name); });

struct StyleCase {
  const char* name;
  // The values tapped one after the other, since the result can depend on what was chosen before.
  std::vector<const char*> taps;
  OrvaneAudioStyle style;
  bool denoise;
  const char* hint;
};

void PrintTo(const StyleCase& c, std::ostream* out) { *out << c.name; }

class Treatments : public Screen, public ::testing::WithParamInterface<StyleCase> {};

TEST_P(Treatments, TreatedVoicesTurnTheNoiseReductionOn) {
  const StyleCase& c = GetParam();
  auto screen = make();
  for (const char* tap : c.taps) choose<Segmented>(*screen, "audioStyle", QString::fromLatin1(tap));
  EXPECT_EQ(settings.audioStyle, c.style);
  EXPECT_EQ(settings.denoise, c.denoise);
  EXPECT_EQ(part<SwitchRow>(*screen, "denoise")->toggle()->value(), c.denoise);
  EXPECT_EQ(part<Hint>(*screen, "styleHint")->text(), QString::fromUtf8(c.hint));
}

// Voice and cinematic turn the noise reduction on, but going back to none does not turn it off:
// after voice then none it is still on, while none alone leaves it off.
INSTANTIATE_TEST_SUITE_P(
    Taps, Treatments,
    ::testing::Values(StyleCase{"voice", {"voice"}, OrvaneAudioStyle::voice, true, "Coupe le grondement, égalise le niveau"},
                      StyleCase{"cinematic", {"cinematic"}, OrvaneAudioStyle::cinematic, true,
                                "Voix claire, plus chaude et plus dense"},
                      StyleCase{"rawAfterVoiceKeepsIt", {"voice", "none"}, OrvaneAudioStyle::none, true,
                                "Le son sort tel qu'il est entré"},
                      StyleCase{"rawAlone", {"none"}, OrvaneAudioStyle::none, false, "Le son sort tel qu'il est entré"}),
    CaseName());

TEST_F(Screen, SlidersWriteAndShowTheirValues) {
  auto screen = make();
  auto* volume = part<LabelledSlider>(*screen, "volume");
  // Positive gains carry a plus sign and zero carries no sign. Going through zero between the two
  // also shows that the label is written anew at each move.
  for (const auto& [gain, text] : {std::pair{3.0, "+3 dB"}, std::pair{0.0, "0 dB"}, std::pair{-5.0, "-5 dB"}}) {
    emit volume->slider()->moved(gain);
    EXPECT_DOUBLE_EQ(settings.audioGainDb, gain);
    EXPECT_EQ(volume->valueLabel()->text(), QString::fromUtf8(text));
  }
  choose<ChipChoice>(*screen, "quality", QStringLiteral("standard"));
  EXPECT_EQ(settings.quality, OrvaneQuality::standard);
  EXPECT_EQ(part<Hint>(*screen, "qualityHint")->text(),
            QStringLiteral("Le débit est tenu constant : la taille annoncée en bas est celle que le fichier aura."));
  toggle(*screen, "clickEffect");
  EXPECT_FALSE(settings.clickEffect);
}

struct CloseCase {
  const char* name;
  const char* button;
  // What the closed page hands back: true to export now, false to go back.
  bool answer;
};

void PrintTo(const CloseCase& c, std::ostream* out) { *out << c.name; }

class Closing : public Screen, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(Closing, AnswersWhetherToExportNow) {
  // The navigator starts with an empty root page, so a depth of 1 at the end means that the export
  // page alone was removed.
  Navigateur navigateur(std::make_unique<QWidget>());
  navigateur.resize(1100, 800);
  navigateur.show();
  auto page = std::make_unique<ExportScreen>(capture, settings, take(), []() -> QCoro::Task<> { co_return; });
  // Taken before the page is moved into the navigator, which owns it from then on. The pointer is
  // not used after the click, as closing may delete the page.
  ExportScreen* screen = page.get();
  auto closed = navigateur.push(std::move(page));
  settle();
  ASSERT_EQ(navigateur.pageCourante(), screen);
  part<QAbstractButton>(*screen, GetParam().button)->click();
  const std::optional<QVariant> answer = finish(std::move(closed));
  // Checked before it is read: a missing answer converted to false would look like the back
  // button's answer.
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->toBool(), GetParam().answer);
  EXPECT_EQ(navigateur.profondeur(), 1);
}

INSTANTIATE_TEST_SUITE_P(Buttons, Closing,
                         ::testing::Values(CloseCase{"back", "back", false}, CloseCase{"export", "export", true}),
                         CaseName());

struct LayoutCase {
  const char* name;
  QSize size;
  bool sideBySide;
  // True when the title and the export button stay outside the scrolled area, false when they
  // scroll with the panels.
  bool barsFixed;
  bool buttonBeside;
};

void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }

class Layouts : public Screen, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(Layouts, FollowTheSpaceAvailable) {
  const LayoutCase& c = GetParam();
  auto screen = make(take(), c.size);
  auto* format = part<QWidget>(*screen, "formatHint");
  auto* sound = part<QWidget>(*screen, "includeAudio");
  // The controls sit in different parents, so their positions can be compared only once both are
  // mapped to the screen's own coordinates.
  const QPoint video = format->mapTo(screen.get(), QPoint());
  const QPoint audio = sound->mapTo(screen.get(), QPoint());
  if (c.sideBySide) {
    // The distances are loose on purpose of layout: a column lies clearly to the right at nearly
    // the same height, or clearly below, and small changes of margin do not matter.
    EXPECT_GT(audio.x(), video.x() + 200);
    EXPECT_LT(std::abs(audio.y() - video.y()), 40);
  } else {
    EXPECT_GT(audio.y(), video.y() + 200);
  }
  auto* scroll = screen->findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  // Being inside the scroll area's content is what makes a bar scroll, so ancestry tells the two
  // arrangements apart without scrolling anything.
  EXPECT_EQ(scroll->widget()->isAncestorOf(part<QWidget>(*screen, "title")), !c.barsFixed);
  EXPECT_EQ(scroll->widget()->isAncestorOf(part<QWidget>(*screen, "export")), !c.barsFixed);

  const QRect estimate(part<QWidget>(*screen, "estimate")->mapTo(screen.get(), QPoint()),
                       part<QWidget>(*screen, "estimate")->size());
  auto* exporter = part<QWidget>(*screen, "export");
  const QRect button(exporter->mapTo(screen.get(), QPoint()), exporter->size());
  if (c.buttonBeside) {
    EXPECT_GE(button.left(), estimate.right());
  } else {
    EXPECT_GE(button.top(), estimate.bottom());
    // Below the estimate the button fills the row but for its margins: more than 420 of the 480
    // pixels in the narrow case.
    EXPECT_GT(button.width(), c.size.width() - 60);
  }
}

// The limits are tested on both sides: 720 pixels of width give two columns and 719 give one; 620
// of height keep the bars fixed and 619 let them scroll. At 719 the button still stands beside the
// estimate, so that choice has its own, smaller limit.
INSTANTIATE_TEST_SUITE_P(
    Sizes, Layouts,
    ::testing::Values(LayoutCase{"wide", {1100, 800}, true, true, true},
                      LayoutCase{"narrow", {480, 800}, false, true, false},
                      LayoutCase{"justTwoColumns", {720, 700}, true, true, true},
                      LayoutCase{"justOneColumn", {719, 700}, false, true, true},
                      LayoutCase{"low", {1100, 619}, true, false, true},
                      LayoutCase{"justHighEnough", {1100, 620}, true, true, true}),
    CaseName());

TEST_F(Screen, ALowScreenGoesBackToFixedBarsWhenItGrows) {
  auto screen = make(take(), {900, 500});
  // The same scroll area is used before and after the resize, so the bars have to move in and out
  // of it while it stays in place.
  auto* scroll = screen->findChild<QScrollArea*>();
  EXPECT_TRUE(scroll->widget()->isAncestorOf(part<QWidget>(*screen, "title")));
  screen->resize(900, 800);
  settle();
  EXPECT_FALSE(scroll->widget()->isAncestorOf(part<QWidget>(*screen, "title")));
  // A widget moved to another parent is hidden by Qt until shown again, so being out of the scroll
  // area is not enough.
  EXPECT_TRUE(shown(*screen, "title"));
  EXPECT_TRUE(shown(*screen, "export"));
}

// Pictures for a reviewer, wide and narrow, in both palettes.
TEST_F(Screen, Screenshots) {
  // The folder comes from the build as a string literal, which QStringLiteral requires.
  const QString folder = QStringLiteral(ORVANE_SCREENSHOTS_DIR);
  ASSERT_TRUE(QDir().mkpath(folder));
  for (const bool clair : {false, true}) {
    orvane_ui_test::poserTheme(clair);
    for (const auto& [name, size] : {std::pair{"large", QSize(1100, 800)}, std::pair{"etroit", QSize(480, 800)}}) {
      // This local hides the shown() helper until the end of the loop body. It starts from the
      // defaults each time, so a narrow picture's music does not reach the next wide one.
      ExportChoices shown;
      if (size.width() < 720) {
        shown.format = OrvaneOutputFormat::vertical;
        shown.resolution = OrvaneResolution::uhd4k;
        shown.musicPath = QStringLiteral("/m/aube.wav");
        shown.musicName = QStringLiteral("Aube sur la ville");
      }
      settings = shown;
      auto screen = make(take(), size);
      auto* estimate = part<LiveEstimate>(*screen, "estimate");
      // Waits for the answer so that the picture has the figures and not the waiting text.
      ASSERT_TRUE(waitFor([&] { return estimate->estimate().has_value(); }));
      settle();
      const QImage image = screen->grab().toImage();
      // Two pixels from the left edge at mid-height lies in the page's margin, so this catches a
      // picture taken with the wrong palette.
      EXPECT_EQ(image.pixelColor(2, image.height() / 2), PanelColours::of(clair).pageBackground);
      const QString path =
          QDir(folder).filePath(QStringLiteral("export_%1_%2.png").arg(QString::fromLatin1(name), clair ? QStringLiteral("clair") : QStringLiteral("sombre")));
      ASSERT_TRUE(image.save(path)) << path.toStdString();
    }
  }
}

}  // namespace

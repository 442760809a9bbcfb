/*
 * Drives the music screen through its widgets and checks what reaches the shared export settings,
 * the labels on screen and the calls sent to a scripted capture plugin. The fixture installs a
 * small piece library in a temporary folder, builds screens over it and supplies a fake file
 * picker. Tests press rows, chips and buttons or emit slider signals, let pending work settle,
 * then read the settings and widgets back. The settings object belongs to the fixture, so choices
 * outlive a screen and can be seen by the export screen too. The last test saves pictures of the
 * screen in both palettes.
 */
#include <app/recorder/music_screen.h>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include <app/apparence/controles/chip_choice.h>
#include <app/apparence/controles/choice_button.h>
#include <app/apparence/controles/hint.h>
#include <app/apparence/controles/labelled_slider.h>
#include <app/apparence/controles/panel.h>
#include <app/apparence/controles/panel_colours.h>
#include <app/apparence/controles/snapped_slider.h>
#include <app/apparence/controles/stat.h>
#include <app/apparence/controles/switch_row.h>
#include <app/apparence/controles/toggle_switch.h>
#include <app/recorder/export_screen.h>
#include <app/navigation/navigateur.h>
#include <app/recorder/range_slider.h>
#include <app/recorder/recorder_widgets.h>
#include "estimate_test_support.h"
#include <app/test_support/ui_test_support.h>
#include <orvane_capture/orvane_capture.h>

namespace {

using orvane_ui_test::part;
using orvane_ui_test::shown;

using namespace capture_testing;
using std::chrono::microseconds;

// The default video length lies between two of the pieces: "aube" (90 s) is longer than the video
// and "brume" (40 s) is shorter, so one length exercises both kinds of hint.
constexpr microseconds kMinute{60'000'000};

// The screen over a scripted plugin and a library of its own: three installed pieces of 90 s,
// 40 s and 1 s.
class Music : public estimate_testing::ExportHost {
 protected:
  // Lays the library out on disk the way an installed program has it, then points MusicLibrary at
  // it. This must happen before a screen is made, because the screen takes its pieces from the
  // environment in force.
  Music() {
    const QString assets = program() + QStringLiteral("/data/") + MusicLibrary::kAssetFolder;
    QDir().mkpath(assets + QStringLiteral("/assets/music"));
    // Each line holds id, title, mood, tempo and length in seconds. The first line therefore shows
    // as "Calme · 72 BPM · boucle de 90 s" under the title Aube. Other tests rely on these lengths
    // and on two pieces sharing a mood.
    write(assets + QStringLiteral("/assets/music/manifest.txt"),
          "aube|Aube|Calme|72|90\nbrume|Brume|Calme|66|40\nneon|Néon|Entraînant|124|1\n");
    // Four bytes are enough for the sound files: the plugin is scripted, so the tests need the
    // paths and not playable audio.
    for (const char* id : {"aube", "brume", "neon"}) {
      write(assets + QStringLiteral("/assets/music/%1.wav").arg(QLatin1String(id)), "RIFF");
    }
    MusicLibrary::useEnvironment(
        {program(), std::make_shared<FolderAssetBundle>(assets), folder.filePath(QStringLiteral("copies"))});
  }
  // The environment is shared by the whole process, so it goes back to the default here; otherwise
  // later tests would look in a temporary folder that is deleted with this fixture.
  ~Music() override { MusicLibrary::useEnvironment(MusicLibrary::defaultEnvironment()); }

  QString program() const { return folder.filePath(QStringLiteral("program")); }
  // The path a chosen or auditioned piece is expected to carry. It must follow the layout written
  // by the constructor, since tests compare it with the settings and with the plugin's argument.
  QString installed(const char* id) const {
    return program() + QStringLiteral("/data/") + MusicLibrary::kAssetFolder +
           QStringLiteral("/assets/music/%1.wav").arg(QLatin1String(id));
  }
  // Returns nothing because ASSERT_TRUE needs a void function. A failed open leaves this helper
  // only, not its caller. The file is flushed and closed when it goes out of scope.
  static void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }

  // Builds and shows a screen, then settles so that the library is loaded and the rows exist
  // before the test touches them. The screen works on the fixture's settings, so a test that needs
  // a special starting value sets it before calling this.
  std::unique_ptr<MusicScreen> make(bool hasAudio = true, microseconds video = kMinute, QSize size = {1100, 800}) {
    // Stands in for the file dialog: it counts the request and fills in a whole piece of 200 s at
    // once. ownFile is read when the picker runs, not when the screen is made.
    auto screen = std::make_unique<MusicScreen>(capture, settings, hasAudio, video, [this]() -> QCoro::Task<> {
      ++picks;
      settings.musicPath = ownFile;
      settings.musicName = QFileInfo(ownFile).fileName();
      settings.musicDuration = microseconds(200'000'000);
      settings.musicTrimStart = microseconds(0);
      settings.musicTrimEnd = microseconds(200'000'000);
      co_return;
    });
    screen->resize(size);
    screen->show();
    settle();
    return screen;
  }

  static QString hint(const QWidget& screen, const char* name) { return part<Hint>(screen, name)->text(); }

  // Finds the row afresh on each call, because the list changes with the mood filter. Ids must be
  // among the rows now listed; an unknown one records a failure and gives null.
  static PieceRow* row(const MusicScreen& screen, const char* id) {
    for (PieceRow* row : screen.rows()) {
      if (row->piece().id == QLatin1String(id)) return row;
    }
    ADD_FAILURE() << "no row " << id;
    return nullptr;
  }
  // A press on the row away from its audition button.
  static void choose(const MusicScreen& screen, const char* id) {
    PieceRow* target = row(screen, id);
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(target->width() - 4, target->height() / 2));
    settle();
  }
  static void listen(const MusicScreen& screen, const char* id) {
    row(screen, id)->auditionButton()->click();
    settle();
  }
  // Keeps only the two audition calls, in the order they were sent, so that other plugin traffic
  // does not disturb the comparisons.
  std::vector<std::string> auditionCalls() const {
    std::vector<std::string> names;
    for (const std::string& name : plugin.methods()) {
      if (name == "previewMusic" || name == "stopMusicPreview") names.push_back(name);
    }
    return names;
  }
  // Gives an empty string when no audition was requested or when its path argument is not a
  // string, so a comparison with an installed path then fails plainly.
  QString lastAuditionPath() const {
    const MethodCall* call = plugin.last("previewMusic");
    if (call == nullptr) return {};
    const auto* path = call->arguments().GetIf<EncodableMap>()->Find("path")->GetIf<std::string>();
    return path ? QString::fromStdString(*path) : QString();
  }

  QTemporaryDir folder;
  QString ownFile = QStringLiteral("/home/u/Musique/Mon morceau.mp3");
  int picks = 0;
};

TEST_F(Music, OpensWithoutMusicAsAnInvitation) {
  auto screen = make();
  EXPECT_TRUE(shown(*screen, "noMusicHint"));
  EXPECT_TRUE(hint(*screen, "noMusicHint").startsWith(QStringLiteral("Aucun pour l'instant.")));
  EXPECT_FALSE(shown(*screen, "chosenRow"));
  EXPECT_EQ(part<Stat>(*screen, "pieceLength")->valueLabel()->text(), QStringLiteral("-"));
  EXPECT_EQ(part<Stat>(*screen, "videoLength")->valueLabel()->text(), QStringLiteral("01:00"));
  // With no piece chosen, the hint uses the wording for a short piece that loops, as looping is on
  // by default.
  EXPECT_EQ(hint(*screen, "loopHint"),
            QStringLiteral("Le morceau est plus court que la vidéo : il repart au début jusqu'à la fin. Les pièces "
                           "intégrées bouclent sans couture audible."));
  EXPECT_FALSE(shown(*screen, "passage"));
  EXPECT_EQ(part<LabelledSlider>(*screen, "fadeIn")->valueLabel()->text(), QStringLiteral("0,8 s"));
  EXPECT_EQ(part<LabelledSlider>(*screen, "fadeOut")->valueLabel()->text(), QStringLiteral("1,5 s"));
}

TEST_F(Music, ListsThePiecesByMood) {
  auto screen = make();
  ASSERT_TRUE(screen->library().has_value());
  ASSERT_EQ(screen->rows().size(), 3);
  EXPECT_EQ(row(*screen, "aube")->detail(), QStringLiteral("Calme · 72 BPM · boucle de 90 s"));
  auto* moods = part<ChipChoice>(*screen, "moods");
  // Three chips for three pieces is a coincidence: one chip for everything, one for Calme, which
  // two pieces share, and one for Entraînant.
  ASSERT_EQ(moods->chips().size(), 3);
  for (ChoiceButton* chip : moods->chips()) {
    if (chip->value() == QStringLiteral("Entraînant")) chip->click();
  }
  settle();
  EXPECT_EQ(screen->moodFilter(), QStringLiteral("Entraînant"));
  ASSERT_EQ(screen->rows().size(), 1);
  EXPECT_EQ(screen->rows().front()->piece().id, QStringLiteral("neon"));
  // The first chip is the one for all moods, so pressing it lifts the filter.
  moods->chips().front()->click();
  settle();
  EXPECT_EQ(screen->rows().size(), 3);
}

TEST_F(Music, AnEmptyLibraryShowsOnlyTheAllChip) {
  // The manifest goes after the fixture has installed the library but before the screen is made,
  // which is when its absence has to be noticed.
  QFile::remove(program() + QStringLiteral("/data/") + MusicLibrary::kAssetFolder +
                QStringLiteral("/assets/music/manifest.txt"));
  auto screen = make();
  auto* moods = part<ChipChoice>(*screen, "moods");
  ASSERT_EQ(moods->chips().size(), 1);
  EXPECT_TRUE(screen->rows().isEmpty());
  EXPECT_TRUE(shown(*screen, "browse"));
}

TEST_F(Music, ChoosingALongPieceForAShortVideoOffersItsPassage) {
  // Looping starts off so that the later check proves that choosing a piece turns it on.
  settings.musicLoop = false;
  auto screen = make();
  choose(*screen, "aube");
  EXPECT_EQ(settings.musicPath, installed("aube"));
  EXPECT_EQ(settings.musicName, QStringLiteral("Aube"));
  EXPECT_EQ(settings.musicDuration, microseconds(90'000'000));
  EXPECT_EQ(settings.musicTrimEnd, microseconds(90'000'000));
  EXPECT_TRUE(settings.musicLoop);
  EXPECT_TRUE(row(*screen, "aube")->chosen());
  EXPECT_TRUE(part<QWidget>(*row(*screen, "aube"), "check")->isVisibleTo(row(*screen, "aube")));
  EXPECT_EQ(hint(*screen, "loopHint"), QStringLiteral("Le morceau est plus long que la vidéo : il sera coupé à la "
                                                      "fin. Le fondu ci-dessous évite que cela s'entende."));
  ASSERT_TRUE(shown(*screen, "passage"));
  EXPECT_EQ(hint(*screen, "trimText"), QStringLiteral("De 00:00 à 01:30 sur 01:30"));
  EXPECT_EQ(part<Panel>(*screen, "chosenPanel")->borderColour(), withOpacity(PanelColours::of(false).accent, 0.30));

  // A passage shorter than the video: the passage section goes, the "shorter" hint comes.
  emit part<RangeSlider>(*screen, "trimSlider")->moved(10.0000004, 50.25);
  // Seconds become whole microseconds: 10.0000004 s is 10,000,000.4 µs and is stored as
  // 10,000,000. The passage then lasts 50.25 - 10 = 40.25 s, below the 60 s video, which hides the
  // passage section and shows as 00:40.
  EXPECT_EQ(settings.musicTrimStart, microseconds(10'000'000));
  EXPECT_EQ(settings.musicTrimEnd, microseconds(50'250'000));
  EXPECT_FALSE(shown(*screen, "passage"));
  EXPECT_TRUE(hint(*screen, "loopHint").startsWith(QStringLiteral("Le morceau est plus court que la vidéo")));
  EXPECT_EQ(part<Stat>(*screen, "pieceLength")->valueLabel()->text(), QStringLiteral("00:40"));

  // Choosing it again gives the whole piece back.
  choose(*screen, "aube");
  // Choosing the piece already chosen is not ignored: it resets the passage, which is again 90 s
  // and longer than the video.
  EXPECT_EQ(settings.musicTrimStart, microseconds(0));
  EXPECT_TRUE(shown(*screen, "passage"));
}

TEST_F(Music, ChoosingAThenBKeepsB) {
  auto screen = make();
  choose(*screen, "aube");
  choose(*screen, "brume");
  EXPECT_EQ(settings.musicName, QStringLiteral("Brume"));
  EXPECT_EQ(settings.musicPath, installed("brume"));
  EXPECT_FALSE(row(*screen, "aube")->chosen());
  EXPECT_TRUE(row(*screen, "brume")->chosen());
  EXPECT_EQ(part<ThemedText>(*screen, "chosenName")->text(), QStringLiteral("Brume"));
}

TEST_F(Music, APieceOfOneSecondHasNoRangeSlider) {
  // A video of half a second makes even the one-second piece the longer one, so the passage
  // section appears and the missing slider can only be due to the piece's length.
  auto screen = make(true, microseconds(500'000));
  choose(*screen, "neon");
  EXPECT_TRUE(shown(*screen, "passage"));
  EXPECT_FALSE(shown(*screen, "trimRange"));
}

TEST_F(Music, AnOwnFileNamedLikeATitleMarksThatRow) {
  // Without an extension the file name is exactly the title "Brume", while its path differs from
  // the installed piece. The row is marked all the same, so the match goes by name and not by
  // path.
  ownFile = QStringLiteral("/home/u/Brume");
  auto screen = make();
  part<QAbstractButton>(*screen, "browse")->click();
  settle();
  EXPECT_EQ(picks, 1);
  EXPECT_TRUE(row(*screen, "brume")->chosen());
  EXPECT_FALSE(row(*screen, "aube")->chosen());
}

TEST_F(Music, ClearingKeepsThePassageAndAnOwnFileReplacesIt) {
  auto screen = make();
  choose(*screen, "aube");
  emit part<RangeSlider>(*screen, "trimSlider")->moved(5, 80);
  part<QAbstractButton>(*screen, "clear")->click();
  settle();
  EXPECT_EQ(settings.musicPath, std::nullopt);
  EXPECT_EQ(settings.musicName, QString());
  // Clearing empties the path and the name only; the trim from 5 s to 80 s stays in the settings
  // until another choice overwrites it.
  EXPECT_EQ(settings.musicTrimStart, microseconds(5'000'000));
  EXPECT_EQ(settings.musicTrimEnd, microseconds(80'000'000));
  EXPECT_TRUE(shown(*screen, "noMusicHint"));
  EXPECT_FALSE(row(*screen, "aube")->chosen());

  part<QAbstractButton>(*screen, "browse")->click();
  settle();
  EXPECT_EQ(settings.musicName, QStringLiteral("Mon morceau.mp3"));
  EXPECT_EQ(settings.musicTrimStart, microseconds(0));
  EXPECT_EQ(settings.musicTrimEnd, microseconds(200'000'000));
}

TEST_F(Music, AuditionsToggleAndFollowTheLastPiece) {
  auto screen = make();
  listen(*screen, "aube");
  EXPECT_EQ(lastAuditionPath(), installed("aube"));
  EXPECT_EQ(screen->auditioned(), QStringLiteral("aube"));
  EXPECT_EQ(row(*screen, "aube")->auditionButton()->toolTip(), QStringLiteral("Arrêter"));

  listen(*screen, "brume");
  EXPECT_EQ(lastAuditionPath(), installed("brume"));
  EXPECT_EQ(screen->auditioned(), QStringLiteral("brume"));
  EXPECT_FALSE(row(*screen, "aube")->auditioned());
  EXPECT_TRUE(row(*screen, "brume")->auditioned());

  listen(*screen, "brume");
  EXPECT_EQ(screen->auditioned(), std::nullopt);
  EXPECT_EQ(row(*screen, "brume")->auditionButton()->toolTip(), QStringLiteral("Écouter"));
  // Moving from one piece to another sends a second preview with no stop in between; only the
  // press on the piece being heard sends a stop.
  EXPECT_EQ(auditionCalls(), (std::vector<std::string>{"previewMusic", "previewMusic", "stopMusicPreview"}));
  // Listening chooses nothing.
  EXPECT_EQ(settings.musicPath, std::nullopt);
}

TEST_F(Music, ARefusedAuditionLeavesThePieceUnmarked) {
  plugin.fail("previewMusic", "music_unreadable", "Illisible");
  auto screen = make();
  listen(*screen, "aube");
  EXPECT_EQ(screen->auditioned(), std::nullopt);
  EXPECT_FALSE(row(*screen, "aube")->auditioned());
}

TEST_F(Music, LeavingStopsTheAudition) {
  auto screen = make();
  listen(*screen, "aube");
  // Destroying the screen is what leaving means here, and the stop has to go out from that alone.
  screen.reset();
  settle();
  EXPECT_EQ(auditionCalls(), (std::vector<std::string>{"previewMusic", "stopMusicPreview"}));
}

TEST_F(Music, LeavingWhileTheAuditionStartsStopsItOnceStarted) {
  // The plugin keeps its reply back, so the screen is destroyed while the audition is still
  // starting. The reply given afterwards must still lead to a stop, or the music would play on
  // with no screen to end it.
  plugin.hold("previewMusic");
  auto screen = make();
  listen(*screen, "aube");
  ASSERT_NE(plugin.held, nullptr);
  screen.reset();
  settle();
  // Counted after leaving, so the test holds whether or not leaving sends a stop of its own; what
  // matters is exactly one more once the start has succeeded.
  const size_t beforeStart = auditionCalls().size();
  plugin.held->Success();
  plugin.held.reset();
  settle();
  const std::vector<std::string> calls = auditionCalls();
  ASSERT_EQ(calls.size(), beforeStart + 1);
  EXPECT_EQ(calls.back(), "stopMusicPreview");
}

TEST_F(Music, TheSlidersWriteTheSettings) {
  auto screen = make();
  // The signals are emitted by hand, so exact values reach the settings without depending on pixel
  // positions, and the checks can follow at once.
  emit part<LabelledSlider>(*screen, "fadeIn")->slider()->moved(0.75);
  EXPECT_EQ(settings.musicFadeIn, microseconds(750'000));
  emit part<LabelledSlider>(*screen, "fadeOut")->slider()->moved(3.25);
  EXPECT_EQ(settings.musicFadeOut, microseconds(3'250'000));
  // The label rounds to one decimal while the setting keeps 3.25 s. The volume below does
  // likewise: 0.675 is stored and 67.5 % shows as 68 %.
  EXPECT_EQ(part<LabelledSlider>(*screen, "fadeOut")->valueLabel()->text(), QStringLiteral("3,3 s"));
  emit part<LabelledSlider>(*screen, "musicVolume")->slider()->moved(0.675);
  EXPECT_DOUBLE_EQ(settings.musicVolume, 0.675);
  EXPECT_EQ(part<LabelledSlider>(*screen, "musicVolume")->valueLabel()->text(), QStringLiteral("68 %"));
  emit part<LabelledSlider>(*screen, "voice")->slider()->moved(4);
  EXPECT_DOUBLE_EQ(settings.audioGainDb, 4);
  EXPECT_EQ(part<LabelledSlider>(*screen, "voice")->valueLabel()->text(), QStringLiteral("+4 dB"));
  part<SwitchRow>(*screen, "loop")->toggle()->click();
  EXPECT_FALSE(settings.musicLoop);
  EXPECT_EQ(hint(*screen, "loopHint"), QStringLiteral("Le morceau est plus court que la vidéo : il jouera une fois, "
                                                      "puis la suite se fera sans musique."));
}

TEST_F(Music, WithoutSoundTheVoiceSliderChangesNothing) {
  auto screen = make(false);
  auto* voice = part<LabelledSlider>(*screen, "voice");
  // The slider stays enabled for a take without sound, but moving it must leave the gain at 0; the
  // hint explains why.
  EXPECT_TRUE(voice->slider()->isEnabled());
  emit voice->slider()->moved(6);
  EXPECT_DOUBLE_EQ(settings.audioGainDb, 0);
  EXPECT_TRUE(hint(*screen, "balanceHint").startsWith(QStringLiteral("Cette prise n'a pas de son")));
}

TEST_F(Music, WideShowsTheLibraryBesideTheMixNarrowTheMixFirst) {
  // The two widths fall on either side of the point where the layout changes, 859 being already
  // narrow.
  for (const auto& [size, side] : {std::pair{QSize(1100, 800), true}, std::pair{QSize(859, 800), false}}) {
    auto screen = make(true, kMinute, size);
    // Both corners are mapped to the screen's own coordinates, since positions relative to
    // different parents could not be compared.
    const QPoint library = part<QWidget>(*screen, "libraryPanel")->mapTo(screen.get(), QPoint());
    const QPoint mix = part<QWidget>(*screen, "chosenPanel")->mapTo(screen.get(), QPoint());
    if (side) {
      EXPECT_GT(mix.x(), library.x() + 300);
      EXPECT_EQ(mix.y(), library.y());
      // Three fifths and two fifths.
      const double ratio = static_cast<double>(part<QWidget>(*screen, "libraryPanel")->width()) /
                           part<QWidget>(*screen, "chosenPanel")->width();
      EXPECT_NEAR(ratio, 1.5, 0.05);
    } else {
      EXPECT_GT(library.y(), mix.y() + 200);
      EXPECT_EQ(mix.x(), library.x());
    }
  }
}

TEST_F(Music, TheExportScreenOpensItAndShowsTheChoiceOnReturn) {
  Navigateur navigateur(std::make_unique<QWidget>());
  navigateur.resize(1100, 800);
  navigateur.show();
  ExportScreen::Take take{QStringLiteral("/v/prise.mp4"), QStringLiteral("/v/prise.orvane.json"), {}, 1920, 1080,
                          true, kMinute};
  auto page = std::make_unique<ExportScreen>(capture, settings, take, []() -> QCoro::Task<> { co_return; });
  // The plain pointer is taken before ownership moves to the navigator; it stays usable while the
  // page is on the stack.
  ExportScreen* exportScreen = page.get();
  auto closed = navigateur.push(std::move(page));
  settle();
  auto* button = part<RecorderButton>(*exportScreen, "chooseMusic");
  EXPECT_EQ(button->label(), QStringLiteral("Choisir une musique"));
  button->click();
  settle();
  auto* music = qobject_cast<MusicScreen*>(navigateur.pageCourante());
  ASSERT_NE(music, nullptr);
  // Both screens hold the same settings object, not a copy, which is how the choice made here
  // appears on the export screen without being passed back.
  EXPECT_EQ(&music->settings(), &settings);
  choose(*music, "brume");
  part<QAbstractButton>(*music, "back")->click();
  settle();
  orvane_ui_test::viderSuppressions();
  EXPECT_EQ(navigateur.pageCourante(), exportScreen);
  EXPECT_EQ(part<ThemedText>(*exportScreen, "musicName")->text(), QStringLiteral("Brume"));
  EXPECT_EQ(button->label(), QStringLiteral("Changer la musique et l'équilibre"));
  // The page is popped first because the task returned by push waits for it to close; finishing
  // that task before the pop would wait for nothing.
  navigateur.pop(QVariant(false));
  finish(std::move(closed));
}

// Pictures for a reviewer, wide and narrow, in both palettes, with a piece chosen and one heard.
TEST_F(Music, Screenshots) {
  const QString folderPath = QStringLiteral(ORVANE_SCREENSHOTS_DIR);
  ASSERT_TRUE(QDir().mkpath(folderPath));
  for (const bool clair : {false, true}) {
    orvane_ui_test::poserTheme(clair);
    for (const auto& [name, size] : {std::pair{"large", QSize(1180, 900)}, std::pair{"etroit", QSize(520, 1400)}}) {
      // Fresh settings for each picture, as the fixture's object would otherwise carry the
      // previous choice into the next screen.
      settings = ExportChoices();
      auto screen = make(true, kMinute, size);
      choose(*screen, "aube");
      listen(*screen, "brume");
      QTest::qWait(260);
      const QImage image = screen->grab().toImage();
      // A pixel near the left edge at mid-height must have the page background, which shows that
      // the picture was drawn in the requested palette.
      EXPECT_EQ(image.pixelColor(2, image.height() / 2), PanelColours::of(clair).pageBackground);
      const QString path = QDir(folderPath).filePath(
          QStringLiteral("music_%1_%2.png")
              .arg(QString::fromLatin1(name), clair ? QStringLiteral("clair") : QStringLiteral("sombre")));
      ASSERT_TRUE(image.save(path)) << path.toStdString();
    }
  }
}

}  // namespace

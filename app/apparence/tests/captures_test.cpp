/*
 * The tests render widgets off their normal screens and save them as PNG files, with a few checks
 * that the pictures show what they should. Each test goes through the dark theme, then the light
 * one, and sets the theme before it builds any widget, since colours are read during construction
 * as well as at paint time. All of them save through ecrire(), and they put back the dark theme at
 * the end because it is shared by the whole process. The file dialog test also changes the
 * application's palette and the settings path, and restores both.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QPainter>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QVBoxLayout>

#include <app/apparence/controles/chip_choice.h>
#include <app/apparence/controles/hint.h>
#include <app/apparence/controles/labelled_slider.h>
#include <app/apparence/controles/panel.h>
#include <app/apparence/controles/panel_colours.h>
#include <app/apparence/controles/section_title.h>
#include <app/apparence/controles/segmented.h>
#include <app/apparence/controles/setting_row.h>
#include <app/apparence/controles/stat.h>
#include <app/apparence/controles/switch_row.h>
#include <engine/host/toolkit_translations.h>
#include <app/apparence/format_nombres.h>
#include <app/apparence/icones.h>
#include <app/apparence/mark_painter.h>
#include <app/apparence/orvane_mark.h>
#include <app/apparence/theme_orvane.h>
#include <app/test_support/ui_test_support.h>

// Pictures for a reviewer, written into the build folder: every control in both palettes, and the
// product mark at 44 and 512 pixels.
namespace {

const QString kDossier = QStringLiteral(ORVANE_SCREENSHOTS_DIR);

// Every control on a page, in the palette in effect.
class Planche : public QWidget {
 public:
  // Colours such as the page background, the export panel's accent and the error figure are read
  // here once, so a page must be built after its theme is set and is not reused for the other one.
  Planche() {
    // Makes Qt fill the widget with the Window colour set just below; the pixel check in the test
    // relies on that fill.
    setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, PanelColours::current().pageBackground);
    setPalette(palette);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(20, 20, 20, 20);
    page->setSpacing(14);

    auto* video = new Panel();
    video->addWidget(new SectionTitle(QStringLiteral("Vidéo"), Icones::code(u"videocam")));
    video->addWidget(new SettingRow(QStringLiteral("Images par seconde"),
                                    new Segmented(60, {{30, QStringLiteral("30")}, {60, QStringLiteral("60")}}, [](auto&) {})));
    video->addWidget(new SettingRow(QStringLiteral("Compte à rebours"),
                                    new Segmented(3, {{0, QStringLiteral("Aucun")}, {3, QStringLiteral("3 s")}, {5, QStringLiteral("5 s")}},
                                                  [](auto&) {})));
    video->addWidget(new SwitchRow(QStringLiteral("Afficher le curseur"), true, [](bool) {}));
    video->addWidget(new SwitchRow(QStringLiteral("Effet de clic (indisponible sans curseur)"), false, [](bool) {}));
    // No callback here, where the rows above pass an empty one, so both ways of building a row
    // appear on the page.
    video->addWidget(new SwitchRow(QStringLiteral("Réglage verrouillé"), true, nullptr));
    video->addWidget(new PanelDivider());
    // The label is longer than the row on purpose, to show how it shares the width with the
    // buttons.
    video->addWidget(new SettingRow(QStringLiteral("Un libellé beaucoup trop long pour tenir dans cette ligne étroite"),
                                    new Segmented(1, {{1, QStringLiteral("Oui")}, {0, QStringLiteral("Non")}}, [](auto&) {})));
    video->addWidget(new Hint(QStringLiteral("La capture suit l'écran choisi ; les fenêtres déplacées ailleurs n'y "
                                             "apparaissent pas.")));
    page->addWidget(video);

    auto* export_ = new Panel(PanelColours::current().accent);
    export_->addWidget(new SectionTitle(QStringLiteral("Qualité d'export"), Icones::code(u"tune")));
    // The first argument matches the key of the third chip. The last chip has an empty subtitle,
    // so chips with and without a second line stand side by side.
    export_->addWidget(new ChipChoice(QStringLiteral("standard"),
                                      {{QStringLiteral("compact"), QStringLiteral("Compact"), QStringLiteral("net et léger")},
                                       {QStringLiteral("light"), QStringLiteral("Léger"), QStringLiteral("moitié moins de données")},
                                       {QStringLiteral("standard"), QStringLiteral("Standard"), QStringLiteral("le réglage d'Orvane")},
                                       {QStringLiteral("maximum"), QStringLiteral("Maximum"), QStringLiteral("deux fois plus")},
                                       {QStringLiteral("brut"), QStringLiteral("Sans sous-titre"), QString()}},
                                      [](auto&) {}));
    export_->addWidget(new PanelDivider());
    export_->addWidget(new LabelledSlider(QStringLiteral("Volume"), 3, -12, 12, 24, QStringLiteral("+3 dB"), 42, [](double) {}));
    export_->addWidget(new LabelledSlider(QStringLiteral("Fondu d'entrée"), 0.75, 0, 5, 20,
                                          nombreVirgule(0.75, 1) + QStringLiteral(" s"), 40, [](double) {}));
    export_->addWidget(new LabelledSlider(QStringLiteral("Zoom"), 1.5, 1, 3, 20, QStringLiteral("×1.5"), 34, nullptr));
    auto* figures = new QWidget();
    auto* ligne = new QHBoxLayout(figures);
    ligne->setContentsMargins(0, 10, 0, 0);
    // nombreVirgule(18.4, 1) gives "18,4", with a comma whatever the locale of the machine that
    // runs the test.
    ligne->addWidget(new Stat(QStringLiteral("Taille estimée"), nombreVirgule(18.4, 1) + QStringLiteral(" Mo"), std::nullopt, true));
    ligne->addWidget(new Stat(QStringLiteral("Durée"), QStringLiteral("01:05")));
    ligne->addWidget(new Stat(QStringLiteral("Perdues"), QStringLiteral("3"), PaletteOrvane::courante().erreur));
    export_->addWidget(figures);
    page->addWidget(export_);
  }
};

// A fatal assertion needs a function that returns void, and it leaves only this function: the
// failure is recorded, but the calling test goes on with its next picture.
void ecrire(const QImage& image, const QString& nom) {
  ASSERT_TRUE(QDir().mkpath(kDossier));
  const QString chemin = QDir(kDossier).filePath(nom);
  ASSERT_TRUE(image.save(chemin)) << chemin.toStdString();
  // Reads the file back, since a save that reports success does not prove that the picture can be
  // decoded.
  EXPECT_FALSE(QImage(chemin).isNull());
}

TEST(Captures, ControlsInBothPalettes) {
  for (const bool clair : {false, true}) {
    orvane_ui_test::poserTheme(clair);
    Planche planche;
    // The chips wrap: the page takes the height its width needs.
    ASSERT_TRUE(planche.hasHeightForWidth());
    // The width is fixed at 440 and the layout gives the height, so the picture neither cuts the
    // page nor leaves a blank strip below it.
    planche.resize(440, planche.heightForWidth(440));
    planche.show();
    // Lets the events queued by show() run, layout included, before the page is grabbed.
    QCoreApplication::processEvents();
    const QImage image = planche.grab().toImage();
    // The point (5, 5) lies inside the 20-pixel margin, where no control is drawn, so it must have
    // the plain page colour of the theme being tested.
    EXPECT_EQ(image.pixelColor(5, 5), PanelColours::of(clair).pageBackground);
    ecrire(image, clair ? QStringLiteral("controles_clair.png") : QStringLiteral("controles_sombre.png"));
  }
  orvane_ui_test::poserTheme(false);
}

TEST(Captures, TheMarkAt44And512Pixels) {
  for (const bool clair : {false, true}) {
    orvane_ui_test::poserTheme(clair);
    for (const int cote : {44, 512}) {
      OrvaneMark marque(cote);
      QImage image(cote, cote, QImage::Format_ARGB32_Premultiplied);
      // The mark's widget paints no background of its own, so the page colour is laid down first
      // and shows around the mark.
      image.fill(PanelColours::of(clair).pageBackground);
      QPainter painter(&image);
      // The flags leave out DrawWindowBackground, which would otherwise paint the widget's
      // background over the fill above.
      marque.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
      painter.end();
      // Size and theme are both in the name, as in marque_44_sombre.png, so the four pictures do
      // not overwrite one another.
      ecrire(image, QStringLiteral("marque_%1_%2.png").arg(cote).arg(clair ? QStringLiteral("clair") : QStringLiteral("sombre")));
    }
  }
  orvane_ui_test::poserTheme(false);
}

// The program's file dialog, in French and in the palette in effect, on a folder of a few files.
TEST(Captures, AFileDialogInBothPalettes) {
  // Done before any dialog is built, so that the dialog's texts are looked up with the
  // translations in place.
  ASSERT_TRUE(orvane::engine::InstallFrenchToolkitTexts(*QCoreApplication::instance()));
  QTemporaryDir dossier;
  ASSERT_TRUE(QDir(dossier.path()).mkdir(QStringLiteral("Prises")));
  // Two files and the folder above make the three rows awaited below. Only the sizes matter, as
  // the files are filled with the letter x.
  for (const auto& [nom, taille] : {std::pair{"prise-de-vue.mp4", 594'000}, std::pair{"notes.txt", 12}}) {
    QFile fichier(dossier.filePath(QString::fromLatin1(nom)));
    ASSERT_TRUE(fichier.open(QIODevice::WriteOnly));
    fichier.write(QByteArray(taille, 'x'));
  }
  const QPalette avant = QApplication::palette();
  for (const bool clair : {false, true}) {
    // As on a first opening: no widths saved by an earlier dialog.
    QTemporaryDir reglages;
    // The path applies only to QSettings objects created afterwards, so it is set before the
    // dialog is built. Each pass has its own folder, which keeps the first dialog's saved state
    // from the second.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, reglages.path());
    orvane_ui_test::poserTheme(clair);
    QApplication::setPalette(orvaneTheme());
    QFileDialog dialogue(nullptr, QStringLiteral("Ouvrir une vidéo"), dossier.path());
    dialogue.setViewMode(QFileDialog::Detail);
    dialogue.resize(760, 420);
    dialogue.show();
    // "treeView" is the object name of the detail list in Qt's own file dialog; the assertion
    // stops the test if the dialog has no such child.
    auto* vue = dialogue.findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(vue, nullptr);
    // Qt's file system model lists a folder in the background, so the rows arrive while events are
    // processed. Grabbing before all three are there would show a partial list.
    ASSERT_TRUE(QTest::qWaitFor([&] { return vue->model() != nullptr && vue->model()->rowCount(vue->rootIndex()) == 3; }));
    // The columns widen once the folder is listed.
    const int type = QFontMetrics(vue->font()).horizontalAdvance(QStringLiteral("document texte brut"));
    // Column 2 holds the file type. It must become wider than this sample text, measured in the
    // list's own font, so that a type of that length is not cut.
    EXPECT_TRUE(QTest::qWaitFor([&] { return vue->columnWidth(2) > type; }));
    ecrire(dialogue.grab().toImage(), clair ? QStringLiteral("dialogue_fichiers_clair.png")
                                            : QStringLiteral("dialogue_fichiers_sombre.png"));
  }
  // The palette belongs to the application, so the one saved before the loop is put back for the
  // tests that follow.
  QApplication::setPalette(avant);
  orvane_ui_test::poserTheme(false);
  // The temporary settings folders are deleted at the end of each pass, so later QSettings objects
  // are sent back to the user's usual configuration folder.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                     QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}

}  // namespace

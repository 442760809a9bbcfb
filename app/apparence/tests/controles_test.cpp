/*
 * Checks the panel's controls, tooltips, menus and scroll area by building them, sending them
 * synthetic Qt events and reading back their callbacks, geometry and painted pixels. The value
 * controls follow one contract throughout: input asks for a value through the callback, and what
 * is displayed changes when the caller hands a value back. Small fixtures hold a window and its
 * widgets, and expose them to the test once the window is shown. The theme, the double-click guard
 * and the text-field menus act on the whole application, so the tests need a live QApplication,
 * and those that change the theme set the dark one again at their end.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QToolTip>
#include <QLabel>
#include <QLineEdit>
#include <QDir>
#include <QPainter>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QContextMenuEvent>
#include <QPlainTextEdit>
#include <engine/host/toolkit_translations.h>
#include <app/apparence/theme_orvane.h>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyleHints>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

#include <app/apparence/controles/chip_choice.h>
#include <app/apparence/controles/choice_button.h>
#include <app/apparence/controles/double_click_guard.h>
#include <app/apparence/controles/hint.h>
#include <app/apparence/controles/labelled_slider.h>
#include <app/apparence/controles/menu_orvane.h>
#include <app/apparence/controles/menus_champs_texte.h>
#include <app/apparence/controles/clear_scroll_area.h>
#include <app/apparence/controles/panel.h>
#include <app/apparence/controles/panel_colours.h>
#include <app/apparence/controles/section_title.h>
#include <app/apparence/controles/segmented.h>
#include <app/apparence/controles/setting_row.h>
#include <app/apparence/controles/snapped_slider.h>
#include <app/apparence/controles/stat.h>
#include <app/apparence/controles/switch_row.h>
#include <app/apparence/controles/themed_text.h>
#include <app/apparence/controles/toggle_switch.h>
#include <app/apparence/controles/tooltip_delay.h>
#include <app/apparence/icones.h>
#include <app/test_support/infobulle_test_support.h>
#include <orvane_capture/native/test_support/real_time_check.h>
#include <app/test_support/ui_test_support.h>

namespace {

// Shows a control alone in a window of the given width.
template <typename T>
struct Montre {
  QWidget fenetre;
  T* controle;
  // Takes a control made with new. Adding it to the layout makes the window its parent, so the
  // control is deleted with this struct and must not be deleted by the test.
  explicit Montre(T* c, int largeur = 360) : controle(c) {
    auto* colonne = new QVBoxLayout(&fenetre);
    colonne->addWidget(controle);
    // The stretch takes the spare height, so the control keeps its own height and the tests can
    // compare it with exact pixel values.
    colonne->addStretch();
    fenetre.resize(largeur, 240);
    fenetre.show();
    // Lets the pending show and layout events run, because widths and positions read before that
    // would not be the final ones.
    QCoreApplication::processEvents();
  }
};

// The result is in the widget's own coordinates, which is what QTest's mouse functions expect when
// given a widget.
QPoint centre(const QWidget* w) { return w->rect().center(); }

TEST(SwitchRow, CallsBackWithTheOtherValueAndShowsOnlyWhatItIsGiven) {
  std::vector<bool> recus;
  // The list is declared before the control, so it outlives the lambda that holds a reference to
  // it.
  Montre montre(new SwitchRow(QStringLiteral("Son système"), false, [&](bool v) { recus.push_back(v); }));
  ToggleSwitch* bouton = montre.controle->toggle();
  EXPECT_EQ(bouton->height(), 26);
  QTest::mouseClick(bouton, Qt::LeftButton, {}, centre(bouton));
  EXPECT_EQ(recus, std::vector<bool>{true});
  // The click asked for true, yet the switch still shows false, since nobody has called setValue.
  // After setValue(true) the same click asks for false, which shows that the request is the
  // opposite of the displayed value and not a toggle kept inside the control.
  EXPECT_FALSE(bouton->value());
  montre.controle->setValue(true);
  QTest::mouseClick(bouton, Qt::LeftButton, {}, centre(bouton));
  EXPECT_EQ(recus, (std::vector<bool>{true, false}));
}

TEST(SwitchRow, WithoutCallbackIsDisabledAndIgnoresInput) {
  Montre montre(new SwitchRow(QStringLiteral("Micro"), true, nullptr));
  ToggleSwitch* bouton = montre.controle->toggle();
  // With no callback to record anything, the spy watches the switch's own signal, so a request
  // sent out with nobody to receive it would still be noticed.
  QSignalSpy demandes(bouton, &ToggleSwitch::toggledTo);
  EXPECT_FALSE(bouton->isEnabled());
  QTest::mouseClick(bouton, Qt::LeftButton, {}, centre(bouton));
  QTest::keyClick(bouton, Qt::Key_Space);
  EXPECT_EQ(demandes.count(), 0);
  EXPECT_TRUE(bouton->value());
}

TEST(LabelledSlider, WithoutCallbackIsDisabledAndIgnoresInput) {
  Montre montre(new LabelledSlider(QStringLiteral("Zoom"), 1.5, 1, 3, 20, QStringLiteral("×1.5"), 34, nullptr));
  SnappedSlider* curseur = montre.controle->slider();
  QSignalSpy demandes(curseur, &SnappedSlider::moved);
  EXPECT_FALSE(curseur->isEnabled());
  // Two pixels before the right end is far from the handle, which sits at 1.5 on a range of 1 to
  // 3, so an enabled slider would have asked for another value here.
  QTest::mousePress(curseur, Qt::LeftButton, {}, QPoint(curseur->width() - 2, curseur->height() / 2));
  QTest::mouseRelease(curseur, Qt::LeftButton, {}, QPoint(curseur->width() - 2, curseur->height() / 2));
  QTest::keyClick(curseur, Qt::Key_Right);
  EXPECT_EQ(demandes.count(), 0);
}

// One slider setup and one press on it. The expected value differs from the starting one in each
// case below, because a press on the value already shown asks for nothing.
struct CasCurseur {
  // Becomes the suffix of the generated test's name, so it must be unique in the list and hold
  // only letters, digits and underscores.
  const char* name;
  double depart;
  double minimum;
  double maximum;
  int divisions;
  double fraction;  // where along the track the pointer goes
  double attendu;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name on a failure
// instead of the struct's raw bytes.
void PrintTo(const CasCurseur& c, std::ostream* out) { *out << c.name; }

class Curseur : public testing::TestWithParam<CasCurseur> {};

TEST_P(Curseur, AskForValuesSnappedToTheDivisions) {
  const CasCurseur& cas = GetParam();
  std::vector<double> recus;
  Montre montre(new LabelledSlider(QStringLiteral("Fondu"), cas.depart, cas.minimum, cas.maximum, cas.divisions,
                                   QStringLiteral("0,0 s"), 40, [&](double v) { recus.push_back(v); }));
  SnappedSlider* curseur = montre.controle->slider();
  // The handle's centre runs from 8 pixels in to 8 pixels before the end.
  const int x = 8 + static_cast<int>(std::lround(cas.fraction * (curseur->width() - 16)));
  // A press alone moves the slider to the pointer. The release at the same spot must add no second
  // request, hence the exact count of one below.
  QTest::mousePress(curseur, Qt::LeftButton, {}, QPoint(x, curseur->height() / 2));
  QTest::mouseRelease(curseur, Qt::LeftButton, {}, QPoint(x, curseur->height() / 2));
  ASSERT_EQ(recus.size(), 1u);
  EXPECT_NEAR(recus.front(), cas.attendu, 1e-9);
}

// The step is the range divided by the divisions. For quarter_seconds that is 5 / 20 = 0.25, and
// 0.31 of the track is 1.55, which snaps to 1.5. For decibels the step is 1, and -12 + 0.74 × 24 =
// 5.76 snaps to 6. A fraction of -0.2 lies left of the track and is held at the minimum, 0. Zero
// divisions means no snapping, so 0.5 comes back as it is.
INSTANTIATE_TEST_SUITE_P(
    Valeurs, Curseur,
    testing::Values(CasCurseur{"quarter_seconds", 0, 0, 5, 20, 0.31, 1.5},
                    CasCurseur{"decibels", 0, -12, 12, 24, 0.74, 6}, CasCurseur{"zoom_tenths", 1, 1, 3, 20, 0.5, 2},
                    CasCurseur{"end", 0, 0, 8, 32, 1.0, 8}, CasCurseur{"before_the_start", 4, 0, 8, 32, -0.2, 0},
                    CasCurseur{"continuous", 0, 0, 1, 0, 0.5, 0.5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LabelledSlider, ADragAsksForEachNewSnappedValueOnce) {
  std::vector<double> recus;
  auto* reglage = new LabelledSlider(QStringLiteral("Musique"), 0, 0, 1, 4, QStringLiteral("0 %"), 40, nullptr);
  // The callback is set after construction because it needs the pointer to the slider itself. It
  // hands each value back through setValue, as a real caller does; without that the displayed
  // value would stay at 0 and the later key press would start from there.
  reglage->setOnChanged([&recus, reglage](double v) {
    recus.push_back(v);
    reglage->setValue(v, QString::number(v));
  });
  Montre montre(reglage);
  SnappedSlider* curseur = reglage->slider();
  const int y = curseur->height() / 2;
  // Pixel 8 is the centre of the handle at the minimum, so this press lands on the value already
  // shown and adds no 0 to the list.
  QTest::mousePress(curseur, Qt::LeftButton, {}, QPoint(8, y));
  // Steps of 3 pixels give many moves inside each quarter of the range. Just four requests are
  // expected, so repeated moves that snap to the same value must stay silent.
  for (int x = 8; x <= curseur->width() - 8; x += 3) QTest::mouseMove(curseur, QPoint(x, y));
  QTest::mouseRelease(curseur, Qt::LeftButton, {}, QPoint(curseur->width() - 8, y));
  EXPECT_EQ(recus, (std::vector<double>{0.25, 0.5, 0.75, 1.0}));
  EXPECT_EQ(reglage->valueLabel()->text(), QStringLiteral("1"));

  recus.clear();
  curseur->setFocus();
  // One arrow key moves by one division: from 1.0 down to 0.75.
  QTest::keyClick(curseur, Qt::Key_Left);
  EXPECT_EQ(recus, std::vector<double>{0.75});
}

const QList<SegmentedItem> kImages = {{30, QStringLiteral("30 i/s")}, {60, QStringLiteral("60 i/s")}};
// The three fields are the value handed to the callback, the label and the sub-label. An empty
// sub-label means the chip has none, which the height test below relies on.
const QList<ChipItem> kQualites = {{QStringLiteral("compact"), QStringLiteral("Compact"), QStringLiteral("net et léger")},
                                   {QStringLiteral("standard"), QStringLiteral("Standard"), QString()}};

TEST(Segmented, ATapCallsBackEvenOnTheSelectedSegmentAndChangesNothingByItself) {
  std::vector<QVariant> recus;
  Montre montre(new Segmented(60, kImages, [&](const QVariant& v) { recus.push_back(v); }));
  const auto& segments = montre.controle->segments();
  ASSERT_EQ(segments.size(), 2);
  EXPECT_FALSE(segments[0]->selected());
  EXPECT_TRUE(segments[1]->selected());
  // The first click is on the segment already selected and must still call back, so a caller can
  // react to a repeated choice. The second asks for 30 but leaves 60 selected until setSelected is
  // called.
  QTest::mouseClick(segments[1], Qt::LeftButton);
  QTest::mouseClick(segments[0], Qt::LeftButton);
  EXPECT_EQ(recus, (std::vector<QVariant>{60, 30}));
  EXPECT_TRUE(segments[1]->selected());
  montre.controle->setSelected(30);
  EXPECT_TRUE(segments[0]->selected());
  EXPECT_FALSE(segments[1]->selected());
  EXPECT_EQ(segments[0]->cursor().shape(), Qt::PointingHandCursor);
}

TEST(ChipChoice, ATapCallsBackEvenOnTheSelectedChip) {
  std::vector<QVariant> recus;
  Montre montre(new ChipChoice(QStringLiteral("compact"), kQualites, [&](const QVariant& v) { recus.push_back(v); }));
  const auto& chips = montre.controle->chips();
  QTest::mouseClick(chips[0], Qt::LeftButton);
  QTest::mouseClick(chips[1], Qt::LeftButton);
  EXPECT_EQ(recus, (std::vector<QVariant>{QStringLiteral("compact"), QStringLiteral("standard")}));
  EXPECT_TRUE(chips[0]->selected());
  EXPECT_FALSE(chips[1]->selected());
}

TEST(Choix, ASelectedValueMatchingNoItemSelectsNothing) {
  // 45 is neither 30 nor 60. An unknown value must leave every segment unselected rather than fall
  // back to the first one or the nearest.
  Segmented segments(45, kImages, nullptr);
  for (const ChoiceButton* segment : segments.segments()) EXPECT_FALSE(segment->selected());
  ChipChoice chips(QStringLiteral("maximum"), kQualites, nullptr);
  for (const ChoiceButton* chip : chips.chips()) EXPECT_FALSE(chip->selected());
}

TEST(ChipChoice, AChipWithoutSubLabelIsOnlyAsTallAsItsLabel) {
  ChipChoice chips(QStringLiteral("compact"), kQualites, nullptr);
  EXPECT_LT(chips.chips()[1]->sizeHint().height(), chips.chips()[0]->sizeHint().height());
}

TEST(ChipChoice, WrapsIntoRowsSixPixelsApart) {
  QList<ChipItem> beaucoup;
  for (int i = 0; i < 7; ++i) beaucoup.append({i, QStringLiteral("Résolution %1").arg(i), QStringLiteral("1920 × 1080")});
  // Seven chips do not fit on one line of a window 300 pixels wide, which forces at least one
  // wrap.
  Montre montre(new ChipChoice(0, beaucoup, nullptr), 300);
  const auto& chips = montre.controle->chips();
  EXPECT_EQ(chips[1]->y(), chips[0]->y());
  // QRect::right() is the last pixel inside the rectangle, so 1 is added to reach the first free
  // pixel and then 6 for the gap. A chip at x = 0 that is 100 wide has right() = 99, and the next
  // one starts at 106. The same holds for bottom() below.
  EXPECT_EQ(chips[1]->x(), chips[0]->geometry().right() + 1 + 6);
  // The first chip placed lower than chip 0 opens the second row, so the check does not depend on
  // how many chips the font lets into the first one.
  const auto deuxiemeLigne = std::find_if(chips.begin(), chips.end(), [&](auto* c) { return c->y() > chips[0]->y(); });
  ASSERT_NE(deuxiemeLigne, chips.end());
  EXPECT_EQ((*deuxiemeLigne)->x(), chips[0]->x());
  EXPECT_EQ((*deuxiemeLigne)->y(), chips[0]->geometry().bottom() + 1 + 6);
  for (const auto* chip : chips) EXPECT_LE(chip->geometry().right(), montre.controle->width());
}

TEST(SettingRow, ALongLabelIsCutAndNeverPushesItsControlOut) {
  auto* controle = new ToggleSwitch(false);
  Montre montre(new SettingRow(QStringLiteral("Inclure le curseur et les clics dans la vidéo enregistrée à l'écran"),
                               controle),
                220);
  SettingRow* ligne = montre.controle;
  EXPECT_EQ(ligne->height(), 34);
  EXPECT_EQ(controle->width(), 42);
  EXPECT_LE(controle->geometry().right(), ligne->width() - 1);
  // Counts the free pixels between the label's last pixel and the control's first one. At least 10
  // must remain even when the label is cut.
  EXPECT_GE(controle->x() - ligne->label()->geometry().right() - 1, 10);
  // U+2026 is the single ellipsis character, the visible sign that the label was shortened instead
  // of squeezing the switch.
  EXPECT_TRUE(ligne->label()->displayedText().endsWith(QChar(0x2026)));
}

TEST(Capitales, TitlesAndCaptionsAreUpperCasedAtDisplayAccentsIncluded) {
  // Accented letters matter here: an upper-casing limited to ASCII would leave the é of Entrée as
  // it is.
  SectionTitle titre(QStringLiteral("Entrée vidéo"), Icones::code(u"videocam"));
  EXPECT_EQ(titre.displayedTitle(), QStringLiteral("ENTRÉE VIDÉO"));
  Stat figure(QStringLiteral("Débit"), QStringLiteral("8,4 Mbit/s"));
  EXPECT_EQ(figure.caption()->text(), QStringLiteral("DÉBIT"));
  EXPECT_EQ(figure.valueLabel()->text(), QStringLiteral("8,4 Mbit/s"));
}

TEST(Hint, WrapsWithItsLineHeight) {
  Hint indice(QStringLiteral("Une ligne assez longue pour passer à la ligne plusieurs fois dans une colonne étroite."));
  const int une = indice.heightForWidth(2000);
  const int plusieurs = indice.heightForWidth(120);
  // At 2000 pixels the text fits on one line, so its height is one line: 10.5 × 1.35 = 14.175. The
  // tolerance of 1 is there because heightForWidth returns whole pixels.
  EXPECT_NEAR(une, 10.5 * 1.35, 1.0);
  EXPECT_GT(plusieurs, 2 * une);
  EXPECT_EQ(indice.colour(), PanelColours::current().hintText);
  Hint rouge(QStringLiteral("Erreur"), QColor(Qt::red));
  EXPECT_EQ(rouge.colour(), QColor(Qt::red));
}

TEST(ThemedText, FrenchPunctuationNeverStartsALine) {
  // The space before : ; ? ! % and » and the one after « become no-break spaces. Marks with no
  // space before them, as in 0:42, are left alone, and of two spaces in a row just the one
  // touching the mark is replaced.
  const struct {
    const char* texte;
    const char16_t* montre;
  } cas[] = {
      {"soignée : le cadre", u"soignée\u00a0: le cadre"},
      {"trompé ? Appuyez ; puis !", u"trompé\u00a0? Appuyez\u00a0; puis\u00a0!"},
      {"« Exporter » en", u"«\u00a0Exporter\u00a0» en"},
      {"Ctrl+Alt+S, 0:42 à 25 %", u"Ctrl+Alt+S, 0:42 à 25\u00a0%"},
      {"à 100 % elle se sent", u"à 100\u00a0% elle se sent"},
      {"deux  : espaces", u"deux \u00a0: espaces"},
      {"", u""},
  };
  for (const auto& c : cas) {
    EXPECT_EQ(frenchNoBreakSpaces(QString::fromUtf8(c.texte)), QString::fromUtf16(c.montre)) << c.texte;
  }
  // Laid out, never written: the text stays as given.
  Hint indice(QStringLiteral("soignée : le cadre"));
  EXPECT_EQ(indice.text(), QStringLiteral("soignée : le cadre"));
}

// Controls read the palette in effect at each paint.
// Two pages whose buttons sit at the same place: the first one's button shows the second page.
struct DeuxPages {
  QStackedWidget pile;
  QPushButton* suivant = new QPushButton(QStringLiteral("Créer le compte"));
  QPushButton* lien = new QPushButton(QStringLiteral("À propos"));
  int suivants = 0;
  int liens = 0;

  DeuxPages() {
    DoubleClickGuard::install(*QCoreApplication::instance());
    pile.addWidget(suivant);
    pile.addWidget(lien);
    QObject::connect(suivant, &QPushButton::clicked, [this] {
      ++suivants;
      // The page changes inside the click handler, so a second click at the same point finds the
      // other page's button under the pointer.
      pile.setCurrentWidget(lien);
    });
    QObject::connect(lien, &QPushButton::clicked, [this] { ++liens; });
    pile.resize(300, 120);
    pile.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&pile));
  }

  // A click through the window, as the pointer gives it, `apres` ms after the previous one.
  void cliquer(int apres) {
    // Time is simulated through the event timestamps, so intervals are exact and the test does not
    // wait. Starting from 1000000, cliquer(1) then cliquer(80) give 1000001 and 1000081.
    temps += static_cast<quint64>(apres);
    const QPointF point(150, 60);
    for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      // The last button argument is the set of buttons still held after the event: the left one on
      // a press, none on a release.
      QMouseEvent evenement(type, point, pile.mapToGlobal(point), Qt::LeftButton,
                            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, {});
      evenement.setTimestamp(temps);
      // Sent to the window and not to a button, so Qt itself picks the widget under the point.
      // That is how the second click can land on the new page.
      QCoreApplication::sendEvent(pile.windowHandle(), &evenement);
    }
    QCoreApplication::processEvents();
  }
  quint64 temps = 1'000'000;
};

TEST(DoubleClickGuard, ADoubleClickAcrossAPageChangeActsOnTheFirstPageOnly) {
  DeuxPages pages;
  pages.cliquer(1);
  // 80 ms after the first click, this one falls on the second page's button, and the guard must
  // swallow it: the counter for that button stays at 0.
  pages.cliquer(80);
  EXPECT_EQ(pages.suivants, 1);
  EXPECT_EQ(pages.liens, 0);
  EXPECT_EQ(pages.pile.currentWidget(), pages.lien);
  // A click meant for the new page, after the double-click time, acts.
  pages.cliquer(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
  EXPECT_EQ(pages.liens, 1);
  // Two quick clicks on one button both reach it.
  pages.cliquer(60);
  EXPECT_EQ(pages.liens, 2);
}

// A card that opens on its release, covered by a picture that takes no click of its own: the press
// reaches the card only as it is passed on from the picture.
class CarteCliquable : public QWidget {
 public:
  CarteCliquable() {
    auto* image = new QLabel(QStringLiteral("image"), this);
    image->setGeometry(0, 0, 300, 120);
  }
  int ouvertures = 0;

 protected:
  // Accepting the press stops it here, after the label has let it through. Otherwise it would go
  // on to the card's own parent, if it had one.
  void mousePressEvent(QMouseEvent* evenement) override { evenement->accept(); }
  void mouseReleaseEvent(QMouseEvent*) override { ++ouvertures; }
};

TEST(DoubleClickGuard, APressPassedOnToTheParentIsTheSamePress) {
  DoubleClickGuard::install(*QCoreApplication::instance());
  CarteCliquable carte;
  carte.resize(300, 120);
  carte.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&carte));
  // The click goes through the window so that Qt delivers it to the label first and then passes it
  // up. The guard therefore sees one physical press on two different widgets, and must not take
  // the second sight for a quick second click.
  QTest::mouseClick(carte.windowHandle(), Qt::LeftButton, {}, QPoint(150, 60));
  EXPECT_EQ(carte.ouvertures, 1);
}

TEST(Palettes, EveryControlShowsTheOtherPaletteAfterTheSwitch) {
  for (const bool clair : {false, true}) {
    orvane_ui_test::poserTheme(clair);
    // The expected colours are asked for by theme and not read from the current palette, so a
    // control that kept the previous theme's colours fails on the second pass.
    const PanelColours roles = PanelColours::of(clair);

    Panel carte;
    carte.resize(120, 60);
    // grab() paints the widget without showing it. The point is the middle of the 120 × 60 card,
    // away from its border.
    EXPECT_EQ(carte.grab().toImage().pixelColor(60, 30), roles.cardSurface);
    EXPECT_EQ(carte.borderColour(), roles.lines);
    Panel accentuee(QColor(0, 200, 0));
    // rgb() leaves the transparency out, so the border is checked in two parts: the same hue as
    // the accent given, then an opacity of 30 %.
    EXPECT_EQ(accentuee.borderColour().rgb(), QColor(0, 200, 0).rgb());
    EXPECT_NEAR(accentuee.borderColour().alphaF(), 0.30, 1e-3);

    PanelDivider trait;
    trait.resize(100, 15);
    EXPECT_EQ(trait.grab().toImage().pixelColor(50, 7), roles.lines);

    Segmented segments(30, kImages, nullptr);
    segments.adjustSize();
    const QImage image = segments.grab().toImage();
    // Three pixels in from the left edge is meant to hit the segment's background and not its
    // text.
    EXPECT_EQ(image.pixelColor(segments.segments()[0]->geometry().topLeft() + QPoint(3, 12)), roles.accent);
    EXPECT_EQ(image.pixelColor(segments.segments()[1]->geometry().topLeft() + QPoint(3, 12)), roles.pageBackground);

    SettingRow ligne(QStringLiteral("Écran"), nullptr);
    EXPECT_EQ(ligne.label()->colour(), roles.labelText);
    Stat figure(QStringLiteral("Images"), QStringLiteral("1 204"));
    EXPECT_EQ(figure.valueLabel()->colour(), roles.mainText);
    EXPECT_EQ(figure.caption()->colour(), roles.hintText);
  }
  // The theme outlives this test, so the dark one is set again for those that run after it.
  orvane_ui_test::poserTheme(false);
}

// A tooltip that shows after its control's own rest, before or after the toolkit's 700 ms.
class Infobulles : public testing::Test {
 protected:
  Infobulles() {
    auto* ligne = new QHBoxLayout(&fenetre);
    for (QWidget* controle : {courte, longue, ordinaire}) {
      controle->setFixedSize(60, 30);
      ligne->addWidget(controle);
    }
    courte->setToolTip(QStringLiteral("Courte"));
    longue->setToolTip(QStringLiteral("Longue"));
    ordinaire->setToolTip(QStringLiteral("Ordinaire"));
    setTooltipDelay(courte, 300);
    setTooltipDelay(longue, 1500);
    fenetre.resize(300, 60);
    fenetre.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&fenetre));
  }

  // Must stay declared before the three controls, since their initialisers use its address as
  // their parent.
  QWidget fenetre;
  QWidget* courte = new QWidget(&fenetre);
  QWidget* longue = new QWidget(&fenetre);
  QWidget* ordinaire = new QWidget(&fenetre);
};

TEST_F(Infobulles, EachControlWaitsItsOwnDelay) {
  EXPECT_EQ(tooltipDelay(courte), 300);
  // -1 marks a control that was given no delay of its own.
  EXPECT_EQ(tooltipDelay(ordinaire), -1);
  setTooltipDelay(longue, 1500);  // set again: still one wait
  // The wait is held by a child object of the control. Setting the delay again must reuse it,
  // because two of them would mean two waits running for one tooltip.
  EXPECT_EQ(longue->findChildren<QObject*>().size(), 1);

  // Longer than the toolkit's delay: the toolkit's own request shows nothing.
  const auto tardive = orvane_ui_test::reposerPointeur(longue, centre(longue));
  EXPECT_EQ(tardive.texte, QStringLiteral("Longue"));
  // The margin of a tenth allows for timers that fire a little early: 1500 gives 1350. That is
  // still far above the toolkit's 700 ms, so a tooltip shown by the toolkit's own request would
  // fail here.
  EXPECT_GE(tardive.apresMs, 1500 * 9 / 10);
  // Shorter: it shows well before the toolkit would.
  orvane::real_time_test::RunOnTime(0.1, [&] {
    const auto rapide = orvane_ui_test::reposerPointeur(courte, centre(courte));
    EXPECT_EQ(rapide.texte, QStringLiteral("Courte"));
    EXPECT_GE(rapide.apresMs, 300 * 9 / 10);
    // 600 lies under the toolkit's 700 ms, so passing means the control's own delay showed the
    // tooltip.
    EXPECT_LT(rapide.apresMs, 600);
  });
  // A disabled control still tells why.
  courte->setEnabled(false);
  EXPECT_EQ(orvane_ui_test::reposerPointeur(courte, centre(courte)).texte, QStringLiteral("Courte"));
}

TEST_F(Infobulles, TheToolkitsRequestIsDroppedAndAPressCancelsTheWait) {
  // This is the event Qt sends by itself once the pointer has rested. A control with its own delay
  // must ignore it, or the tooltip would come at the toolkit's time.
  QHelpEvent demande(QEvent::ToolTip, centre(courte), courte->mapToGlobal(centre(courte)));
  QCoreApplication::sendEvent(courte, &demande);
  QCoreApplication::processEvents();
  EXPECT_FALSE(QToolTip::isVisible());

  QTest::mouseMove(courte, centre(courte));
  QTest::mousePress(courte, Qt::LeftButton, {}, centre(courte));
  QTest::mouseRelease(courte, Qt::LeftButton, {}, centre(courte));
  // 700 ms is well past this control's 300 ms delay, so a wait that survived the press would have
  // shown its tooltip by now.
  QTest::qWait(700);
  EXPECT_FALSE(QToolTip::isVisible());
}

}  // namespace

namespace {

// A window of `taille` at the screen's corner with a button against its right and bottom edges.
struct FenetreAuBord {
  QWidget fenetre;
  QPushButton* bouton = new QPushButton(QStringLiteral("+ Piste"), &fenetre);
  explicit FenetreAuBord(QSize taille = {420, 520}) {
    fenetre.setGeometry(QRect(QPoint(0, 0), taille));
    bouton->setGeometry(taille.width() - 90, taille.height() - 30, 90, 30);
    fenetre.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&fenetre));
  }
  // Goes through mapToGlobal instead of assuming the corner at (0, 0), since the window system may
  // place the window elsewhere. The result can be compared with a menu's geometry, which is in
  // screen coordinates too.
  QRect dedans() const { return QRect(fenetre.mapToGlobal(QPoint(0, 0)), fenetre.size()); }
};

}  // namespace

TEST(MenuOrvane, OpensInsideItsWindowAtTheWindowsEdges) {
  FenetreAuBord bord;
  // The window is 420 × 520, so its last pixel is (419, 519). The first point is one row below it,
  // right under the button, and the second is that last pixel: the menu has to be moved to fit in
  // both. The third leaves room on all sides.
  const struct {
    const char* nom;
    QPoint point;  // in the window
  } cas[] = {
      {"under the button at the right edge", {330, 520}},
      {"at the bottom right corner", {419, 519}},
      {"in the middle", {100, 100}},
  };
  for (const auto& c : cas) {
    MenuOrvane menu(bord.bouton);
    for (const char* texte : {"Principale", "Incrustation", "Image", "Texte", "Audio"}) menu.ajouter(QString::fromUtf8(texte));
    const QPoint voulu = bord.fenetre.mapToGlobal(c.point);
    // popup() returns at once, whereas exec() would block until the menu closed and the checks
    // below could not run.
    menu.popup(voulu);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu)) << c.nom;
    EXPECT_TRUE(bord.dedans().contains(menu.geometry())) << c.nom << " " << menu.geometry().x() << "," << menu.geometry().y();
    // Where there is room, it opens where asked.
    if (bord.dedans().contains(QRect(voulu, menu.size()))) {
      EXPECT_EQ(menu.pos(), voulu) << c.nom;
    }
    menu.close();
  }
}

TEST(MenusChampsTexte, ATextFieldsMenuIsTheProgramsOwnInFrench) {
  // The French texts of the toolkit must be loaded before a menu is opened, since the checks below
  // look for Copier and Tout sélectionner.
  ASSERT_TRUE(orvane::engine::InstallFrenchToolkitTexts(*QCoreApplication::instance()));
  MenusChampsTexte::install(*QCoreApplication::instance());
  for (const auto& [clair, taille] : {std::pair{false, QSize(460, 620)}, std::pair{true, QSize(460, 620)},
                                      std::pair{false, QSize(1400, 900)}, std::pair{true, QSize(1400, 900)}}) {
    SCOPED_TRACE(clair ? "clair" : "sombre");
    orvane_ui_test::poserTheme(clair);
    QWidget fenetre;
    fenetre.setAutoFillBackground(true);
    QPalette fond;
    fond.setColor(QPalette::Window, PaletteOrvane::courante().fond);
    fenetre.setPalette(fond);
    auto* colonne = new QVBoxLayout(&fenetre);
    auto* ligne = new QLineEdit(QStringLiteral("marie@exemple.fr"), &fenetre);
    auto* texte = new QPlainTextEdit(QStringLiteral("Une note"), &fenetre);
    colonne->addWidget(ligne);
    colonne->addWidget(texte);
    fenetre.resize(taille);
    fenetre.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fenetre));
    // The selection gives the Copier entry something to copy when it is triggered further down.
    ligne->selectAll();
    // In a QPlainTextEdit the pointer is over the viewport, a child widget, so that is where the
    // context menu event has to go. A QLineEdit receives it directly.
    for (QWidget* champ : {static_cast<QWidget*>(ligne), texte->viewport()}) {
      const QPoint point = champ->rect().center();
      bool lu = false;
      QContextMenuEvent clic(QContextMenuEvent::Mouse, point, champ->mapToGlobal(point));
      QCoreApplication::sendEvent(champ, &clic);
      ASSERT_TRUE(clic.isAccepted());
      ASSERT_TRUE(orvane_ui_test::attendre([] { return QApplication::activePopupWidget() != nullptr; }));
      auto* menu = qobject_cast<MenuOrvane*>(QApplication::activePopupWidget());
      ASSERT_NE(menu, nullptr);
      lu = true;
      QStringList entrees;
      for (QAction* action : menu->actions()) {
        if (action->isSeparator()) continue;
        // An action's text may carry its shortcut after a tab. Keeping the part before the tab
        // leaves the bare name to compare.
        entrees << action->text().section(u'\t', 0, 0);
        EXPECT_FALSE(action->text().contains(u'&')) << action->text().toStdString();
        EXPECT_EQ(menu->actionGeometry(action).height(), MenuOrvane::kHauteurEntree) << action->text().toStdString();
      }
      EXPECT_TRUE(entrees.contains(QStringLiteral("Copier"))) << entrees.join(u',').toStdString();
      EXPECT_TRUE(entrees.contains(QStringLiteral("Tout sélectionner"))) << entrees.join(u',').toStdString();
      // The program's menu colour, not the toolkit's frame.
      const QImage image = menu->grab().toImage();
      QAction* derniere = menu->actions().constLast();
      const QRect rangee = menu->actionGeometry(derniere);
      // Sampled near the right end of the last row, at mid-height, where the menu's background is
      // expected to show.
      EXPECT_EQ(image.pixelColor(rangee.right() - 4, rangee.center().y()).rgb(), PaletteOrvane::courante().menu.rgb());
      if (champ == ligne) {
        QImage vue = fenetre.grab().toImage();
        QPainter peintre(&vue);
        // The menu is a window of its own and is absent from the grab of the field's window, so it
        // is drawn in at its relative position to give one picture of both.
        peintre.drawImage(fenetre.mapFromGlobal(menu->pos()), image);
        peintre.end();
        // QImage::save() does not create missing folders and would simply return false.
        QDir().mkpath(QStringLiteral(ORVANE_SCREENSHOTS_DIR));
        EXPECT_TRUE(vue.save(QStringLiteral(ORVANE_SCREENSHOTS_DIR "/menu_champ_texte_%1_%2.png")
                                 .arg(taille.width())
                                 .arg(clair ? QStringLiteral("clair") : QStringLiteral("sombre"))));
      }
      // The entries act on the field.
      if (champ == ligne) {
        QAction* copier = nullptr;
        for (QAction* action : menu->actions()) {
          // Compares the beginning of the text because a shortcut may follow the name.
          if (action->text().startsWith(QStringLiteral("Copier"))) copier = action;
        }
        ASSERT_NE(copier, nullptr);
        copier->trigger();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("marie@exemple.fr"));
      }
      // Closed before the next field's turn, so that activePopupWidget() cannot return this menu
      // in place of the new one.
      menu->close();
      orvane_ui_test::viderSuppressions();
      EXPECT_TRUE(lu);
    }
  }
  orvane_ui_test::poserTheme(false);
}

namespace {

// A scroll area over a column of rows 40 pixels tall, 8 apart.
struct ColonneDefilante {
  QWidget fenetre;
  QScrollArea* area = makeClearScrollArea(&fenetre);
  std::vector<QWidget*> rangees;
  explicit ColonneDefilante(int nombre, int hauteur) {
    auto* contenu = new QWidget;
    auto* colonne = new QVBoxLayout(contenu);
    // With no margins, rows of 40 and gaps of 8, row i starts at 48 × i: 0, 48, 96, 144 and so on.
    // The scroll positions tested below are chosen against these numbers.
    colonne->setContentsMargins(0, 0, 0, 0);
    colonne->setSpacing(8);
    for (int i = 0; i < nombre; ++i) {
      auto* rangee = new QPushButton(QStringLiteral("Importer et monter"), contenu);
      rangee->setFixedHeight(40);
      colonne->addWidget(rangee);
      rangees.push_back(rangee);
    }
    colonne->addStretch(1);
    setClearContent(area, contenu);
    area->setGeometry(0, 0, 300, hauteur);
    fenetre.resize(300, hauteur);
    fenetre.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&fenetre));
    QCoreApplication::processEvents();
  }
  // The rows the viewport shows, wholly or in part.
  std::vector<QRect> montrees() const {
    std::vector<QRect> sortie;
    // In Qt an empty mask means that nothing is masked, so the whole viewport rectangle then
    // counts as visible.
    const QRegion vue = area->viewport()->mask().isEmpty() ? QRegion(area->viewport()->rect()) : area->viewport()->mask();
    for (QWidget* r : rangees) {
      // The row's place is taken relative to the viewport, so it already includes the scrolling
      // and can be compared directly with the mask.
      const QRect place(r->mapTo(area->viewport(), QPoint(0, 0)), r->size());
      if (vue.intersects(place)) sortie.push_back(place);
    }
    return sortie;
  }
};

}  // namespace

TEST(ClearScrollArea, WhileItCanScrollItShowsWholeRowsAtItsEdges) {
  ColonneDefilante colonne(10, 150);  // 150 = three rows and a sliver of the fourth
  // At 0 the fourth row shows just 6 of its 40 pixels. At 20 the first and fourth rows are both
  // cut. 47 stops one pixel before the second row, and the maximum is the end of the content,
  // where the cut falls at the top.
  for (const int position : {0, 20, 47, colonne.area->verticalScrollBar()->maximum()}) {
    colonne.area->verticalScrollBar()->setValue(position);
    QCoreApplication::processEvents();
    const QRegion vue = colonne.area->viewport()->mask().isEmpty() ? QRegion(colonne.area->viewport()->rect())
                                                                   : colonne.area->viewport()->mask();
    for (const QRect& r : colonne.montrees()) {
      // The part of the row inside the visible region must equal the whole row; a cut row has to
      // be hidden completely.
      EXPECT_EQ(vue.intersected(r), QRegion(r)) << "at " << position << ": a row cut at " << r.y() << "+" << r.height();
    }
    // Keeps the loop above from passing on an empty view. Two is the lowest count: at 20 the
    // viewport covers 20 to 169, and just the rows at 48 and 96 fit whole.
    EXPECT_GE(colonne.montrees().size(), 2U) << position;
  }
  // Content that fits is shown as it is, with nothing held back.
  ColonneDefilante courte(2, 150);
  EXPECT_EQ(courte.area->verticalScrollBar()->maximum(), 0);
  EXPECT_TRUE(courte.area->viewport()->mask().isEmpty());
}

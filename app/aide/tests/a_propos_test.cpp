#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSettings>
#include <QTest>
#include <stdexcept>

#include <app/aide/a_propos.h>
#include <app/aide/bouton_aide.h>
#include <app/services/contacts_orvane.h>
#include <app/apparence/controles/panel_colours.h>
#include <app/apparence/controles/themed_text.h>
#include <app/services/infos_orvane.h>
#include <app/test_support/ui_test_support.h>
#include <app/apparence/theme_orvane.h>

namespace {

using orvane_ui_test::viderSuppressions;

// The sheet rises over a fifth of a second: waits run the event loop for a generous while.
bool attendre(const std::function<bool()>& fait) { return QTest::qWaitFor(fait, 10000); }

// A window painted in the page colour of the palette in effect, standing for the application's.
class Fenetre : public QWidget {
 public:
  // Shown at once, since focus, visibility and mouse events need a visible window. The default 900
  // x 760 is the base of the numbers in the tests below.
  explicit Fenetre(QSize taille = {900, 760}) {
    resize(taille);
    show();
  }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), PanelColours::current().pageBackground); }
};

// The expected sheet colours are written out here, so that a wrong palette cannot confirm itself.
QColor fondFeuille(bool clair) { return clair ? QColor(Qt::white) : QColor::fromRgba(0xFF16161C); }

// Records what the sheet asks to open instead of starting a browser; puts back the contacts and the
// theme it found.
class FeuilleAPropos : public testing::Test {
 protected:
  // Runs before each test: the opener comes first, so no link can start a browser, and the dark
  // theme gives every test the same starting point.
  void SetUp() override {
    _avant = remplacerOuvreurLiens([this](const QUrl& adresse) {
      ouvertes.append(adresse);
      return true;
    });
    auto& contacts = ContactsOrvane::instance();
    // Stored in the form _appliquer() reads, so TearDown can hand it back as it is.
    _contacts = QJsonObject{{QStringLiteral("whatsapp"), contacts.whatsapp()},
                            {QStringLiteral("whatsapp_lisible"), contacts.whatsappLisible()},
                            {QStringLiteral("emails"), QJsonArray{contacts.email()}}};
    choisir(ModeTheme::sombre);
  }

  // A test that stopped early may leave the sheet open, so it is closed first and its coroutine
  // awaited. The recording opener captures the fixture and must be replaced before the fixture is
  // destroyed.
  void TearDown() override {
    if (_tache && !_tache->isReady()) {
      if (QWidget* voile = fenetre.findChild<QWidget*>(QStringLiteral("aPropos"))) QTest::keyClick(voile, Qt::Key_Escape);
      attendre([this] { return _tache->isReady(); });
    }
    viderSuppressions();
    remplacerOuvreurLiens(std::move(_avant));
    ContactsOrvane::instance()._appliquer(_contacts);
    choisir(ModeTheme::sombre);
  }

  // Waits for the choice to complete, so the caller finds the new theme already in effect.
  static void choisir(ModeTheme mode) { QCoro::waitFor(ThemeOrvane::instance().choisir(mode)); }

  // Opens the sheet and waits until it has risen to its place.
  QWidget* ouvrir(QWidget* depuis = nullptr) {
    // Replaces the previous task, which lets the loops below open one sheet after another; each
    // must have closed before.
    _tache.emplace(ouvrirAPropos(depuis != nullptr ? depuis : &fenetre));
    return attendreFeuille();
  }

  QWidget* attendreFeuille() {
    QWidget* feuille = nullptr;
    // bottom() is y + height - 1, so a sheet resting on the bottom of a 760 high window ends at
    // 759. While it rises, its bottom is elsewhere. On a timeout the failure is recorded and null
    // returned, for the caller to assert on.
    const bool enPlace = attendre([&] {
      feuille = fenetre.findChild<QWidget*>(QStringLiteral("feuilleAPropos"));
      return feuille != nullptr && feuille->geometry().bottom() == fenetre.height() - 1;
    });
    EXPECT_TRUE(enPlace);
    return enPlace ? feuille : nullptr;
  }

  // The layer that covers the whole window behind the sheet; it takes the clicks outside and the
  // Escape key.
  QWidget* voile() const { return fenetre.findChild<QWidget*>(QStringLiteral("aPropos")); }

  // Null when no descendant of the window has both this name and this type.
  template <typename T = QAbstractButton>
  T* element(const char* nom) const {
    return fenetre.findChild<T*>(QLatin1String(nom));
  }

  // A selected segment is filled with the accent, once its 140 ms change has run; an unselected one
  // shows the strip under it.
  bool montreChoisi(const char* segment, bool choisi) const {
    // Looks at one pixel, 5 from the segment's left edge at half height, away from the centred
    // label. The point is translated to the sheet because the sheet is what gets grabbed. It grabs
    // again until the colour matches, as the change is gradual.
    auto* bouton = element(segment);
    auto* feuille = element<QWidget>("feuilleAPropos");
    const QPoint point = bouton->mapTo(feuille, QPoint(5, bouton->height() / 2));
    const PanelColours couleurs = PanelColours::current();
    const QColor attendue = choisi ? couleurs.accent : couleurs.pageBackground;
    return attendre([&] { return feuille->grab().toImage().pixelColor(point) == attendue; });
  }

  // False before a first opening and on a timeout; true only once the coroutine has finished.
  bool fermee() { return attendre([this] { return _tache && _tache->isReady(); }); }

  Fenetre fenetre;
  QList<QUrl> ouvertes;
  // Empty until a test opens the sheet; stays empty when a button opens it.
  std::optional<QCoro::Task<>> _tache;

 private:
  OuvreurLiens _avant;
  QJsonObject _contacts;
};

TEST_F(FeuilleAPropos, RisesFromTheBottomAtMost560WideAndCompletesOnlyWhenClosed) {
  struct Cas {
    QSize fenetre;
    int largeur;
  };
  // The width is the smaller of 560 and the window's: 900 gives 560 at x 170, 420 gives 420 at x
  // 0. The height is 78 %: 592.8 rounds to 593, and 700 gives 546.
  for (const Cas& cas : {Cas{{900, 760}, 560}, Cas{{420, 700}, 420}}) {
    SCOPED_TRACE(cas.fenetre.width());
    fenetre.resize(cas.fenetre);
    QWidget* feuille = ouvrir();
    ASSERT_NE(feuille, nullptr);
    EXPECT_EQ(feuille->width(), cas.largeur);
    EXPECT_EQ(feuille->x(), (cas.fenetre.width() - cas.largeur) / 2);
    EXPECT_EQ(feuille->height(), qRound(0.78 * cas.fenetre.height()));
    EXPECT_EQ(voile()->geometry(), fenetre.rect());
    EXPECT_FALSE(_tache->isReady());
    // A click on the sheet itself keeps it; one outside closes it.
    QTest::mouseClick(feuille, Qt::LeftButton, {}, QPoint(feuille->width() / 2, 60));
    // Lets a closing that the click had wrongly started take effect, so the next check would see
    // it.
    QCoreApplication::processEvents();
    EXPECT_FALSE(_tache->isReady());
    // (5, 5) is well above the sheet, whose top is at 167 in the first case and 154 in the second.
    QTest::mouseClick(voile(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(fermee());
    // Runs the deferred deletions; without it the old layer would still be found by name, here and
    // in the next round.
    viderSuppressions();
    EXPECT_EQ(voile(), nullptr);
  }
}

TEST_F(FeuilleAPropos, FollowsTheWindowWhenItIsResized) {
  QWidget* feuille = ouvrir();
  // 500 is below the 560 limit, so the sheet must shrink to the full width, and it must stay at
  // the bottom of the new height: 600 - 1 = 599.
  fenetre.resize(500, 600);
  QCoreApplication::processEvents();
  EXPECT_EQ(voile()->geometry(), fenetre.rect());
  EXPECT_EQ(feuille->width(), 500);
  EXPECT_EQ(feuille->geometry().bottom(), 599);
}

TEST_F(FeuilleAPropos, EscapeClosesItAndGivesTheFocusBack) {
  // Something outside the sheet that holds the focus beforehand, to see it come back at the end.
  auto* champ = new QWidget(&fenetre);
  champ->setFocusPolicy(Qt::StrongFocus);
  champ->show();
  champ->setFocus();
  ouvrir();
  // The layer itself takes the focus first, not one of the controls.
  EXPECT_EQ(fenetre.focusWidget(), voile());
  // Tab stays among the sheet's own controls and goes round them.
  QSet<QWidget*> vus;
  // Twenty presses go round the eight controls twice and stop in a third round, so leaving the
  // sheet at the wrap would show. The set counts each control once.
  for (int i = 0; i < 20; ++i) {
    QTest::keyClick(fenetre.focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(voile()->isAncestorOf(fenetre.focusWidget())) << i;
    vus.insert(fenetre.focusWidget());
  }
  // The three theme segments and the five links.
  EXPECT_EQ(vus.size(), 8);
  // Sent to the control that has the focus, so the key must work from inside the sheet as well.
  QTest::keyClick(fenetre.focusWidget(), Qt::Key_Escape);
  EXPECT_TRUE(fermee());
  EXPECT_EQ(fenetre.focusWidget(), champ);
}

TEST_F(FeuilleAPropos, DraggingMovesItsTopBetweenTheLimitsAndWellDownClosesIt) {
  struct Cas {
    const char* nom;
    int decalage;  // downwards
    std::optional<double> fraction;  // none: closed
  };
  // The sheet starts at 0.78 x 760 = 592.8. Up 400 would make 992.8, held at 94 %, 714.4. Down 120
  // leaves 472.8. Down 330 would leave 262.8, under the 45 % limit of 342, and it returns to 342.
  // Down 450 would leave 142.8, low enough to close.
  for (const Cas& cas : {Cas{"up, stopped at 94 %", -400, 0.94}, Cas{"a little down", 120, 0.78 - 120.0 / 760},
                         Cas{"down to the lowest height, back in place", 330, 0.45},
                         Cas{"far below the lowest height", 450, std::nullopt}}) {
    SCOPED_TRACE(cas.nom);
    QWidget* feuille = ouvrir();
    ASSERT_NE(feuille, nullptr);
    // On the screen: the sheet moves under the pointer.
    const QPoint depart = feuille->mapToGlobal(QPoint(feuille->width() / 2, 8));
    // Converts a fixed point of the screen to the sheet's coordinates at the moment of each call.
    // The sheet moves under the pointer, so a local offset computed once would be added to the
    // movement already made.
    const auto ici = [&](int decalage) { return feuille->mapFromGlobal(depart + QPoint(0, decalage)); };
    QTest::mousePress(feuille, Qt::LeftButton, {}, ici(0));
    // Half the distance first, so the drag is a movement in steps and not one jump.
    QTest::mouseMove(feuille, ici(cas.decalage / 2));
    QTest::mouseMove(feuille, ici(cas.decalage));
    QTest::mouseRelease(feuille, Qt::LeftButton, {}, ici(cas.decalage));
    // A closed sheet has no height left to check, so this case ends here.
    if (!cas.fraction) {
      EXPECT_TRUE(fermee());
      continue;
    }
    // The tolerance covers fractional heights brought to whole pixels.
    EXPECT_NEAR(feuille->height(), *cas.fraction * 760, 1.5);
    EXPECT_EQ(feuille->geometry().bottom(), 759);
    QTest::keyClick(voile(), Qt::Key_Escape);
    EXPECT_TRUE(fermee());
  }
}

TEST_F(FeuilleAPropos, TheThemeChoiceRepaintsAtOnceAndIsStored) {
  struct Cas {
    const char* segment;
    ModeTheme mode;
    const char* nom;
    bool clair;
  };
  QWidget* feuille = ouvrir();
  // A point in the middle of the sheet, two pixels below its top edge, where only the background
  // shows.
  const auto fond = [&] { return feuille->grab().toImage().pixelColor(feuille->width() / 2, 2); };
  EXPECT_EQ(fond(), fondFeuille(false));
  // The system mode has no colour of its own: the expected one is whatever brightness the theme
  // reports for the system, so the test holds on a light or a dark machine.
  for (const Cas& cas : {Cas{"themeClair", ModeTheme::clair, "clair", true}, Cas{"themeSombre", ModeTheme::sombre, "sombre", false},
                         Cas{"themeSysteme", ModeTheme::systeme, "systeme", ThemeOrvane::instance().luminosite().claire()}}) {
    SCOPED_TRACE(cas.segment);
    auto* segment = element(cas.segment);
    ASSERT_NE(segment, nullptr);
    QTest::mouseClick(segment, Qt::LeftButton, {}, segment->rect().center());
    EXPECT_EQ(ThemeOrvane::instance().mode(), cas.mode);
    EXPECT_EQ(themeClair(), cas.clair);
    // Read through a new QSettings, so the choice must have reached the settings and not only the
    // theme object.
    EXPECT_EQ(QSettings().value(QStringLiteral("orvane.theme")).toString(), QLatin1String(cas.nom));
    EXPECT_EQ(fond(), fondFeuille(cas.clair));
    EXPECT_EQ(voile()->palette().color(QPalette::WindowText), PaletteOrvane::courante().texte);
    // Checks all three after each click: the chosen one is filled and the two others are not.
    for (const char* autre : {"themeClair", "themeSombre", "themeSysteme"}) {
      EXPECT_TRUE(montreChoisi(autre, QLatin1String(autre) == QLatin1String(cas.segment))) << autre;
    }
  }
}

TEST_F(FeuilleAPropos, TheSegmentOfTheModeInEffectIsSelectedWhenItOpens) {
  choisir(ModeTheme::clair);
  ouvrir();
  EXPECT_TRUE(montreChoisi("themeClair", true));
  EXPECT_TRUE(montreChoisi("themeSysteme", false));
  EXPECT_TRUE(montreChoisi("themeSombre", false));
  // Clicking the selected one again keeps the mode.
  QTest::mouseClick(element("themeClair"), Qt::LeftButton, {}, element("themeClair")->rect().center());
  EXPECT_EQ(ThemeOrvane::instance().mode(), ModeTheme::clair);
  // 280 is half of the sheet's 560 pixels.
  EXPECT_EQ(fondFeuille(true), element<QWidget>("feuilleAPropos")->grab().toImage().pixelColor(280, 2));
}

TEST_F(FeuilleAPropos, TheLinkRowsOpenTheirAddressesAndTheContactsChangeInPlace) {
  ouvrir();
  // Empties the record, clicks, and answers the address only if exactly one was opened. A missing
  // row or a double opening gives an empty QUrl, which fails the caller's comparison.
  const auto cliquer = [&](const char* nom) {
    ouvertes.clear();
    auto* ligne = element(nom);
    EXPECT_NE(ligne, nullptr) << nom;
    if (ligne == nullptr) return QUrl();
    QTest::mouseClick(ligne, Qt::LeftButton, {}, ligne->rect().center());
    return ouvertes.size() == 1 ? ouvertes.front() : QUrl();
  };
  // These addresses are checked by scheme alone, so they can change without breaking the test.
  for (const char* nom : {"lienSite", "lienHistoire", "lienBoutique"}) EXPECT_EQ(cliquer(nom).scheme(), QStringLiteral("https")) << nom;

  auto& contacts = ContactsOrvane::instance();
  // The pointers are kept to prove later that the same rows were updated and not built anew.
  auto* whatsapp = element("lienWhatsapp");
  auto* support = element("lienSupport");
  EXPECT_EQ(whatsapp->accessibleName(), QStringLiteral("Nous écrire sur WhatsApp"));
  EXPECT_EQ(whatsapp->accessibleDescription(), contacts.whatsappLisible());
  EXPECT_EQ(support->accessibleDescription(), contacts.email());
  EXPECT_EQ(cliquer("lienSupport"), *lienMessagerie(contacts.email()));

  contacts._appliquer(QJsonObject{{QStringLiteral("whatsapp"), QStringLiteral("+33 6 12 34 56 78")},
                                  {QStringLiteral("whatsapp_lisible"), QStringLiteral("+33 6 12 34 56 78")},
                                  {QStringLiteral("emails"), QJsonArray{QStringLiteral("aide@orvane.fr")}}});
  // The signal is emitted by hand after the values are in place, for the open sheet to show them.
  emit contacts.aChange();
  EXPECT_EQ(element("lienWhatsapp"), whatsapp);
  EXPECT_EQ(whatsapp->accessibleDescription(), QStringLiteral("+33 6 12 34 56 78"));
  EXPECT_EQ(support->accessibleDescription(), QStringLiteral("aide@orvane.fr"));
  // The link holds only the digits of the number: the plus sign and the spaces are gone.
  EXPECT_EQ(cliquer("lienWhatsapp"), QUrl(QStringLiteral("https://wa.me/33612345678")));
  EXPECT_EQ(cliquer("lienSupport"), QUrl(QStringLiteral("mailto:aide@orvane.fr")));
  // Still open: a link does not close the sheet.
  EXPECT_FALSE(_tache->isReady());
}

TEST_F(FeuilleAPropos, ShowsTheVersionLineOnlyWhenAVersionIsKnown) {
  struct Cas {
    QString version;
    QString build;
    QString ligne;  // "" : hidden
  };
  // Static values shared with the other tests, saved to be put back after the loop.
  const auto version = InfosOrvane::version;
  const auto build = InfosOrvane::build;
  for (const Cas& cas : {Cas{"", "", ""}, Cas{"1.1.2", "5", "Version 1.1.2 (build 5)"}, Cas{"2.0.0", "", "Version 2.0.0"}}) {
    SCOPED_TRACE(cas.ligne.toStdString());
    // Set before the opening, so that the new sheet is built with them.
    InfosOrvane::version = cas.version;
    InfosOrvane::build = cas.build;
    ouvrir();
    auto* ligne = element<QLabel>("versionAPropos");
    ASSERT_NE(ligne, nullptr);
    // isVisibleTo() asks whether the line is hidden within the sheet, whatever the state of the
    // window above.
    EXPECT_EQ(ligne->isVisibleTo(voile()), !cas.ligne.isEmpty());
    if (!cas.ligne.isEmpty()) {
      EXPECT_EQ(ligne->text(), cas.ligne);
      EXPECT_TRUE(ligne->textInteractionFlags() & Qt::TextSelectableByMouse);
    }
    QTest::keyClick(voile(), Qt::Key_Escape);
    EXPECT_TRUE(fermee());
    viderSuppressions();
  }
  InfosOrvane::version = version;
  InfosOrvane::build = build;
}

TEST_F(FeuilleAPropos, EndsWithTheCopyrightLineUnderTheLinks) {
  const QVariant avant = qApp->property("legalCopyright");
  // Set before the opening, for the same reason as the version in the test above.
  qApp->setProperty("legalCopyright", QStringLiteral("© Orvane"));
  ouvrir();
  auto* ligne = element<ThemedText>("copyrightAPropos");
  ASSERT_NE(ligne, nullptr);
  EXPECT_EQ(ligne->text(), QStringLiteral("© Orvane"));
  EXPECT_TRUE(ligne->isVisibleTo(voile()));
  auto* support = element("lienSupport");
  EXPECT_GT(ligne->geometry().top(), support->geometry().bottom());
  EXPECT_EQ(ligne->geometry().center().x(), support->geometry().center().x());
  qApp->setProperty("legalCopyright", avant);
}

TEST_F(FeuilleAPropos, ClosingTheWindowEndsTheWait) {
  // A window of its own on the heap, because the test destroys it; the fixture's must survive for
  // TearDown.
  auto* autre = new Fenetre();
  _tache.emplace(ouvrirAPropos(autre));
  // Waits only for the sheet to exist, so the window may disappear while it is still rising.
  ASSERT_TRUE(attendre([&] { return autre->findChild<QWidget*>(QStringLiteral("aPropos")) != nullptr; }));
  delete autre;
  // The coroutine must finish although its widgets were destroyed and nobody closed the sheet.
  EXPECT_TRUE(fermee());
}

// In a mail link "?" starts the headers and "#" a fragment. Encoded as %3F and %23 they remain
// part of the address, so "?bcc=" adds no recipient. The refused cases must give no link at all.
TEST(MessagerieSupport, IsAMailtoAddressBuiltForAValidAddressOnly) {
  struct Cas {
    const char* nom;
    QString adresse;
    std::optional<QString> lien;  // fully encoded
  };
  const Cas cas[] = {
      {"plain", QStringLiteral("support@orvane.fr"), QStringLiteral("mailto:support@orvane.fr")},
      {"surrounded by spaces", QStringLiteral("  support@orvane.fr "), QStringLiteral("mailto:support@orvane.fr")},
      {"a query cannot add headers", QStringLiteral("a@orvane.fr?bcc=autre.orvane.fr"),
       QStringLiteral("mailto:a@orvane.fr%3Fbcc=autre.orvane.fr")},
      {"a fragment stays in the address", QStringLiteral("a@orvane.fr#x1"), QStringLiteral("mailto:a@orvane.fr%23x1")},
      {"empty", QString(), std::nullopt},
      {"no at sign", QStringLiteral("support.orvane.fr"), std::nullopt},
      {"two addresses", QStringLiteral("a@orvane.fr,b@orvane.fr"), std::nullopt},
      {"a header on a new line", QStringLiteral("a@orvane.fr\nBcc: b@orvane.fr"), std::nullopt},
      {"no domain ending", QStringLiteral("a@orvane"), std::nullopt},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    const auto lien = lienMessagerie(c.adresse);
    // Stops the test on a mismatch, which makes both dereferences below valid.
    ASSERT_EQ(lien.has_value(), c.lien.has_value());
    if (!lien) continue;
    EXPECT_EQ(lien->scheme(), QStringLiteral("mailto"));
    EXPECT_TRUE(lien->query().isEmpty());
    EXPECT_TRUE(lien->fragment().isEmpty());
    // Compared in encoded form, where the %3F and %23 can be seen.
    EXPECT_EQ(lien->toString(QUrl::FullyEncoded), *c.lien);
  }
}

TEST(OuvrirLien, OpensWhatParsesAndSwallowsTheRest) {
  struct Cas {
    const char* nom;
    QString adresse;
    bool ouvert;
  };
  const Cas cas[] = {
      {"https", QStringLiteral("https://orvane.example/boutique"), true},
      {"mail", QStringLiteral("mailto:support@orvane.fr"), true},
      {"empty", QString(), false},
      {"blank", QStringLiteral("   "), false},
      {"no scheme", QStringLiteral("orvane.example"), false},
      {"does not parse", QStringLiteral("https://orv ane.example/%zz"), false},
  };
  // The second round repeats the cases with an opener that throws after recording. The counts stay
  // the same, and waitFor() returning normally shows that the exception was swallowed.
  for (const bool ouvreurEchoue : {false, true}) {
    for (const Cas& c : cas) {
      SCOPED_TRACE(c.nom);
      QList<QUrl> ouvertes;
      // Captures the local list by reference, so it has to be replaced before this turn of the
      // loop ends.
      auto avant = remplacerOuvreurLiens([&](const QUrl& adresse) -> bool {
        ouvertes.append(adresse);
        if (ouvreurEchoue) throw std::runtime_error("refusé");
        return true;
      });
      QCoro::waitFor(ouvrirLien(c.adresse));
      remplacerOuvreurLiens(std::move(avant));
      // An address refused before the opener counts 0: the empty, blank, schemeless and malformed
      // ones never reach it.
      EXPECT_EQ(ouvertes.size(), c.ouvert ? 1 : 0);
      if (c.ouvert) {
        EXPECT_EQ(ouvertes.front(), QUrl(c.adresse));
      }
    }
  }
}

TEST_F(FeuilleAPropos, TheHelpButtonOpensTheSheetFromItsWindow) {
  // The button sits in an inner widget, to show that the sheet attaches to the window and not to
  // the button's parent.
  auto* cadre = new QWidget(&fenetre);
  auto* bouton = new BoutonAide(cadre);
  cadre->move(700, 600);
  cadre->show();
  EXPECT_EQ(bouton->size(), QSize(42, 42));
  EXPECT_EQ(bouton->toolTip(), QStringLiteral("Aide et à propos"));
  EXPECT_EQ(bouton->accessibleName(), QStringLiteral("Aide et informations sur l'application"));
  QTest::mouseClick(bouton, Qt::LeftButton, {}, bouton->rect().center());
  // The button holds the coroutine here, not _tache, so the test follows the sheet through its
  // widgets alone.
  QWidget* feuille = attendreFeuille();
  ASSERT_NE(feuille, nullptr);
  EXPECT_EQ(voile()->parentWidget(), &fenetre);
  QTest::mouseClick(voile(), Qt::LeftButton, {}, QPoint(5, 5));
  viderSuppressions();
  EXPECT_EQ(voile(), nullptr);
}

TEST_F(FeuilleAPropos, Screenshots) {
  // The macro must expand to a string literal, given by the build.
  const QString dossier = QStringLiteral(ORVANE_SCREENSHOTS_DIR);
  ASSERT_TRUE(QDir().mkpath(dossier));
  InfosOrvane::version = QStringLiteral("1.1.2");
  InfosOrvane::build = QStringLiteral("5");
  const QVariant copyright = qApp->property("legalCopyright");
  qApp->setProperty("legalCopyright", QStringLiteral("© Orvane"));
  for (const bool clair : {false, true}) {
    choisir(clair ? ModeTheme::clair : ModeTheme::sombre);
    ouvrir();
    const QImage image = fenetre.grab().toImage();
    // Bottom row, middle column of the 900 x 760 window: the sheet must reach the very edge in the
    // picture.
    EXPECT_EQ(image.pixelColor(450, 759), fondFeuille(clair));
    const QString chemin = QDir(dossier).filePath(clair ? QStringLiteral("a_propos_clair.png") : QStringLiteral("a_propos_sombre.png"));
    EXPECT_TRUE(image.save(chemin)) << chemin.toStdString();
    // Scrolled to its end, where the copyright line stands.
    auto* zone = element<QWidget>("feuilleAPropos")->findChild<QScrollArea*>();
    ASSERT_NE(zone, nullptr);
    zone->verticalScrollBar()->setValue(zone->verticalScrollBar()->maximum());
    const QString fin = QDir(dossier).filePath(clair ? QStringLiteral("a_propos_fin_clair.png") : QStringLiteral("a_propos_fin_sombre.png"));
    EXPECT_TRUE(fenetre.grab().toImage().save(fin)) << fin.toStdString();
    QTest::keyClick(voile(), Qt::Key_Escape);
    EXPECT_TRUE(fermee());
    // Removes the closed sheet, so the next round finds the new one by name.
    viderSuppressions();
  }
  InfosOrvane::version.clear();
  InfosOrvane::build.clear();
  qApp->setProperty("legalCopyright", copyright);
}

}  // namespace

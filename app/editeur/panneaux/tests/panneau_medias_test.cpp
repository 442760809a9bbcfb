/*
 * Exercises the media panel from outside: its tabs, imports, music library, sound previews, tiles,
 * text styles, menu and drags. `Banc` puts a real panel on a real controller and replaces what
 * would reach outside: file dialogs, probing on import, the sound player and the drag loop. Cases
 * act through visible widgets, then read the project or the panel. Rows, thumbnails and the
 * library arrive asynchronously, so lookups process events first and slower results are waited
 * for. The last part saves pictures of the tabs.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QDrag>
#include <QGraphicsOpacityEffect>
#include <QMimeData>
#include <QImage>
#include <QSet>
#include <QLabel>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QToolTip>
#include <QAbstractButton>

#include <app/apparence/controles/menu_orvane.h>
#include <app/apparence/controles/panel_colours.h>
#include <app/apparence/controles/themed_text.h>
#include <app/apparence/controles/tooltip_delay.h>
#include <app/editeur/controleur/creation_elements.h>
#include <app/editeur/panneaux/controles_reglage.h>
#include <app/editeur/controleur/tests/controleur_test_support.h>
#include <app/test_support/infobulle_test_support.h>
#include <app/editeur/ffmpeg/tests/media_test_support.h>
#include <app/editeur/ffmpeg/sondages.h>
#include <app/editeur/panneaux/panneau_medias.h>
#include <app/test_support/ui_test_support.h>

using namespace orvane_ui_test;

namespace {

// The import probe below answers with this for names ending in .png and with `kSon` for .wav;
// other names get a default `InfosMedia`.
const InfosMedia kImage{0.04, false, false, 640, 480, 25, true};
const InfosMedia kSon{5, false, true, 0, 0, 0, false};

// A player that records what it was asked and ends its sounds when the test says.
struct LecteurFactice : LecteurEcoute {
  QStringList joues;
  int arrets = 0;
  // Sounds are numbered from 1 in the order they are started, and `finir` uses that number to say
  // which one ended.
  int numero = 0;
  int jouer(const QString& chemin) override {
    joues << chemin;
    return ++numero;
  }
  void arreter() override { ++arrets; }
  // Accepts a number that is no longer current, which lets a late end be replayed.
  void finir(int n) { surFin(n); }
};

// The callbacks capture `this`, so a bench must stay where it was built. The panel is declared
// after the controller it refers to, and is therefore destroyed before it.
struct Banc {
  QTemporaryDir dossier;
  DisqueFactice disque;
  std::unique_ptr<ControleurMontage> c;
  std::unique_ptr<PanneauMedias> panneau;
  // Owned by the panel; null until the panel first asks for a player.
  LecteurFactice* lecteur = nullptr;
  QStringList choisis;
  QStringList demandes;  // the type groups the dialogs were opened with
  std::function<void(QDrag&)> glisse;  // stands for the drag loop

  // Files made in the test's folder: what the probe knows of each.
  QString fichier(const QString& nom) {
    const QString chemin = dossier.filePath(nom);
    QFile f(chemin);
    f.open(QIODevice::WriteOnly);
    // One byte is enough: the file has to exist, and the import probe goes by the name's ending
    // alone.
    f.write("x");
    return chemin;
  }

  // With a manifest the library is parsed from that text; without one the real library looks in an
  // empty test folder and finds none.
  explicit Banc(std::optional<QString> manifeste) {
    c = controleurSur(disque, projetAvec({clipVideo(QStringLiteral("v"), 10)}), std::chrono::milliseconds(5000));
    c->fixerSources({[](QString chemin) -> QCoro::Task<InfosMedia> {
                       co_return chemin.endsWith(QStringLiteral(".png")) ? kImage
                                 : chemin.endsWith(QStringLiteral(".wav")) ? kSon
                                                                          : InfosMedia{};
                     },
                     [](MusicPiece p) -> QCoro::Task<std::optional<QString>> {
                       co_return QStringLiteral("/musique/") + p.id + QStringLiteral(".mp3");
                     },
                     {}});
    PanneauMedias::Dependances d;
    // The dialog answers at once with `choisis`, and an empty list stands for a cancelled one. The
    // label it was opened with is recorded.
    d.choisir = [this](QWidget*, QString libelle, QStringList) -> QCoro::Task<QStringList> {
      demandes << libelle;
      co_return QStringList(choisis);  // QCoro moves from a member handed to co_return
    };
    d.choisirVideos = [this](QWidget*) -> QCoro::Task<QStringList> {
      demandes << QStringLiteral("videos");
      co_return QStringList(choisis);
    };
    // Without a `glisse` function the drag ends at once, so no real drag loop can block the run.
    d.glisser = [this](QDrag& g) {
      if (glisse) glisse(g);
    };
    d.lecteur = [this] {
      auto l = std::make_unique<LecteurFactice>();
      // The address is kept before ownership passes to the panel.
      lecteur = l.get();
      return l;
    };
    if (manifeste) {
      d.bibliotheque = [manifeste]() -> QCoro::Task<MusicLibrary> { co_return MusicLibrary::parse(*manifeste); };
    } else {
      // The real library over installed assets without their manifest.
      MusicLibrary::useEnvironment({dossier.path(), std::make_shared<FolderAssetBundle>(dossier.filePath(QStringLiteral("assets"))),
                                    dossier.filePath(QStringLiteral("copies"))});
    }
    d.resoudre = [](MusicPiece p) -> QCoro::Task<std::optional<QString>> {
      // This id stands for a piece whose file cannot be obtained.
      if (p.id == QStringLiteral("perdue")) co_return std::nullopt;
      co_return QStringLiteral("/musique/") + p.id + QStringLiteral(".mp3");
    };
    panneau = std::make_unique<PanneauMedias>(*c, d);
    panneau->resize(280, 800);
    panneau->show();
    // The checks rely on `isVisible`, which is true only once the panel and its parents are shown.
    QCoreApplication::processEvents();
  }

  QStringList textes() const {
    QCoreApplication::processEvents();  // rows made by the last change are shown once laid out
    QStringList t;
    // Hidden tabs keep their labels, so texts that cannot be seen are left out.
    for (auto* x : panneau->findChildren<ThemedText*>()) {
      if (x->isVisible()) t << x->text();
    }
    return t;
  }
  BoutonAction* bouton(const QString& libelle) const {
    QCoreApplication::processEvents();
    // Gives the first visible button with this exact label, or null, which callers test before
    // clicking when the button is in doubt.
    for (auto* b : panneau->findChildren<BoutonAction*>()) {
      if (b->isVisible() && b->text() == libelle) return b;
    }
    return nullptr;
  }
  int visibles(const QString& nom) const {
    QCoreApplication::processEvents();
    int n = 0;
    for (auto* w : panneau->findChildren<QWidget*>(nom)) n += w->isVisible();
    return n;
  }
  QToolButton* dansLigne(const QString& cle, const char* nom) const {
    QCoreApplication::processEvents();
    // A row is named after its key: the path for an imported sound, the id for a library piece.
    // The visible row alone is searched for the named button.
    for (auto* ligne : panneau->findChildren<QWidget*>(QStringLiteral("son-") + cle)) {
      if (ligne->isVisible()) return ligne->findChild<QToolButton*>(QString::fromUtf8(nom));
    }
    return nullptr;
  }
};

QString manifeste() {
  // A single piece whose first field is its id: it names the row "son-calme" and the file
  // "/musique/calme.mp3".
  return QStringLiteral("calme|Calme|Lente|80|30\n");
}

TEST(PanneauMedias, SansManifesteLaBibliothequeEstAbsente) {
  Banc b(std::nullopt);
  b.panneau->montrerOnglet(1);
  // The library loads in its own time, so the message is read after loading has finished, even
  // when it finished without finding a manifest.
  ASSERT_TRUE(QTest::qWaitFor([&] { return b.panneau->bibliothequeChargee(); }, 5000));
  QCoreApplication::processEvents();
  EXPECT_TRUE(b.textes().contains(QStringLiteral("Bibliothèque musicale absente.")));
}

TEST(PanneauMedias, TroisImagesDonnentTroisSuperpositionsEtUnSonEstSeulementListe) {
  Banc b(std::nullopt);
  b.panneau->montrerOnglet(3);
  EXPECT_TRUE(b.textes().contains(QStringLiteral("Aucune image importée.")));
  b.choisis = {b.fichier(QStringLiteral("a.png")), b.fichier(QStringLiteral("b.png")), b.fichier(QStringLiteral("c.png"))};
  ASSERT_NE(b.bouton(QStringLiteral("Importer une image")), nullptr);
  b.bouton(QStringLiteral("Importer une image"))->click();
  // Four elements: the video the bench starts with and the three images.
  ASSERT_TRUE(QTest::qWaitFor([&] { return b.c->projet().tousLesElements().size() == 4; }, 5000));
  // One dialog serves the three files, and it was opened with the images group.
  ASSERT_EQ(b.demandes.size(), 1);
  EXPECT_EQ(b.demandes[0], QStringLiteral("Images"));
  int superpositions = 0;
  for (const Element* e : b.c->projet().tousLesElements()) superpositions += e->type == TypeElement::image;
  EXPECT_EQ(superpositions, 3);
  ASSERT_TRUE(b.c->selection());
  ASSERT_NE(b.c->projet().element(*b.c->selection()), nullptr);
  // The last image added is the one left selected.
  EXPECT_EQ(b.c->projet().element(*b.c->selection())->source, b.choisis.back());
  EXPECT_EQ(b.visibles(QStringLiteral("tuile")), 3);

  b.panneau->montrerOnglet(1);
  b.choisis = {b.fichier(QStringLiteral("voix.wav"))};
  ASSERT_NE(b.bouton(QStringLiteral("Importer un son")), nullptr);
  b.bouton(QStringLiteral("Importer un son"))->click();
  // Four media are the three images and the sound.
  ASSERT_TRUE(QTest::qWaitFor([&] { return b.c->projet().medias.size() == 4; }, 5000));
  // The short wait gives a wrongly added clip time to appear; the count of four elements then
  // shows that a sound is listed and not placed.
  QTest::qWait(20);
  EXPECT_EQ(b.c->projet().tousLesElements().size(), 4u);
  EXPECT_TRUE(b.textes().contains(QStringLiteral("voix.wav")));
}

// `choisis` is left empty, so the dialog opens and returns nothing. No undo step may be recorded
// for it.
TEST(PanneauMedias, UnDialogueAnnuleNeFaitRien) {
  Banc b(std::nullopt);
  b.bouton(QStringLiteral("Importer"))->click();
  QTest::qWait(20);
  EXPECT_EQ(b.demandes.size(), 1);
  EXPECT_TRUE(b.c->projet().medias.isEmpty());
  EXPECT_FALSE(b.c->historique().peutAnnuler());
}

TEST(PanneauMedias, UneMusiqueIntegreeDevientUnSonEnBoucle) {
  Banc b(manifeste());
  b.panneau->montrerOnglet(1);
  // The row exists only after the library has loaded, so its button is what the wait looks for.
  ASSERT_TRUE(QTest::qWaitFor([&] { return b.dansLigne(QStringLiteral("calme"), "ajouter") != nullptr; }, 5000));
  b.dansLigne(QStringLiteral("calme"), "ajouter")->click();
  // The second element is the music, next to the bench's own video.
  ASSERT_TRUE(QTest::qWaitFor([&] { return b.c->projet().tousLesElements().size() == 2; }, 5000));
  const Element* musique = b.c->projet().element(*b.c->selection());
  EXPECT_EQ(musique->type, TypeElement::audio);
  EXPECT_TRUE(musique->boucle);
  EXPECT_EQ(*musique->source, QStringLiteral("/musique/calme.mp3"));
}

TEST(PanneauMedias, LaFinDUneEcoutePrecedenteNEffacePasLaMarqueDeLaSuivante) {
  Banc b(std::nullopt);
  const QString un = b.fichier(QStringLiteral("un.wav"));
  const QString deux = b.fichier(QStringLiteral("deux.wav"));
  // The files go straight into the project's list, without the import and its probe.
  b.c->modifier([&](Projet& p) { p.medias = {un, deux}; });
  b.panneau->montrerOnglet(1);
  // This sound gets number 1 and the next one number 2; the panel has to compare those numbers
  // when an end is reported.
  b.dansLigne(un, "ecouter")->click();
  EXPECT_EQ(b.panneau->enEcoute(), un);
  EXPECT_EQ(b.dansLigne(un, "ecouter")->toolTip(), QStringLiteral("Arrêter"));
  b.dansLigne(deux, "ecouter")->click();
  EXPECT_EQ(b.panneau->enEcoute(), deux);
  // The first sound, stopped for the second, reports its end late.
  b.lecteur->finir(1);
  EXPECT_EQ(b.panneau->enEcoute(), deux);
  // Number 2 is the sound being listened to, so its end does clear the mark.
  b.lecteur->finir(2);
  EXPECT_FALSE(b.panneau->enEcoute());
  // A second press on the sound listened to stops it.
  b.dansLigne(un, "ecouter")->click();
  b.dansLigne(un, "ecouter")->click();
  EXPECT_FALSE(b.panneau->enEcoute());
  // Three sounds were started: the last press stopped "un" and did not start it again.
  EXPECT_EQ(b.lecteur->joues, (QStringList{un, deux, un}));
}

TEST(PanneauMedias, UnFichierDisparuEstIntrouvableEtNeSEcoutePas) {
  Banc b(std::nullopt);
  b.c->modifier([&](Projet& p) { p.medias = {QStringLiteral("/nulle/part/a.png"), QStringLiteral("/nulle/part/s.wav")}; });
  EXPECT_TRUE(b.textes().contains(QStringLiteral("Introuvable")));
  // The first tab gives the missing image a tile and leaves the sound out, hence one tile for two
  // files. No add button may show on it.
  EXPECT_EQ(b.visibles(QStringLiteral("tuile")), 1);
  EXPECT_EQ(b.visibles(QStringLiteral("ajouter")), 0);
  b.panneau->montrerOnglet(1);
  EXPECT_TRUE(b.textes().contains(QStringLiteral("Fichier introuvable")));
  EXPECT_FALSE(b.dansLigne(QStringLiteral("/nulle/part/s.wav"), "ecouter")->isEnabled());
}

TEST(PanneauMedias, UnStyleDeTexteAjouteUnTexteDeCeStyle) {
  Banc b(std::nullopt);
  b.panneau->montrerOnglet(2);
  const auto cellules = b.panneau->findChildren<QAbstractButton*>(QStringLiteral("style"));
  // There is one cell for each preset, and later lines rely on the cells coming in the order of
  // `kStylesTexte`.
  ASSERT_EQ(cellules.size(), qsizetype(kStylesTexte.size()));
  cellules[3]->click();
  // Adding the text selects it, which is how the new element is found.
  const Element* t = b.c->projet().element(*b.c->selection());
  ASSERT_TRUE(t->texte);
  StyleTexte attendu = kStylesTexte[3].style();
  EXPECT_EQ(t->texte->taille, attendu.taille);
  EXPECT_EQ(t->texte->couleur, attendu.couleur);
  EXPECT_EQ(cellules[3]->toolTip(), QStringLiteral("Ajouter : ") + kStylesTexte[3].nom);
}


// Every tile of the grid, whatever the panel's width and the number of files, can be scrolled into
// view and is then whole: its picture, its name line and the cell's proportions. The grid follows
// the hint at once, with no empty band between them.
TEST(PanneauMedias, ChaqueTuileSeFaitVoirEntiereATouteLargeur) {
  Banc b(std::nullopt);
  auto* defilement = b.panneau->findChild<QScrollArea*>();
  ASSERT_NE(defilement, nullptr);
  // Twelve files let the count grow from 1 to 12, so the last row is met both full and partly
  // filled.
  QStringList fichiers;
  for (int i = 0; i < 12; ++i) fichiers << b.fichier(QStringLiteral("image-%1.png").arg(i));
  for (const QSize taille : {QSize(240, 420), QSize(280, 420), QSize(360, 420), QSize(240, 1000), QSize(360, 1000)}) {
    const int largeur = taille.width();
    b.panneau->resize(taille);
    // Both tabs with tiles are tried: 0 for media and 3 for images.
    for (const int onglet : {0, 3}) {
      b.panneau->montrerOnglet(onglet);
      for (int n = 1; n <= 12; ++n) {
        b.c->modifier([&](Projet& p) { p.medias = fichiers.mid(0, n); });
        QCoreApplication::processEvents();
        const QString ou =
            QStringLiteral("%1x%2 px, tab %3, %4 files").arg(largeur).arg(taille.height()).arg(onglet).arg(n);
        QList<QWidget*> tuiles;
        for (auto* t : b.panneau->findChildren<QWidget*>(QStringLiteral("tuile"))) {
          // Tiles of the other tab may still exist but are hidden, so they are not counted.
          if (t->isVisible()) tuiles << t;
        }
        ASSERT_EQ(tuiles.size(), n) << ou.toStdString();
        QWidget* grille = tuiles.first()->parentWidget();
        // What stands just above the grid: the hint, then its 10-pixel gap.
        int basAuDessus = 0;
        for (auto* x : b.panneau->findChildren<ThemedText*>()) {
          // Labels are compared with the grid only when they share its parent, since geometries
          // are relative to the parent.
          if (x->isVisible() && x->parentWidget() == grille->parentWidget() && x->geometry().bottom() < grille->y()) {
            // `QRect::bottom` is the last row inside, so one is added to get the first free row. A
            // label at y 20 and 16 high has its bottom at 35 and frees row 36; a grid at 46 then
            // leaves exactly 10.
            basAuDessus = std::max(basAuDessus, x->geometry().bottom() + 1);
          }
        }
        EXPECT_LE(grille->y() - basAuDessus, 10) << ou.toStdString();
        for (int i = 0; i < n; ++i) {
          QWidget* tuile = tuiles[i];
          // Zero margins scroll no further than needed to bring the tile in.
          defilement->ensureWidgetVisible(tuile, 0, 0);
          QCoreApplication::processEvents();
          // The tile's place is taken relative to the viewport after scrolling, so a part cut off
          // at an edge falls outside the viewport's rectangle.
          const QRect dansLaVue(tuile->mapTo(defilement->viewport(), QPoint(0, 0)), tuile->size());
          EXPECT_TRUE(defilement->viewport()->rect().contains(dansLaVue))
              << ou.toStdString() << ", tile " << i << " shows " << dansLaVue.height() << " px";
          EXPECT_TRUE(grille->rect().contains(tuile->geometry())) << ou.toStdString() << ", tile " << i;
          // Whole pixels cannot give exactly 1.25, hence the tolerance.
          EXPECT_NEAR(tuile->width() / double(tuile->height()), 1.25, 0.03) << ou.toStdString() << ", tile " << i;
          auto* nom = tuile->findChild<ThemedText*>(QStringLiteral("nom"));
          ASSERT_NE(nom, nullptr);
          // The name may sit in an inner widget, so its corner is mapped into the tile before the
          // two rectangles are compared.
          EXPECT_TRUE(nom->isVisible() && tuile->rect().contains(QRect(nom->mapTo(tuile, QPoint(0, 0)), nom->size())))
              << ou.toStdString() << ", tile " << i;
        }
      }
    }
  }
}

// Each style cell is a 16:9 picture of its preset as the layer painter draws it: its text in its
// colour about the middle, its box when it has one, and no two cells alike. Its tooltip waits half
// a second.
TEST(PanneauMedias, LesCellulesDeStyleMontrentChaquePreset) {
  Banc b(std::nullopt);
  b.panneau->montrerOnglet(2);
  QCoreApplication::processEvents();
  const auto cellules = b.panneau->findChildren<QAbstractButton*>(QStringLiteral("style"));
  ASSERT_EQ(cellules.size(), qsizetype(kStylesTexte.size()));
  // Adds the differences of red, green and blue, from 0 for the same colour to 765 between black
  // and white. Alpha is ignored.
  const auto ecart = [](QRgb a, QRgb c) {
    return std::abs(qRed(a) - qRed(c)) + std::abs(qGreen(a) - qGreen(c)) + std::abs(qBlue(a) - qBlue(c));
  };
  // A translucent box over the cell's dark ground.
  const auto sur = [](QRgb c, QRgb fond) {
    // Ordinary alpha blending, channel by channel: 200 at alpha 51, which is 0.2, over 100 gives
    // 40 + 80 = 120.
    const double a = qAlpha(c) / 255.0;
    return qRgb(int(qRed(c) * a + qRed(fond) * (1 - a)), int(qGreen(c) * a + qGreen(fond) * (1 - a)),
                int(qBlue(c) * a + qBlue(fond) * (1 - a)));
  };
  QList<QImage> vues;
  for (qsizetype i = 0; i < cellules.size(); ++i) {
    QAbstractButton* cellule = cellules[i];
    const StyleTexte style = kStylesTexte[std::size_t(i)].style();
    const std::string nom = kStylesTexte[std::size_t(i)].nom.toStdString();
    EXPECT_NEAR(cellule->width() / double(cellule->height()), 16.0 / 9.0, 0.03) << nom;
    EXPECT_EQ(cellule->toolTip(), QStringLiteral("Ajouter : ") + kStylesTexte[std::size_t(i)].nom);
    const QImage image = cellule->grab().toImage().convertToFormat(QImage::Format_RGB32);
    vues << image;
    // The ground colour is sampled near the left edge at mid height, so a preset must leave that
    // spot free of text and box for the count below to hold.
    const QRgb fond = image.pixel(6, image.height() / 2);
    int texte = 0, boite = 0;
    QRect ou;
    // A border of two pixels is skipped so that the cell's edge is not taken for text or box.
    for (int y = 2; y < image.height() - 2; ++y) {
      for (int x = 2; x < image.width() - 2; ++x) {
        const QRgb p = image.pixel(x, y);
        // Small letters are mostly their smoothed edges.
        if (ecart(p, QRgb(style.couleur)) < 150) {
          ++texte;
          // A null rectangle adds nothing to a union, so the first matching pixel starts the area
          // and the rest widen it.
          ou |= QRect(x, y, 1, 1);
        }
        // Counts nothing for a preset without a box. The limit of 30 is tighter than the text's
        // because the box is a flat colour that can be predicted.
        boite += style.fond && ecart(p, sur(QRgb(style.couleurFond), fond)) < 30;
      }
    }
    EXPECT_GT(texte, 5) << nom << ": its text in its colour";
    // The text's centre may lie up to an eighth of the width and a fifth of the height from the
    // middle.
    EXPECT_LT(std::abs(ou.center().x() - image.width() / 2), image.width() / 8) << nom;
    EXPECT_LT(std::abs(ou.center().y() - image.height() / 2), image.height() / 5) << nom;
    if (style.fond) {
      EXPECT_GT(boite, 200) << nom << ": its box";
    }
  }
  for (qsizetype i = 0; i < vues.size(); ++i) {
    // Each pair is compared once, as `j` starts after `i`.
    for (qsizetype j = i + 1; j < vues.size(); ++j) EXPECT_NE(vues[i], vues[j]) << i << " and " << j;
  }
  QAbstractButton* cellule = cellules[1];
  EXPECT_EQ(tooltipDelay(cellule), 500);
  const orvane_ui_test::InfobulleMontree montree = orvane_ui_test::reposerPointeur(cellule, cellule->rect().center());
  EXPECT_EQ(montree.texte, QStringLiteral("Ajouter : ") + kStylesTexte[1].nom);
  // 50 ms under the set delay, to allow for timer precision.
  EXPECT_GE(montree.apresMs, 450) << "not before half a second";
}

// The number of colours in the lower half of a thumbnail, below its button and badge: a few while
// empty, many once a picture is drawn.
int couleurs(QWidget* w) {
  // For an odd height the extra row goes to the lower part: 61 rows start at 30 and give 31.
  const QImage image = w->grab(QRect(0, w->height() / 2, w->width(), w->height() - w->height() / 2)).toImage();
  QSet<QRgb> vues;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) vues.insert(image.pixel(x, y));
  }
  return int(vues.size());
}

// A picture with as many colours as pixels on a row.
QString degrade(const QString& chemin) {
  QImage image(320, 200, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y) {
    // Red rises with x from 0 to 254 and blue with y from 0 to 253. A drawn thumbnail thus has far
    // more than the 100 colours its callers wait for.
    for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb(x * 255 / 320, 120, y * 255 / 200));
  }
  // An empty result means that the file could not be written; callers assert on it.
  return image.save(chemin) ? chemin : QString();
}

TEST(PanneauMedias, UneTuileMontreSaVignetteEtLaDureeSondee) {
  Banc b(std::nullopt);
  const QString video = b.dossier.filePath(QStringLiteral("prise.mp4"));
  // Real clips are needed here, because the badge and the thumbnail come from reading the file.
  ASSERT_TRUE(fabriquerClip(video, 3, true));
  const QString inconnue = b.dossier.filePath(QStringLiteral("pas-sondee.mp4"));
  ASSERT_TRUE(fabriquerClip(inconnue, 2, true));
  const QString image = degrade(b.dossier.filePath(QStringLiteral("photo.png")));
  ASSERT_FALSE(image.isEmpty());
  // The video and the image are probed before the panel learns of them; "pas-sondee.mp4" is
  // deliberately not, so its tile must do without a length.
  ASSERT_TRUE(attendre(Sondages::lire(video)).valeur);
  ASSERT_TRUE(attendre(Sondages::lire(image)).valeur);
  b.c->modifier([&](Projet& p) { p.medias = {video, image, inconnue}; });
  QCoreApplication::processEvents();
  const auto tuiles = b.panneau->findChildren<QWidget*>(QStringLiteral("tuile"));
  ASSERT_EQ(tuiles.size(), 3);
  // Each cell is 1.25 times as wide as high.
  EXPECT_NEAR(tuiles[0]->width() / double(tuiles[0]->height()), 1.25, 0.03);
  const auto badge = [](QWidget* tuile) { return tuile->findChild<QLabel*>(QStringLiteral("duree")); };
  ASSERT_NE(badge(tuiles[0]), nullptr);
  EXPECT_EQ(badge(tuiles[0])->text(), QStringLiteral("0:03"));
  // An image never has a badge, a video not probed has none yet.
  EXPECT_EQ(badge(tuiles[1]), nullptr);
  EXPECT_EQ(badge(tuiles[2]), nullptr);
  for (int i : {0, 1}) {
    QWidget* vignette = tuiles[i]->findChild<QWidget*>(QStringLiteral("vignette"));
    ASSERT_NE(vignette, nullptr);
    // Less than 24 pixels of the tile's height are left outside the picture.
    EXPECT_GT(vignette->height(), tuiles[i]->height() - 24);
    // Thumbnails are drawn later, so the colour count is polled instead of read once.
    EXPECT_TRUE(attendreQue([&] { return couleurs(vignette) > 100; })) << i;
  }
}

// The hint says to drag a media onto the timeline; nothing in the panel could be dragged.
// The tile menu has the program's menu look, in rows of 34 on the panel's surface, and its entry removes
// the file from the library.
TEST(PanneauMedias, LeMenuDUneTuileALAspectDesMenusEtRetireLeFichier) {
  Banc b(std::nullopt);
  const QString image = degrade(b.dossier.filePath(QStringLiteral("photo.png")));
  ASSERT_FALSE(image.isEmpty());
  b.c->modifier([&](Projet& p) { p.medias = {image}; });
  QCoreApplication::processEvents();
  const auto tuiles = b.panneau->findChildren<QWidget*>(QStringLiteral("tuile"));
  ASSERT_EQ(tuiles.size(), 1);
  QWidget* tuile = tuiles[0];
  // Sends the context menu event straight to the tile, with the local and global positions
  // agreeing as they would for a real pointer.
  const auto clicDroit = [tuile] {
    QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(20, 20), tuile->mapToGlobal(QPoint(20, 20)));
    QCoreApplication::sendEvent(tuile, &e);
  };
  const bool lu = orvane_ui_test::lireMenuOuvert(clicDroit, [&](QMenu& menu) {
    auto* orvane = qobject_cast<MenuOrvane*>(&menu);
    // An `ASSERT` inside this lambda leaves the lambda alone; the case itself goes on after it.
    ASSERT_NE(orvane, nullptr);
    EXPECT_EQ(orvane->fond(), PanelColours::current().cardSurface);
    QStringList textes;
    for (QAction* a : menu.actions()) {
      textes << a->text();
      // Entries are 34 pixels high and the separator 16; the separator also accounts for the empty
      // text in the list below.
      EXPECT_EQ(menu.actionGeometry(a).height(), a->isSeparator() ? 16 : 34) << a->text().toStdString();
    }
    EXPECT_EQ(textes, (QStringList{"Ajouter à la fin", "Superposer à la tête de lecture", "", "Retirer de la médiathèque"}));
    // One pixel inside the first row's corner, clear of its text, to read the painted background
    // and not just the colour `fond` announces.
    EXPECT_EQ(menu.grab().toImage().pixelColor(menu.actionGeometry(menu.actions()[0]).topLeft() + QPoint(1, 1)),
              PanelColours::current().cardSurface);
  });
  EXPECT_TRUE(lu);

  // Opens the menu a second time and triggers its last entry, the removal.
  orvane_ui_test::lireMenuOuvert(clicDroit, [](QMenu& menu) { menu.actions().back()->trigger(); });
  EXPECT_TRUE(b.c->projet().medias.isEmpty());
}

TEST(PanneauMedias, UneTuileEtUnSonSeGlissentAvecLeurCheminEtLeurFantome) {
  Banc b(manifeste());
  const QString video = b.fichier(QStringLiteral("prise.mp4"));
  const QString son = b.fichier(QStringLiteral("voix.wav"));
  // Three files give two tiles on the first tab: the video and the missing one. The sound has a
  // row on the audio tab instead.
  b.c->modifier([&](Projet& p) { p.medias = {video, son, b.dossier.filePath(QStringLiteral("disparu.mp4"))}; });
  struct Glisse {
    QString texte;
    bool urls = true;
    QPoint prise;
    QSize fantome;
    double opacite = 1;
  };
  // Stays empty when no drag starts, which is how the refused drags are recognised.
  std::optional<Glisse> vu;
  b.glisse = [&](QDrag& g) {
    // The drag's parent is the widget it starts from. Its opacity effect has to be read here,
    // during the drag, because it is removed afterwards.
    auto* source = qobject_cast<QWidget*>(g.parent());
    auto* effet = source ? qobject_cast<QGraphicsOpacityEffect*>(source->graphicsEffect()) : nullptr;
    vu = Glisse{g.mimeData()->text(), g.mimeData()->hasUrls(), g.hotSpot(), g.pixmap().size(),
                effet ? effet->opacity() : 1.0};
  };
  const auto glisser = [&](QWidget* sur, QPoint de) {
    // Forgets the previous drag, so that a refused one cannot pass on old data.
    vu.reset();
    QMouseEvent appui(QEvent::MouseButtonPress, de, sur->mapToGlobal(de), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(sur, &appui);
    // The first steps are shorter than Qt's usual start distance of 10 pixels and the later ones
    // longer, so the drag begins on the way, as it does by hand.
    for (int dx : {1, 4, 12, 30}) {
      const QPoint p = de + QPoint(dx, 0);
      // A move carries no button of its own; the held one is given in the second, combined
      // argument.
      QMouseEvent mouvement(QEvent::MouseMove, p, sur->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(sur, &mouvement);
    }
    QMouseEvent relache(QEvent::MouseButtonRelease, de, sur->mapToGlobal(de), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(sur, &relache);
  };
  QCoreApplication::processEvents();
  const auto tuiles = b.panneau->findChildren<QWidget*>(QStringLiteral("tuile"));
  ASSERT_EQ(tuiles.size(), 2);
  QWidget* vignette = tuiles[0]->findChild<QWidget*>(QStringLiteral("vignette"));
  ASSERT_NE(vignette, nullptr);
  glisser(vignette, QPoint(50, 40));
  ASSERT_TRUE(vu);
  const std::unique_ptr<QMimeData> attendu = donneesGlisseMedia(video);
  EXPECT_EQ(vu->texte, attendu->text());
  EXPECT_EQ(vu->texte, video);
  EXPECT_FALSE(vu->urls) << "not taken for outside files by the window's import";
  // The grab point is the pressed point within the tile plus 8 pixels each way, as the picture has
  // a shadow around it. With the thumbnail in the tile's corner, (50, 40) would give (58, 48).
  EXPECT_EQ(vu->prise, vignette->mapTo(tuiles[0], QPoint(50, 40)) + QPoint(8, 8)) << "the grab offset, past the shadow";
  EXPECT_FALSE(vu->fantome.isEmpty());
  EXPECT_DOUBLE_EQ(vu->opacite, 0.4);
  EXPECT_EQ(tuiles[0]->graphicsEffect(), nullptr) << "whole again after the drop";
  EXPECT_EQ(b.c->projet().tousLesElements().size(), 1u) << "a drag alone adds nothing";

  // A missing file's tile does not drag; neither does a built-in piece, while an imported sound does.
  glisser(tuiles[1], QPoint(50, 40));
  EXPECT_FALSE(vu);
  b.panneau->montrerOnglet(1);
  QCoreApplication::processEvents();
  const auto ligne = [&](const QString& cle) {
    for (auto* l : b.panneau->findChildren<QWidget*>(QStringLiteral("son-") + cle))
      if (l->isVisible()) return l;
    return static_cast<QWidget*>(nullptr);
  };
  ASSERT_NE(ligne(son), nullptr);
  glisser(ligne(son), QPoint(60, 10));
  ASSERT_TRUE(vu);
  EXPECT_EQ(vu->texte, son);
  // The piece's row appears when the library has loaded; without this wait the refusal below would
  // be tried on a null widget.
  ASSERT_TRUE(attendre([&] { return ligne(QStringLiteral("calme")) != nullptr; }));
  glisser(ligne(QStringLiteral("calme")), QPoint(60, 10));
  EXPECT_FALSE(vu);
}

}  // namespace

namespace {

// Pictures for a reviewer: each tab with media in the project, in both palettes.
class CapturesMedias : public ::testing::TestWithParam<bool> {};

// Each tab is shown, given time to settle and grabbed in the palette of the parameter. The colour
// waits keep the pictures from being taken with empty thumbnails.
TEST_P(CapturesMedias, Onglets) {
  poserTheme(GetParam());
  QApplication::setPalette(orvaneTheme());
  const QString dossier = QStringLiteral(ORVANE_SCREENSHOTS_DIR);
  QDir().mkpath(dossier);
  Banc b(QStringLiteral("calme|Matin calme|Calme|80|30\nroute|Grande route|Énergique|120|45\n"));
  const QString video = b.dossier.filePath(QStringLiteral("prise.mp4"));
  ASSERT_TRUE(fabriquerClip(video, 42, true));
  ASSERT_TRUE(attendre(Sondages::lire(video)).valeur);
  const QString image = degrade(b.dossier.filePath(QStringLiteral("photo.png")));
  ASSERT_FALSE(image.isEmpty());
  const QString son = b.fichier(QStringLiteral("voix.wav"));
  // More files than the panel shows at once: the grid scrolls to the last ones.
  QStringList medias{video, image, QStringLiteral("/nulle/part/ancienne.mp4"), son};
  for (int i = 2; i <= 7; ++i) {
    const QString autre = b.dossier.filePath(QStringLiteral("photo-%1.png").arg(i));
    // Copies under different names count as separate files and fill the grid without new pictures
    // to draw.
    ASSERT_TRUE(QFile::copy(image, autre));
    medias << autre;
  }
  b.c->modifier([&](Projet& p) { p.medias = medias; });
  b.panneau->resize(280, 560);
  // Loading is complete before the loop, so the audio tab is pictured with its two pieces.
  ASSERT_TRUE(QTest::qWaitFor([&] { return b.panneau->bibliothequeChargee(); }, 5000));
  const char* noms[] = {"medias", "audio", "texte", "images"};
  for (int onglet = 0; onglet < 4; ++onglet) {
    b.panneau->montrerOnglet(onglet);
    // A sound is being listened to in the audio picture, which shows the row in its playing state.
    if (onglet == 1) b.dansLigne(son, "ecouter")->click();
    QTest::qWait(30);
    if (onglet == 0 || onglet == 3) {
      // The thumbnails are in.
      for (auto* v : b.panneau->findChildren<QWidget*>(QStringLiteral("vignette"))) {
        if (v->isVisible()) {
          ASSERT_TRUE(attendreQue([&] { return couleurs(v) > 100; }));
        }
      }
    }
    const QString palette = GetParam() ? QStringLiteral("_clair") : QStringLiteral("_sombre");
    const QString nom = QStringLiteral("panneau_medias_%1%2.png").arg(QString::fromUtf8(noms[onglet]), palette);
    ASSERT_TRUE(b.panneau->grab().toImage().save(QDir(dossier).filePath(nom)));
    if (onglet == 0 || onglet == 3) {
      auto* defilement = b.panneau->findChild<QScrollArea*>();
      // The second picture of a tab with tiles is taken from the very end of the grid.
      defilement->verticalScrollBar()->setValue(defilement->verticalScrollBar()->maximum());
      QCoreApplication::processEvents();
      const QString bas = QStringLiteral("panneau_medias_%1_fin%2.png").arg(QString::fromUtf8(noms[onglet]), palette);
      ASSERT_TRUE(b.panneau->grab().toImage().save(QDir(dossier).filePath(bas)));
      // Back to the top, so that the next tab is not pictured part way down.
      defilement->verticalScrollBar()->setValue(0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Palettes, CapturesMedias, ::testing::Bool());

}  // namespace

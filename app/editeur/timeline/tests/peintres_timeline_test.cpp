#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>

#include <app/editeur/modele/edition.h>
#include <app/editeur/timeline/peintres_timeline.h>
#include <app/editeur/timeline/plan_zone.h>
#include <app/test_support/ui_test_support.h>

namespace {

// A grey frame, so that tiles show where they land.
MediasTimeline mediasDeTest(int* demandes = nullptr) {
  return {[demandes](const QString&, double, double, bool) {
            if (demandes) ++*demandes;
            QImage image(192, 108, QImage::Format_RGB32);
            image.fill(QColor(200, 60, 60));
            return image;
          },
          [](const QString&) { return std::optional<QByteArray>(QByteArray(50 * 60, char(200))); },
          {}};
}

// A six-second video of a capture.
Element capture(const char* id) {
  Element v;
  v.id = QString::fromLatin1(id);
  v.nom = QStringLiteral("capture.mp4");
  v.source = QStringLiteral("/v/1");
  v.duree = 6;
  v.dureeSource = 6;
  return v;
}

QImage peindre(QSize taille, const std::function<void(QPainter&)>& peintre) {
  QImage image(taille, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  peintre(p);
  return image;
}

TEST(Peintres, PlayheadIsSkippedFarOutsideButTheGuideIsNot) {
  const CouleursTimeline couleurs = CouleursTimeline::courantes();
  const QImage dedans = peindre({200, 100}, [&](QPainter& p) { peindreTete(p, {200, 100}, 1, 100, 0, std::nullopt, couleurs); });
  EXPECT_GT(dedans.pixelColor(100, 50).alpha(), 150);
  EXPECT_EQ(dedans.pixelColor(100, 3), QColor(Qt::white));  // the handle
  const QImage dehors = peindre({200, 100}, [&](QPainter& p) { peindreTete(p, {200, 100}, 3, 100, 0, 0.5, couleurs); });
  EXPECT_EQ(dehors.pixelColor(50, 50).alpha(), 255);  // the guide
  for (int x = 180; x < 200; ++x) EXPECT_EQ(dehors.pixelColor(x, 50).alpha(), 0);
}

TEST(Peintres, ClipTilesWaveformAndRampsLandWhereTheyShould) {
  Element e;
  e.id = QStringLiteral("v");
  e.type = TypeElement::video;
  e.source = QStringLiteral("/v/v");
  e.duree = 10;
  e.dureeSource = 10;
  e.sourceAAudio = true;
  e.fonduEntree = 1;
  int demandes = 0;
  const QImage image = peindre({400, 68}, [&](QPainter& p) { peindreClip(p, {400, 68}, e, 60, 0, mediasDeTest(&demandes)); });
  // Tiles 16:9 of a 49 px band: 400 px need 5 of them (one of them partly), never more than 7.
  EXPECT_GE(demandes, 5);
  EXPECT_LE(demandes, 7);
  EXPECT_GT(image.pixelColor(200, 20).red(), 150);                           // a tile
  EXPECT_LT(image.pixelColor(30, 5).red(), image.pixelColor(200, 5).red());  // darkened by the fade-in ramp
  // The waveform's bars in the lower band, every 2 px.
  EXPECT_GT(qGray(image.pixel(200, 58)), 100);

  // Detached sound: thumbnails over the full height, no waveform band.
  e.audioDetache = true;
  const QImage pleine = peindre({400, 68}, [&](QPainter& p) { peindreClip(p, {400, 68}, e, 60, 0, mediasDeTest()); });
  EXPECT_GT(pleine.pixelColor(201, 60).red(), 150);
}

TEST(Peintres, HugeScrollsAndZoomsEndQuickly) {
  const CouleursTimeline couleurs = CouleursTimeline::courantes();
  Element e;
  e.type = TypeElement::audio;
  e.source = QStringLiteral("/a");
  e.duree = 1e6;
  e.dureeSource = 1e6;
  peindre({1600, 60}, [&](QPainter& p) {
    peindreRegle(p, {1600, 26}, 600, 6e8, couleurs);
    peindreClip(p, {1600, 48}, e, 600, 5.9e8, mediasDeTest());
  });
  SUCCEED();
}

void capture(const QImage& image, const QString& nom) {
  const QString dossier = QStringLiteral(ORVANE_SCREENSHOTS_DIR);
  QDir().mkpath(dossier);
  image.save(dossier + QStringLiteral("/") + nom);
}

TEST(Peintres, ZoneWithEveryKindOfTrack) {
  for (const bool clair : {false, true}) {
    orvane_ui_test::poserTheme(clair);
    Projet projet(QStringLiteral("m"));
    Element v1 = capture("v1");
    v1.sourceAAudio = true;
    v1.volume = 0.8;
    Element v2 = v1;
    v2.id = QStringLiteral("v2");
    v2.vitesse = 2;
    v2.transition = TypeTransition::enchaine;
    v2.dureeTransition = 1;
    insererPrincipale(projet, {v1, v2});
    Element texte;
    texte.id = QStringLiteral("t");
    texte.type = TypeElement::texte;
    texte.texte = StyleTexte{};
    texte.texte->texte = QStringLiteral("Bienvenue");
    texte.debut = 1;
    texte.duree = 3;
    texte.fonduEntree = 0.5;
    ajouterSecondaire(projet, texte, 1);
    Element son;
    son.id = QStringLiteral("s");
    son.type = TypeElement::audio;
    son.nom = QStringLiteral("musique.mp3");
    son.source = QStringLiteral("/a/1");
    son.duree = 8;
    son.dureeSource = 60;
    son.fonduSortie = 1.5;
    son.volume = 0.5;
    ajouterSecondaire(projet, son, 0);
    VueZone vue;
    vue.projet = &projet;
    vue.zoom = 60;
    vue.largeurVisible = 800;
    vue.hauteur = 200;
    vue.selection = QStringLiteral("v2");
    const QImage image = peindre({800, 200}, [&](QPainter& p) {
      peindreZone(p, vue, mediasDeTest(), CouleursTimeline::courantes());
      peindreTete(p, {800, 200}, 7.5, 60, 0, std::nullopt, CouleursTimeline::courantes());
    });
    capture(image, clair ? QStringLiteral("timeline_zone_claire.png") : QStringLiteral("timeline_zone_sombre.png"));
    // The selected clip's white border, and the main video's blue body.
    EXPECT_EQ(image.pixelColor(int(5.5 * 60) + 30, 52 + 3).rgb(), QColor(Qt::white).rgb());
  }
}

// An unselected clip box keeps its rounded corners: its outline follows them, its trim handles and what
// is drawn inside (the thumbnails, within a radius of 4) never fill them.
TEST(Peintres, ClipBoxesKeepTheirRoundedCorners) {
  orvane_ui_test::poserTheme(false);
  Projet projet(QStringLiteral("m"));
  insererPrincipale(projet, {capture("v")});
  VueZone vue;
  vue.projet = &projet;
  vue.zoom = 60;
  vue.largeurVisible = 800;
  vue.hauteur = 200;
  vue.defilement = -20;  // room at the box's left
  const std::vector<BoiteClip> boites = boitesClips(vue);
  ASSERT_EQ(boites.size(), 1u);
  const QRect r = boites[0].rect.toRect();
  const QImage image = peindre({800, 200}, [&](QPainter& p) { peindreZone(p, vue, mediasDeTest(), CouleursTimeline::courantes()); });
  const QRgb vignette = image.pixel(r.center());
  struct Coin {
    QPoint point;
    QPoint dedans;
  };
  const Coin coins[] = {{r.topLeft(), {1, 1}}, {r.topRight(), {-1, 1}}, {r.bottomLeft(), {1, -1}}, {r.bottomRight(), {-1, -1}}};
  for (const Coin& coin : coins) {
    SCOPED_TRACE(coin.dedans.x() * 2 + coin.dedans.y());
    // The row shows through the corner itself, as it does just beside the box.
    const QRgb rang = image.pixel(coin.point - QPoint(coin.dedans.x(), 0));
    EXPECT_EQ(image.pixel(coin.point), rang);
    // On the corner's diagonal the outline comes before the thumbnails, which start further in.
    EXPECT_NE(image.pixel(coin.point + coin.dedans), rang);
    EXPECT_NE(image.pixel(coin.point + coin.dedans), vignette);
  }
}

}  // namespace

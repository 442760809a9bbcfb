#include <app/editeur/apercu/apercu_montage.h>

#include <app/editeur/modele/edition.h>
#include "faux_lecteurs.h"
#include <app/editeur/rendu/peintre_calques.h>
#include <app/test_support/ui_test_support.h>

#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QHash>
#include <QTest>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

QImage uni(QColor couleur, QSize taille = {320, 180}) {
  QImage image(taille, QImage::Format_RGB32);
  image.fill(couleur);
  return image;
}

// Red, green, blue and white quarters from the top left, clockwise: any turn or mirror shows.
QImage quartiers() {
  QImage image(320, 180, QImage::Format_RGB32);
  QPainter p(&image);
  p.fillRect(0, 0, 160, 90, Qt::red);
  p.fillRect(160, 0, 160, 90, Qt::green);
  p.fillRect(160, 90, 160, 90, Qt::white);
  p.fillRect(0, 90, 160, 90, Qt::blue);
  return image;
}

struct Scene {
  BancLecture banc;
  std::unique_ptr<ControleurMontage> c;
  std::unique_ptr<MoteurLecture> moteur;
  ImagesApercu images{[](QString chemin, int) -> QCoro::Task<QImage> {
    if (chemin.endsWith("casse.png")) throw std::runtime_error("illisible");
    co_return uni(Qt::magenta, {64, 64});
  }};
  QImage miniature = uni(Qt::yellow);
  std::unique_ptr<ApercuMontage> vue;

  explicit Scene(Projet projet) {
    banc.fabrique->images = [](const QString& chemin) {
      if (chemin.contains("rouge")) return uni(Qt::red);
      if (chemin.contains("bleu")) return uni(Qt::blue);
      if (chemin.contains("vert")) return uni(Qt::green);
      if (chemin.contains("quart")) return quartiers();
      return QImage();
    };
    c = controleurDe(std::move(projet));
    moteur = std::make_unique<MoteurLecture>(*c, banc.environnement());
    vue = std::make_unique<ApercuMontage>(*c, *moteur, images, nullptr,
                                          [this](const QString&, double, double) { return miniature; });
    vue->resize(320, 180);
    QCoreApplication::processEvents();
  }

  QImage a(double t) {
    c->deplacerTete(t);
    QCoreApplication::processEvents();
    return vue->grab().toImage();
  }
};

::testing::AssertionResult proche(QRgb obtenu, QColor attendu, int ecart = 6) {
  const QColor o = QColor::fromRgb(obtenu);
  if (std::abs(o.red() - attendu.red()) <= ecart && std::abs(o.green() - attendu.green()) <= ecart &&
      std::abs(o.blue() - attendu.blue()) <= ecart) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << o.name().toStdString() << " instead of " << attendu.name().toStdString();
}

Element fondu(Element e, TypeTransition type) {
  e.transition = type;
  e.dureeTransition = 1;
  return e;
}

TEST(ApercuMontage, LaBoiteGardeLesProportionsDuCanevasEtSeCentre) {
  const QRectF b = ApercuMontage::boitePour({1920, 1080}, {1000, 1000});
  EXPECT_DOUBLE_EQ(b.width(), 1000);
  EXPECT_DOUBLE_EQ(b.height(), 562.5);
  EXPECT_DOUBLE_EQ(b.top(), (1000 - 562.5) / 2);
  const QRectF haute = ApercuMontage::boitePour({1080, 1920}, {1000, 1000});
  EXPECT_DOUBLE_EQ(haute.height(), 1000);
  EXPECT_DOUBLE_EQ(haute.left(), (1000 - 562.5) / 2);
}

TEST(ApercuMontage, UnProjetSansClipMontreSonFondEtLInvite) {
  Projet projet(QStringLiteral("vide"));
  projet.couleurFond = 0xFF204060;
  Scene s(std::move(projet));
  s.vue->resize(400, 400);
  const QImage image = s.a(0);
  EXPECT_TRUE(proche(image.pixel(200, 120), QColor(0x20, 0x40, 0x60)));
  bool texte = false;
  for (int x = 100; x < 300 && !texte; ++x) texte = image.pixel(x, 200) != image.pixel(200, 120);
  EXPECT_TRUE(texte) << "the invitation is written across the middle";
}

TEST(ApercuMontage, ClipsPrincipauxAvecFondusEtTransitions) {
  struct Cas {
    const char* nom;
    TypeTransition transition;
    double t;
    QPoint sonde;
    QColor attendu;
  };
  // a is red (0..2), b blue and overlapping a by its 1 s transition (1..3).
  const std::vector<Cas> cas = {
      {"before the transition", TypeTransition::enchaine, 0.5, {160, 90}, Qt::red},
      {"half-way through the cross-fade", TypeTransition::enchaine, 1.5, {160, 90}, QColor(128, 0, 127)},
      {"after the cross-fade", TypeTransition::enchaine, 2.5, {160, 90}, Qt::blue},
      // Half-way the slide has 1/8 of the box left to travel: 40 pixels of 320.
      {"left of the sliding clip", TypeTransition::glissement, 1.5, {30, 90}, Qt::red},
      {"on the sliding clip", TypeTransition::glissement, 1.5, {50, 90}, Qt::blue},
      {"the end of the track keeps its last clip", TypeTransition::enchaine, 3.0, {160, 90}, Qt::blue},
  };
  for (const Cas& k : cas) {
    Scene s(projetAvec({video("a", "/f/rouge.mp4", 2), fondu(video("b", "/f/bleu.mp4", 2), k.transition)}));
    EXPECT_TRUE(proche(s.a(k.t).pixel(k.sonde), k.attendu)) << k.nom;
  }
}

TEST(ApercuMontage, UnFonduAuNoirAssombritLeClip) {
  Element a = video("a", "/f/rouge.mp4", 2);
  a.fonduEntree = 1;
  Scene s(projetAvec({a}));
  EXPECT_TRUE(proche(s.a(0.5).pixel(160, 90), QColor(128, 0, 0)));
  EXPECT_TRUE(proche(s.a(1.5).pixel(160, 90), Qt::red));
}

TEST(ApercuMontage, LaPremierePisteDeSuperpositionEstDessinéeAuDessus) {
  Projet projet = projetAvec({video("a", "/f/rouge.mp4", 4)});
  // A new track goes to the top of the list.
  Piste& bas = ajouterPiste(projet, TypePiste::superposition);
  Piste& haut = ajouterPiste(projet, TypePiste::superposition);
  Element vert = video("v", "/f/vert.mp4", 2);
  vert.echelle = 0.5;
  Element bleu = video("b", "/f/bleu.mp4", 2);
  bleu.echelle = 0.5;
  bleu.cx = 0.6;
  haut.elements.push_back(std::make_unique<Element>(vert));
  bas.elements.push_back(std::make_unique<Element>(bleu));
  ASSERT_LT(std::find_if(projet.pistes.begin(), projet.pistes.end(), [&](auto& p) { return p.get() == &haut; }),
            std::find_if(projet.pistes.begin(), projet.pistes.end(), [&](auto& p) { return p.get() == &bas; }));
  Scene s(std::move(projet));
  const QImage image = s.a(0.5);
  EXPECT_TRUE(proche(image.pixel(170, 90), Qt::green)) << "where both lie, the first track's clip";
  EXPECT_TRUE(proche(image.pixel(260, 90), Qt::blue));
  EXPECT_TRUE(proche(image.pixel(20, 90), Qt::red));
}

TEST(ApercuMontage, UnePisteMasqueeNeMontreQueLeFondEtLesSuperpositions) {
  Projet projet = projetAvec({video("a", "/f/rouge.mp4", 4)});
  projet.principale().masquee = true;
  projet.couleurFond = 0xFF102030;
  Scene s(std::move(projet));
  EXPECT_TRUE(proche(s.a(1).pixel(160, 90), QColor(0x10, 0x20, 0x30)));
}

TEST(ApercuMontage, UnQuartDeTourEtUnMiroirTournentPuisRetournentLImage) {
  Projet projet = projetAvec({video("a", "/f/rouge.mp4", 4)});
  projet.couleurFond = 0xFF000000;
  Piste& haut = ajouterPiste(projet, TypePiste::superposition);
  Element q = video("q", "/f/quart.mp4", 2);
  q.quartTours = 1;
  q.miroirH = true;
  haut.elements.push_back(std::make_unique<Element>(q));
  Scene s(std::move(projet));
  const QImage image = s.a(0.5);
  // Turned a quarter clockwise, the 180-pixel-high picture stands 101 wide and 180 high in the
  // middle; red is then top right, and the mirror brings it back to the top left.
  EXPECT_TRUE(proche(image.pixel(140, 40), Qt::red));
  EXPECT_TRUE(proche(image.pixel(180, 40), Qt::blue));
  EXPECT_TRUE(proche(image.pixel(140, 140), Qt::green));
  EXPECT_TRUE(proche(image.pixel(180, 140), Qt::white));
}

TEST(ApercuMontage, PendantLeDefilementLaMiniatureCouvreLImageDuLecteur) {
  Scene s(projetAvec({video("a", "/f/rouge.mp4", 4)}));
  EXPECT_TRUE(proche(s.a(1).pixel(160, 90), Qt::red));
  s.c->enScrub.fixer(true);
  EXPECT_TRUE(proche(s.a(1).pixel(160, 90), Qt::yellow));
}

TEST(ApercuMontage, UnFichierIllisibleMontreLAvis) {
  Scene s(projetAvec({video("a", "/f/rouge.mp4", 2)}));
  s.miniature = QImage();
  s.banc.fabrique->pretAuto = false;
  s.c->modifier([](Projet& p) { p.principale().elements[0]->source = QStringLiteral("/f/casse.mp4"); });
  QCoreApplication::processEvents();
  s.banc.fabrique->videoSur("/f/casse.mp4")->repondre(false);
  orvane_ui_test::poserTheme(false);
  EXPECT_TRUE(proche(s.a(1).pixel(4, 4), QColor(0x1F, 0x1F, 0x27)));
}

TEST(ImagesApercu, GardeQuaranteImagesDansLOrdreDArriveeEtNeRelitPasUnEchec) {
  int decodages = 0;
  ImagesApercu images([&decodages](QString chemin, int largeur) -> QCoro::Task<QImage> {
    ++decodages;
    EXPECT_EQ(largeur, 2048);
    if (chemin.contains("casse")) throw std::runtime_error("illisible");
    co_return uni(Qt::gray, {8, 8});
  });
  for (int i = 0; i <= 40; ++i) {
    EXPECT_TRUE(images.de(QStringLiteral("/i/%1.png").arg(i)).isNull()) << "decoded in the background";
  }
  orvane_ui_test::attendre([&] { return images.revision() == 41; });
  EXPECT_EQ(images.taille(), 40u);
  EXPECT_FALSE(images.de("/i/40.png").isNull());
  EXPECT_FALSE(images.de("/i/1.png").isNull());
  const int avant = decodages;
  EXPECT_TRUE(images.de("/i/0.png").isNull()) << "the first one in went first";
  for (int i = 0; i < 5; ++i) {
    images.de("/i/casse.png");
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(decodages, avant + 2) << "a file that failed is not decoded at every frame";
}

// More pictures on screen than the cache keeps: each arrival repaints, the repaint asks for all of
// them; were the ones it shows evicted for the newcomers, decoding and repainting would never end.
TEST(ImagesApercu, PlusDImagesALEcranQueGardeesNeBouclePas) {
  QHash<QString, int> decodages;
  ImagesApercu images([&decodages](QString chemin, int) -> QCoro::Task<QImage> {
    ++decodages[chemin];
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    co_return uni(Qt::gray, {8, 8});
  });
  constexpr int kALEcran = 60;
  int repeints = 0;
  int montrees = 0;
  const auto repeindre = [&] {
    ++repeints;
    montrees = 0;
    for (int i = 0; i < kALEcran; ++i) montrees += images.de(QStringLiteral("/i/%1.png").arg(i)).isNull() ? 0 : 1;
  };
  QObject::connect(&images, &ImagesApercu::revisionChangee, &images, repeindre, Qt::QueuedConnection);
  repeindre();
  ASSERT_TRUE(orvane_ui_test::attendre([&] { return montrees == kALEcran; }));
  QTest::qWait(20);
  const int repeintsApres = repeints;
  QTest::qWait(50);
  EXPECT_EQ(repeints, repeintsApres) << "the repaints stop once every picture is shown";
  EXPECT_LE(repeints, kALEcran + 1) << "one repaint per arrival at most";
  EXPECT_EQ(decodages.size(), kALEcran);
  for (auto it = decodages.cbegin(); it != decodages.cend(); ++it) EXPECT_EQ(it.value(), 1) << it.key().toStdString();
}

// Beyond the ceiling a picture is not kept and its arrival does not repaint.
TEST(ImagesApercu, AuDelaDuPlafondUneImageNeRedemandePasDeRepeint) {
  ImagesApercu images([](QString, int) -> QCoro::Task<QImage> {
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    co_return uni(Qt::gray, {8, 8});
  });
  const int kALEcran = static_cast<int>(ImagesApercu::kAuPlus) + 10;
  int repeints = 0;
  const auto repeindre = [&] {
    ++repeints;
    for (int i = 0; i < kALEcran; ++i) images.de(QStringLiteral("/i/%1.png").arg(i));
  };
  QObject::connect(&images, &ImagesApercu::revisionChangee, &images, repeindre, Qt::QueuedConnection);
  repeindre();
  ASSERT_TRUE(orvane_ui_test::attendre([&] { return images.taille() == ImagesApercu::kAuPlus; }));
  QTest::qWait(20);
  const int repeintsApres = repeints;
  QTest::qWait(50);
  EXPECT_EQ(repeints, repeintsApres) << "pictures that do not fit keep no repaint loop going";
  EXPECT_LE(repeints, static_cast<int>(ImagesApercu::kAuPlus) + 1) << "only the pictures kept repaint";
  EXPECT_EQ(images.taille(), ImagesApercu::kAuPlus);
}

}  // namespace

namespace {

TEST(ApercuMontage, ImagesEtTextesPassentParLePeintreDeCalques) {
  Projet projet = projetAvec({video("a", "/f/rouge.mp4", 4)});
  Piste& haut = ajouterPiste(projet, TypePiste::superposition);
  Element image;
  image.id = "i";
  image.type = TypeElement::image;
  image.source = "/i/photo.png";
  image.duree = 2;
  image.echelle = 0.5;
  image.cx = 0.25;
  Element texte;
  texte.id = "t";
  texte.type = TypeElement::texte;
  texte.duree = 2;
  texte.cx = 0.75;
  StyleTexte style = styleParDefaut();
  style.texte = QStringLiteral("████");
  style.ombre = false;
  style.couleur = 0xFF00FFFF;
  texte.texte = style;
  haut.elements.push_back(std::make_unique<Element>(image));
  haut.elements.push_back(std::make_unique<Element>(texte));
  ranger(projet);
  Scene s(std::move(projet));
  EXPECT_TRUE(proche(s.a(0.5).pixel(80, 90), Qt::red)) << "nothing before the picture is decoded";
  ASSERT_TRUE(orvane_ui_test::attendre([&] { return s.images.revision() > 0; }));
  const QImage vue = s.a(0.5);
  EXPECT_TRUE(proche(vue.pixel(80, 90), Qt::magenta));
  int cyan = 0;
  for (int x = 160; x < 320; ++x) cyan += proche(vue.pixel(x, 90), Qt::cyan, 40) ? 1 : 0;
  EXPECT_GT(cyan, 10) << "the text is painted on the right half";
}

}  // namespace

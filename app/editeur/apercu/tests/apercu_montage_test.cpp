/*
 * Renders small synthetic projects through ApercuMontage and checks single pixels of the result,
 * then drives the ImagesApercu picture cache with scripted decoders. Scene joins a controller, a
 * playback engine on fake players, the cache and the view; its a() moves the playhead, lets events
 * run and grabs the view. Each source file is a flat colour chosen by a word in its path, so a
 * probed pixel tells which layer was painted there. The cache tests count decodes and repaints
 * instead, and the last ones compare pictures drawn from reduced copies with the whole picture.
 */
#include <app/editeur/apercu/apercu_montage.h>

#include <app/editeur/modele/edition.h>
#include <app/editeur/lecture/tests/faux_lecteurs.h>
#include <app/editeur/rendu/peintre_calques.h>
#include <app/test_support/ui_test_support.h>

#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QHash>
#include <QTest>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// The default size is that of the view in Scene, so an unscaled clip maps pixel for pixel and the
// probes below can be read as picture coordinates.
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

// Members are destroyed in reverse order, so the view goes before the cache, the engine and the
// controller it was given by reference. The thumbnail callback captures this, so a Scene must stay
// where it was built.
struct Scene {
  BancLecture banc;
  std::unique_ptr<ControleurMontage> c;
  std::unique_ptr<MoteurLecture> moteur;
  ImagesApercu images{[](QString chemin, int) -> QCoro::Task<QImage> {
    if (chemin.endsWith("casse.png")) throw std::runtime_error("illisible");
    co_return uni(Qt::magenta, {64, 64});
  }};
  // Read by the thumbnail callback at each call, so a test can replace it after the view exists; a
  // null image means there is no thumbnail to show.
  QImage miniature = uni(Qt::yellow);
  std::unique_ptr<ApercuMontage> vue;

  explicit Scene(Projet projet) {
    // The players' pictures, set before the engine receives the environment. A path with none of
    // these words, such as casse.mp4, yields a null image.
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

  // Events run between the move and the grab so that whatever the move queued is handled before
  // the picture is taken. The result is in view pixels: with the default size, x runs from 0 to
  // 319 and y from 0 to 179.
  QImage a(double t) {
    c->deplacerTete(t);
    QCoreApplication::processEvents();
    return vue->grab().toImage();
  }
};

::testing::AssertionResult proche(QRgb obtenu, QColor attendu, int ecart = 6) {
  // Each channel may differ by `ecart` on its own, which absorbs the rounding of blends and
  // scaling: for an expected (128, 0, 127), (127, 0, 128) passes and (135, 0, 127) does not.
  const QColor o = QColor::fromRgb(obtenu);
  if (std::abs(o.red() - attendu.red()) <= ecart && std::abs(o.green() - attendu.green()) <= ecart &&
      std::abs(o.blue() - attendu.blue()) <= ecart) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << o.name().toStdString() << " instead of " << attendu.name().toStdString();
}

// Takes the element by value, so the caller's copy keeps its settings. The transition lasts 1 s,
// which makes a clip placed after a 2 s one start at 1 s.
Element fondu(Element e, TypeTransition type) {
  e.transition = type;
  e.dureeTransition = 1;
  return e;
}

TEST(ApercuMontage, LaBoiteGardeLesProportionsDuCanevasEtSeCentre) {
  // A 16:9 canvas is limited by the width here: 1000 × 9 / 16 = 562.5 high, which leaves 218.75
  // above and below. The portrait canvas gives the same numbers with the axes exchanged.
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
  // The exact glyphs depend on the font, so the scan only looks along the middle row for one pixel
  // that differs from the plain background sampled higher up, at y = 120.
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
  // Each case gets a new Scene, so no player or playhead state carries over. The two slide probes
  // stand 10 pixels either side of the moving edge at x = 40, clear of any smoothing on it.
  for (const Cas& k : cas) {
    Scene s(projetAvec({video("a", "/f/rouge.mp4", 2), fondu(video("b", "/f/bleu.mp4", 2), k.transition)}));
    EXPECT_TRUE(proche(s.a(k.t).pixel(k.sonde), k.attendu)) << k.nom;
  }
}

// An overlay that outlasts the main track stands on the background past the track's end, as the
// export renders it; on the end itself the track's last clip shows.
TEST(ApercuMontage, PasseLaFinDeLaPistePrincipaleLeFondParait) {
  Projet projet = projetAvec({video("a", "/f/rouge.mp4", 2)});
  projet.couleurFond = 0xFF204060;
  Element vert = video("v", "/f/vert.mp4", 4);
  vert.echelle = 0.5;
  ajouterPiste(projet, TypePiste::superposition).elements.push_back(std::make_unique<Element>(vert));
  Scene s(std::move(projet));
  // At scale 0.5 the centred overlay covers x 80 to 240 and y 45 to 135, so (10, 10) sees only
  // what lies under it and (160, 90) sees the overlay.
  EXPECT_TRUE(proche(s.a(2).pixel(10, 10), Qt::red)) << "on the main track's end";
  EXPECT_TRUE(proche(s.a(3).pixel(10, 10), QColor(0x20, 0x40, 0x60))) << "past it";
  EXPECT_TRUE(proche(s.a(3).pixel(160, 90), Qt::green)) << "the overlay";
}

TEST(ApercuMontage, UnFonduAuNoirAssombritLeClip) {
  Element a = video("a", "/f/rouge.mp4", 2);
  a.fonduEntree = 1;
  Scene s(projetAvec({a}));
  // Halfway through the 1 s fade-in the clip is at half strength over black: 255 × 0.5 gives 128.
  // At 1.5 s the fade is over and the red is full.
  EXPECT_TRUE(proche(s.a(0.5).pixel(160, 90), QColor(128, 0, 0)));
  EXPECT_TRUE(proche(s.a(1.5).pixel(160, 90), Qt::red));
}

TEST(ApercuMontage, LaPremierePisteDeSuperpositionEstDessinéeAuDessus) {
  Projet projet = projetAvec({video("a", "/f/rouge.mp4", 4)});
  // A new track goes to the top of the list.
  Piste& bas = ajouterPiste(projet, TypePiste::superposition);
  // `bas` still refers to its track after this insertion because the list holds tracks by pointer,
  // as the search below shows; only the pointers move.
  Piste& haut = ajouterPiste(projet, TypePiste::superposition);
  Element vert = video("v", "/f/vert.mp4", 2);
  vert.echelle = 0.5;
  Element bleu = video("b", "/f/bleu.mp4", 2);
  bleu.echelle = 0.5;
  bleu.cx = 0.6;
  haut.elements.push_back(std::make_unique<Element>(vert));
  bas.elements.push_back(std::make_unique<Element>(bleu));
  // Checks the premise first: should the new track not come before the older one, the colours
  // below would prove nothing about the drawing order.
  ASSERT_LT(std::find_if(projet.pistes.begin(), projet.pistes.end(), [&](auto& p) { return p.get() == &haut; }),
            std::find_if(projet.pistes.begin(), projet.pistes.end(), [&](auto& p) { return p.get() == &bas; }));
  Scene s(std::move(projet));
  const QImage image = s.a(0.5);
  // Green is centred at x = 160 and covers 80 to 240; blue is centred at 0.6 × 320 = 192 and
  // covers 112 to 272. So 170 lies in both, 260 in blue alone and 20 in neither.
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
  // The order of the two operations matters. The clockwise turn puts blue top left, red top right,
  // green bottom right and white bottom left, and the mirror then swaps left and right. Mirroring
  // first and turning afterwards would put white top left, where red is expected.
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
  // The player still holds its red picture at the same instant, so yellow can only come from the
  // thumbnail.
  s.c->enScrub.fixer(true);
  EXPECT_TRUE(proche(s.a(1).pixel(160, 90), Qt::yellow));
}

TEST(ApercuMontage, UnFichierIllisibleMontreLAvis) {
  Scene s(projetAvec({video("a", "/f/rouge.mp4", 2)}));
  s.miniature = QImage();
  // Set before the source changes, so the player on the new file waits for the answer the test
  // gives by hand through repondre().
  s.banc.fabrique->pretAuto = false;
  s.c->modifier([](Projet& p) { p.principale().elements[0]->source = QStringLiteral("/f/casse.mp4"); });
  QCoreApplication::processEvents();
  // The answer false stands for a file that cannot be opened. Events have run since the edit, so
  // the engine has had its chance to ask for a player on the new path.
  s.banc.fabrique->videoSur("/f/casse.mp4")->repondre(false);
  orvane_ui_test::poserTheme(false);
  // The thumbnail was made null so that nothing hides the notice. The probe sits in a corner, away
  // from text, and the theme is set first because the expected colour belongs to it.
  EXPECT_TRUE(proche(s.a(1).pixel(4, 4), QColor(0x1F, 0x1F, 0x27)));
}

TEST(ImagesApercu, GardeQuaranteImagesDansLOrdreDArriveeEtNeRelitPasUnEchec) {
  // Declared before the cache, whose decoder holds a reference to it, so the counter outlives the
  // decoder.
  int decodages = 0;
  ImagesApercu images([&decodages](QString chemin, int largeur) -> QCoro::Task<QImage> {
    ++decodages;
    EXPECT_EQ(largeur, 2048);
    if (chemin.contains("casse")) throw std::runtime_error("illisible");
    co_return uni(Qt::gray, {8, 8});
  });
  // Asks for 41 pictures, one more than are kept. The decoder finishes without suspending, yet
  // each first call must still answer null: a result reaches the caller only on a later call.
  for (int i = 0; i <= 40; ++i) {
    EXPECT_TRUE(images.de(QStringLiteral("/i/%1.png").arg(i)).isNull()) << "decoded in the background";
  }
  orvane_ui_test::attendre([&] { return images.revision() == 41; });
  EXPECT_EQ(images.taille(), 40u);
  // Both lookups are hits and start no decode, so `avant` below is taken with the count at rest.
  // Picture 1 is the oldest one left.
  EXPECT_FALSE(images.de("/i/40.png").isNull());
  EXPECT_FALSE(images.de("/i/1.png").isNull());
  const int avant = decodages;
  EXPECT_TRUE(images.de("/i/0.png").isNull()) << "the first one in went first";
  for (int i = 0; i < 5; ++i) {
    images.de("/i/casse.png");
    QCoreApplication::processEvents();
  }
  // The two extra decodes are picture 0, asked for again after its eviction, and the first request
  // for casse.png; the four later requests for that file add none.
  EXPECT_EQ(decodages, avant + 2) << "a file that failed is not decoded at every frame";
}

// More pictures on screen than the cache keeps: each arrival repaints, the repaint asks for all of
// them; were the ones it shows evicted for the newcomers, decoding and repainting would never end.
TEST(ImagesApercu, PlusDImagesALEcranQueGardeesNeBouclePas) {
  QHash<QString, int> decodages;
  // The path comes by value, so the coroutine frame owns it across the suspension. Counting before
  // the co_await records the request even if its result never arrives.
  ImagesApercu images([&decodages](QString chemin, int) -> QCoro::Task<QImage> {
    ++decodages[chemin];
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    co_return uni(Qt::gray, {8, 8});
  });
  // Above the 40 pictures kept in the previous test. Here the repaints keep asking for the
  // pictures between arrivals, whereas there nothing was asked for again until all had arrived.
  constexpr int kALEcran = 60;
  int repeints = 0;
  int montrees = 0;
  const auto repeindre = [&] {
    ++repeints;
    montrees = 0;
    for (int i = 0; i < kALEcran; ++i) montrees += images.de(QStringLiteral("/i/%1.png").arg(i)).isNull() ? 0 : 1;
  };
  // Queued, so a repaint runs from the event loop and not inside the signal that announces an
  // arrival, as a widget's update would. Each signal queues one repaint.
  QObject::connect(&images, &ImagesApercu::revisionChangee, &images, repeindre, Qt::QueuedConnection);
  repeindre();
  ASSERT_TRUE(orvane_ui_test::attendre([&] { return montrees == kALEcran; }));
  QTest::qWait(20);
  // The first wait lets repaints already queued run; the count is then compared across a second,
  // longer wait, where an endless loop would show as growth.
  const int repeintsApres = repeints;
  QTest::qWait(50);
  EXPECT_EQ(repeints, repeintsApres) << "the repaints stop once every picture is shown";
  // One direct call plus 60 arrivals gives 61 at most. Each picture decoded once also shows that
  // none was dropped and fetched again.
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
  // Ten pictures more than the ceiling, all asked for at every repaint, so ten are still missing
  // whenever the cache is full.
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
  // The first repaint is the direct call and each kept picture may add one. An arrival that was
  // not kept but still announced itself would push the count past this bound.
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
  // The square picture fits the 180-pixel height and is halved to 90 × 90, centred at 0.25 × 320 =
  // 80: it covers x 35 to 125, so the probe at 80 is well inside.
  image.echelle = 0.5;
  image.cx = 0.25;
  Element texte;
  texte.id = "t";
  texte.type = TypeElement::texte;
  texte.duree = 2;
  texte.cx = 0.75;
  StyleTexte style = styleParDefaut();
  // Solid block characters make the row through the middle cross wide areas of plain colour, and
  // with the shadow off nothing else tints them.
  style.texte = QStringLiteral("████");
  style.ombre = false;
  style.couleur = 0xFF00FFFF;
  texte.texte = style;
  haut.elements.push_back(std::make_unique<Element>(image));
  haut.elements.push_back(std::make_unique<Element>(texte));
  ranger(projet);
  Scene s(std::move(projet));
  EXPECT_TRUE(proche(s.a(0.5).pixel(80, 90), Qt::red)) << "nothing before the picture is decoded";
  // The first grab asked for the picture and so started its decoding; the revision rises once it
  // has arrived, and the next grab can paint it.
  ASSERT_TRUE(orvane_ui_test::attendre([&] { return s.images.revision() > 0; }));
  const QImage vue = s.a(0.5);
  EXPECT_TRUE(proche(vue.pixel(80, 90), Qt::magenta));
  int cyan = 0;
  // Only the right half is scanned, where the text is centred at x = 240. The wider tolerance of
  // 40 also counts pixels slightly softened at glyph edges.
  for (int x = 160; x < 320; ++x) cyan += proche(vue.pixel(x, 90), Qt::cyan, 40) ? 1 : 0;
  EXPECT_GT(cyan, 10) << "the text is painted on the right half";
}

}  // namespace

namespace {

// A photograph-like picture: soft gradients and a few broad waves, without one-pixel detail.
QImage photo(QSize taille) {
  QImage image(taille, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < taille.height(); ++y) {
    auto* ligne = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < taille.width(); ++x) {
      // u and v stay below 1, and the waves swing 127.5 either side of 127.5, so each channel
      // stays within 0 to 255. qRgb sets full alpha, which keeps the values valid in a
      // premultiplied format.
      const double u = double(x) / taille.width();
      const double v = double(y) / taille.height();
      const int r = int(127.5 + 127.5 * std::sin(6.0 * u + 2.0 * v));
      const int g = int(255 * v);
      const int b = int(127.5 + 127.5 * std::cos(9.0 * v - 4.0 * u));
      ligne[x] = qRgb(r, g, b);
    }
  }
  return image;
}

// Returned as a temporary, the cache is built directly in the caller's variable, as a QObject can
// be neither copied nor moved. The decoder keeps its own QImage handle and answers it for any
// path.
ImagesApercu imagesDe(const QImage& image) {
  return ImagesApercu([image](QString, int) -> QCoro::Task<QImage> { co_return image; });
}

// The first call starts the decoding and the wait polls until a picture comes back. If the wait
// gives up the result is null, which the callers assert against.
QImage decodee(ImagesApercu& images, const QString& chemin) {
  images.de(chemin);
  orvane_ui_test::attendre([&] { return !images.de(chemin).isNull(); });
  return images.de(chemin);
}

// Halved while it stays at least as wide as asked, each halving kept for the next frame.
TEST(ImagesApercu, UneImageReduiteResteAuMoinsAussiLargeQueDemande) {
  ImagesApercu images = imagesDe(photo({2048, 1366}));
  ASSERT_FALSE(decodee(images, "/i/photo.png").isNull());
  struct Cas {
    double largeur;
    QSize attendue;
  };
  // For 600, 2048 halves to 1024 and stops, since 512 would be too narrow. For 10, the halvings go
  // down to 16 because 8 is too narrow, with odd heights cut: 1366, 683, 341, 170, 85, 42, 21, 10.
  // For 0 they stop at 2 × 1, before a side reaches zero.
  for (const Cas& c : {Cas{2048, {2048, 1366}}, Cas{1500, {2048, 1366}}, Cas{1024, {1024, 683}}, Cas{600, {1024, 683}},
                       Cas{512, {512, 341}}, Cas{10, {16, 10}}, Cas{0, {2, 1}}}) {
    const QImage reduite = images.reduite("/i/photo.png", c.largeur);
    EXPECT_EQ(reduite.size(), c.attendue) << "for " << c.largeur << " px";
  }
  // Equal cache keys mean both calls hand out the same pixel data; a second scaling would give
  // equal pixels under another key.
  const qint64 avant = images.reduite("/i/photo.png", 600).cacheKey();
  EXPECT_EQ(images.reduite("/i/photo.png", 600).cacheKey(), avant) << "kept, not scaled again";
  EXPECT_TRUE(images.reduite("/i/absente.png", 100).isNull());
}

// An image layer drawn from its reduced copy shows what it shows drawn from the whole picture: on
// average within half a level of 255 a channel, and within 6 at any pixel.
TEST(ImagesApercu, UnCalqueDessineDeSaCopieReduiteMontreLeMemeTableau) {
  const QImage source = photo({2048, 1366});
  ImagesApercu images = imagesDe(source);
  ASSERT_FALSE(decodee(images, "/i/photo.png").isNull());
  for (const auto& [echelle, rotation] : {std::pair{0.4, 8.0}, std::pair{0.22, -30.0}, std::pair{0.7, 0.0}}) {
    Element e;
    e.id = QStringLiteral("i");
    e.type = TypeElement::image;
    e.echelle = echelle;
    e.rotation = rotation;
    // A null argument selects the reduced copy, any other image is drawn as it is. Everything else
    // is the same for both runs, so a difference can only come from the source pixels.
    auto peindre = [&](const QImage& image) {
      QImage toile(1280, 720, QImage::Format_ARGB32_Premultiplied);
      toile.fill(Qt::black);
      QPainter p(&toile);
      p.scale(1280.0 / 1920.0, 1280.0 / 1920.0);
      // Computed after p.scale, so the painter already carries the 2/3 factor from the 1920-wide
      // canvas to the 1280-wide target when the painted width is asked for.
      const double largeur = largeurPeinte(p, e, source.size(), 1920, 1080);
      const QImage lue = image.isNull() ? images.reduite("/i/photo.png", largeur) : image;
      // Halving stops when the next half would be narrower than asked, so the copy stays under
      // twice the painted width, plus 2 for rounding. Painted 600 wide, for example, it is 1024
      // against a limit of 1202. For the whole picture the limit is out of reach.
      EXPECT_LT(lue.width(), image.isNull() ? 2 * largeur + 2 : 1e9);
      // The original size goes along because a reduced copy's own proportions drift as odd heights
      // are cut: 512 × 341 is not quite the shape of 2048 × 1366.
      peindreImage(p, e, lue, 1920, 1080, 1, 1, std::nullopt, source.size());
      return toile;
    };
    const QImage entiere = peindre(source);
    const QImage reduite = peindre(QImage());
    double somme = 0;
    int pire = 0;
    for (int y = 0; y < entiere.height(); ++y) {
      const auto* a = reinterpret_cast<const QRgb*>(entiere.constScanLine(y));
      const auto* b = reinterpret_cast<const QRgb*>(reduite.constScanLine(y));
      for (int x = 0; x < entiere.width(); ++x) {
        for (int c = 0; c < 3; ++c) {
          // Shifts of 0, 8 and 16 pick blue, green and red. Alpha is left out, as both canvases
          // start opaque.
          const int ecart = std::abs(int((a[x] >> (8 * c)) & 0xFF) - int((b[x] >> (8 * c)) & 0xFF));
          somme += ecart;
          pire = std::max(pire, ecart);
        }
      }
    }
    const double moyenne = somme / (3.0 * entiere.width() * entiere.height());
    EXPECT_LE(moyenne, 0.5) << "scale " << echelle << ", turned " << rotation;
    EXPECT_LE(pire, 6) << "scale " << echelle << ", turned " << rotation;
  }
}

}  // namespace

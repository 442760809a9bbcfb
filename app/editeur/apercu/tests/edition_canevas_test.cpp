/*
 * Drives the preview widget with simulated mouse and keyboard input and checks what reaches the
 * project. An event goes to the view, which changes the clip through the controller; the tests
 * then read the clip back from the controller's project and undo once to see that a gesture made a
 * single step. Most cases share a fixture that shows the view and puts the playhead on the clips
 * before a box is asked for. Positions are computed in canvas coordinates and shifted to the
 * widget's just before they are sent.
 */
#include <app/editeur/apercu/apercu_montage.h>

#include <app/apparence/controles/tooltip_delay.h>
#include <app/editeur/modele/edition.h>
#include <app/test_support/infobulle_test_support.h>
#include <app/editeur/lecture/tests/faux_lecteurs.h>
#include <app/editeur/rendu/peintre_calques.h>
#include <app/test_support/ui_test_support.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QTest>
#include <QTextEdit>

#include <cmath>
#include <functional>

#include <gtest/gtest.h>

namespace {

// A 4 s text clip centred at (`cx`, `cy`), given as fractions of the canvas. Callers adjust the
// other fields on the returned value, as the capture does for the angle and the wording.
Element texte(const QString& id, double cx, double cy) {
  Element e;
  e.id = id;
  e.type = TypeElement::texte;
  e.duree = 4;
  e.cx = cx;
  e.cy = cy;
  StyleTexte style = styleParDefaut();
  style.texte = QStringLiteral("Titre");
  e.texte = style;
  return e;
}

// A 640 × 360 preview of a red main clip with two texts on one overlay track.
struct Canevas {
  // The order of these members matters: each is built from ones above it, and destruction runs in
  // reverse, so the view goes before the images, the engine and the controller it was given.
  BancLecture banc;
  std::unique_ptr<ControleurMontage> c;
  std::unique_ptr<MoteurLecture> moteur;
  ImagesApercu images{[](QString, int) -> QCoro::Task<QImage> { co_return QImage(); }};
  std::unique_ptr<ApercuMontage> vue;

  Canevas() {
    Projet projet = projetAvec({video("a", "/f/rouge.mp4", 4)});
    Piste& haut = ajouterPiste(projet, TypePiste::superposition);
    haut.elements.push_back(std::make_unique<Element>(texte("t", 0.3, 0.3)));
    c = controleurDe(std::move(projet));
    moteur = std::make_unique<MoteurLecture>(*c, banc.environnement());
    vue = std::make_unique<ApercuMontage>(*c, *moteur, images, nullptr, [](const QString&, double, double) { return QImage(); });
    vue->resize(640, 360);
    vue->show();
    // At 1 s both the main clip and the texts are on screen, so their boxes can be asked for; the
    // clips last 4 s.
    c->deplacerTete(1);
    QCoreApplication::processEvents();
  }

  // `id` must name a clip of the project, and for `boite` one that has a box: both results are
  // dereferenced at once.
  const Element& clip(const QString& id) const { return *c->projet().element(id); }
  BoiteEcran boite(const QString& id) const { return *vue->boiteDe(clip(id)); }
  // Rounds to whole pixels, so a drag can land up to half a pixel from the computed point on each
  // axis. Tests that measure a result either allow for this or rely on a magnet.
  QPoint ecran(QPointF p) const { return (p + vue->boite().topLeft()).toPoint(); }

  // Moves in eight steps so that the view sees a continuous drag. `touches` goes with the press
  // and the release; the moves are sent without it.
  void glisser(QPointF de, QPointF a, Qt::KeyboardModifiers touches = {}) {
    QTest::mousePress(vue.get(), Qt::LeftButton, touches, ecran(de));
    const int pas = 8;
    for (int i = 1; i <= pas; ++i) QTest::mouseMove(vue.get(), ecran(de + (a - de) * i / pas));
    QTest::mouseRelease(vue.get(), Qt::LeftButton, touches, ecran(a));
  }
};

TEST(EditionCanevas, UnTexteGlisseSAimanteAuCentreEnUneSeuleEtape) {
  Canevas k;
  k.c->selectionner(QStringLiteral("t"));
  const BoiteEcran b = k.boite("t");
  const QSizeF box = k.vue->boite().size();
  bool guideVu = false;
  // The drag is spelled out here instead of using `glisser`, because the guide must be looked at
  // while the button is still down.
  QTest::mousePress(k.vue.get(), Qt::LeftButton, {}, k.ecran(b.centre));
  // 0.2 of the box to the right, less 2 pixels: within the magnet.
  const QPointF arrivee = b.centre + QPointF(box.width() * 0.2 - 2, 0);
  for (int i = 1; i <= 8; ++i) {
    QTest::mouseMove(k.vue.get(), k.ecran(b.centre + (arrivee - b.centre) * i / 8));
    // On a 640 pixel box the seventh step is at about 0.472, too far from the centre; the eighth,
    // at about 0.497, is the one that snaps.
    guideVu = guideVu || k.vue->guideV();
  }
  EXPECT_TRUE(guideVu);
  EXPECT_EQ(k.clip("t").cx, 0.5) << "exactly on the centre line";
  QTest::mouseRelease(k.vue.get(), Qt::LeftButton, {}, k.ecran(arrivee));
  EXPECT_FALSE(k.vue->guideV()) << "the guide goes with the release";
  EXPECT_FALSE(k.c->gesteOuvert());
  k.c->annuler();
  EXPECT_DOUBLE_EQ(k.clip("t").cx, 0.3);
  // An empty history after one undo also shows that selecting the text recorded no step.
  EXPECT_FALSE(k.c->historique().peutAnnuler()) << "the whole drag was one undo step";
}

TEST(EditionCanevas, UnCoinAgranditEtLaPoigneeRondeTourne) {
  Canevas k;
  k.c->selectionner(QStringLiteral("t"));
  const BoiteEcran b = k.boite("t");
  const QSizeF cadre = edition_apercu::tailleCadre(b.taille);
  const QPointF coin = b.centre + QPointF(cadre.width() / 2, cadre.height() / 2);
  k.glisser(coin, b.centre + (coin - b.centre) * 2);
  // Twice the distance from the centre gives twice the scale; the tolerance covers the rounding to
  // whole pixels.
  EXPECT_NEAR(k.clip("t").echelle, 2, 0.05);

  // The box is read again because the round handle sits 21 pixels above the frame's top edge,
  // which the enlargement has moved.
  const BoiteEcran grand = k.boite("t");
  const QSizeF cadreGrand = edition_apercu::tailleCadre(grand.taille);
  const QPointF rond = grand.centre - QPointF(0, cadreGrand.height() / 2 + 21);
  // From straight above the centre to straight right of it: a quarter turn clockwise.
  k.glisser(rond, grand.centre + QPointF(80, 1));
  // 80 pixels right and 1 down is about 0.7° beyond the quarter turn, so the exact 90 comes from
  // the magnet.
  EXPECT_NEAR(k.clip("t").rotation, 90, 1e-9) << "drawn to the right angle";
  EXPECT_FALSE(k.c->gesteOuvert());
}

TEST(EditionCanevas, UnClicChoisitLeClipSousLePointeurEtLaMargeDeselectionne) {
  Canevas k;
  // Wider than the canvas: a margin on both sides of the picture.
  k.vue->resize(900, 360);
  QCoreApplication::processEvents();
  const QRectF canevas = k.vue->boite();
  // The margin clicks land at half this width, so without a real margin they would fall on the
  // canvas.
  ASSERT_GT(canevas.left(), 20);
  const BoiteEcran principal = k.boite("a");
  // Right of and below the middle of the main clip, well away from the text centred at (0.3, 0.3).
  const QPointF basDroite = principal.centre + QPointF(principal.taille.width() * 0.3, principal.taille.height() * 0.3);
  struct Cas {
    const char* ou;
    QPointF p;  // in the canvas's coordinates
    std::optional<QString> choisi;
  };
  // The order counts: each click starts from the selection the one before left, so the text is
  // clicked with nothing selected at first and later with the main clip selected.
  const Cas cas[] = {
      {"on the text", k.boite("t").centre, QStringLiteral("t")},
      {"in the margin left of the canvas", QPointF(-canevas.left() / 2, principal.centre.y()), std::nullopt},
      {"on the main clip's box", basDroite, QStringLiteral("a")},
      {"on the text over the selected main clip", k.boite("t").centre, QStringLiteral("t")},
      {"on the main clip beside the selected text", basDroite, QStringLiteral("a")},
      {"in the margin right of the canvas", QPointF(canevas.width() + canevas.left() / 2, 40), std::nullopt},
  };
  for (const Cas& c : cas) {
    QTest::mouseClick(k.vue.get(), Qt::LeftButton, {}, k.ecran(c.p));
    EXPECT_EQ(k.c->selection(), c.choisi) << c.ou;
  }
}

TEST(EditionCanevas, LeTexteSEditeSurPlaceEnUneEtapeEtSeFermeAuClicAcote) {
  Canevas k;
  const QPoint sur = k.ecran(k.boite("t").centre);
  QTest::mouseClick(k.vue.get(), Qt::LeftButton, {}, sur);
  QTest::mouseDClick(k.vue.get(), Qt::LeftButton, {}, sur);
  ASSERT_EQ(k.vue->edition(), QString("t"));
  // The keys typed below need the field to hold the focus, which may come after the double click
  // returns.
  ASSERT_TRUE(orvane_ui_test::attendre([&] { return k.vue->champ()->hasFocus(); }));
  EXPECT_EQ(k.vue->champ()->textCursor().selectedText(), "Titre") << "all of it selected";
  // Typing replaces the selected "Titre" and reaches the project at once, before the field closes.
  QTest::keyClicks(k.vue->champ(), "Bonjour le monde");
  EXPECT_EQ(k.clip("t").texte->texte, "Bonjour le monde");
  // Far from the text, whose centre is near (192, 108) on this canvas.
  QTest::mouseClick(k.vue.get(), Qt::LeftButton, {}, k.ecran({600, 300}));
  EXPECT_FALSE(k.vue->edition());
  EXPECT_FALSE(k.vue->champ()->isVisible());
  k.c->annuler();
  EXPECT_EQ(k.clip("t").texte->texte, "Titre") << "the typing was one undo step";
}

// The field once stayed open whatever the playhead did, and typing into it while its clip was off
// screen changed the stored text.
TEST(EditionCanevas, LeChampSeFermeQuandSonTexteNEstPlusMontreOuPlusChoisi) {
  struct Cas {
    const char* quoi;
    std::function<void(Canevas&)> action;
  };
  const Cas cas[] = {
      {"playback leaves the clip",
       [](Canevas& k) {
         k.moteur->lire();
         k.banc.tic(0);
         k.banc.tic(1500);  // from 1 s to 2.5 s, past the text's end at 2 s
       }},
      {"the selection changes", [](Canevas& k) { k.c->selectionner(QStringLiteral("a")); }},
      {"another text is edited",
       [](Canevas& k) {
         k.c->modifier(
             [](Projet& p) {
               for (auto& piste : p.pistes)
                 if (piste->type == TypePiste::superposition)
                   piste->elements.push_back(std::make_unique<Element>(texte("u", 0.7, 0.7)));
             },
             false);
         k.vue->editer(QStringLiteral("u"));
       }},
  };
  for (const Cas& c : cas) {
    // A fresh canvas for each case, since the actions move the playhead, the selection or the
    // tracks.
    Canevas k;
    // Cut to 2 s, the text is shown at the starting 1 s and gone at 2.5 s.
    k.c->modifier([](Projet& p) { p.element(QStringLiteral("t"))->duree = 2; }, false);
    k.vue->editer(QStringLiteral("t"));
    ASSERT_TRUE(orvane_ui_test::attendre([&] { return k.vue->champ()->hasFocus(); })) << c.quoi;
    QTest::keyClicks(k.vue->champ(), "Bonjour");
    c.action(k);
    // Holds for a closed field as well as for one now open on "u".
    EXPECT_NE(k.vue->edition(), QString("t")) << c.quoi;
    // A key on the closed field, or on whatever holds the focus now, reaches no text out of sight.
    if (!k.vue->edition()) QTest::keyClicks(k.vue->champ(), "Z");
    // In the case of the other text this may type into "u", which is allowed: what is checked is
    // that "t" keeps "Bonjour".
    if (QWidget* focus = QApplication::focusWidget()) QTest::keyClicks(focus, "Z");
    EXPECT_EQ(k.clip("t").texte->texte, "Bonjour") << c.quoi;
  }
}

TEST(EditionCanevas, UnePisteDeTexteAjouteeOuvreSonChamp) {
  Canevas k;
  k.c->ajouterPisteTexte();
  // Nothing here calls `editer`: adding the track must open the field by itself, possibly some
  // events later.
  ASSERT_TRUE(orvane_ui_test::attendre([&] { return k.vue->edition().has_value(); }));
  EXPECT_EQ(k.c->projet().element(*k.vue->edition())->type, TypeElement::texte);
  EXPECT_TRUE(k.vue->champ()->isVisible());
}

}  // namespace

namespace {

// Pictures to look at: a slide between two clips under a photo and a selected, turned text.
TEST(EditionCanevas, CaptureDUnApercuAvecTexteImageEtTransition) {
  BancLecture banc;
  // Gives each main clip its own colour, blue for the path with "un" and orange for the other, so
  // both sides of the slide can be told apart.
  banc.fabrique->images = [](const QString& chemin) {
    QImage image(320, 180, QImage::Format_RGB32);
    image.fill(chemin.contains("un") ? QColor(0x30, 0x60, 0xC0) : QColor(0xD0, 0x70, 0x30));
    return image;
  };
  Element b = video("b", "/f/deux.mp4", 3);
  b.transition = TypeTransition::glissement;
  b.dureeTransition = 1;
  Projet projet = projetAvec({video("a", "/f/un.mp4", 3), b});
  Piste& haut = ajouterPiste(projet, TypePiste::superposition);
  Element photo;
  photo.id = "i";
  photo.type = TypeElement::image;
  photo.source = "/i/photo.png";
  photo.duree = 5;
  photo.echelle = 0.3;
  photo.cx = 0.2;
  photo.cy = 0.25;
  photo.rotation = -8;
  Element titre = texte("t", 0.6, 0.75);
  titre.rotation = 10;
  titre.texte->texte = QStringLiteral("Aperçu en direct");
  haut.elements.push_back(std::make_unique<Element>(photo));
  haut.elements.push_back(std::make_unique<Element>(titre));
  ranger(projet);
  auto c = controleurDe(std::move(projet));
  MoteurLecture moteur(*c, banc.environnement());
  ImagesApercu images([](QString, int) -> QCoro::Task<QImage> {
    QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0x40, 0xA0, 0x60));
    co_return image;
  });
  ApercuMontage vue(*c, moteur, images, nullptr, [](const QString&, double, double) { return QImage(); });
  vue.resize(800, 450);
  vue.show();
  // The 3 s clips overlap for 1 s, from 2 s to 3 s, so 2.5 s is half-way through the slide, with
  // the photo and the title still on.
  c->deplacerTete(2.5);
  c->selectionner(QStringLiteral("t"));
  // Asks for the photo ahead of the capture and waits for the revision to move, so that the
  // picture is loaded when the view is drawn.
  images.de("/i/photo.png");
  ASSERT_TRUE(orvane_ui_test::attendre([&] { return images.revision() > 0; }));
  QCoreApplication::processEvents();
  const QImage capture = vue.grab().toImage();
  // Saving an image does not create its folder.
  QDir().mkpath(ORVANE_SCREENSHOTS_DIR);
  // Checks that the picture was written; its content is left to the eye.
  EXPECT_TRUE(capture.save(QStringLiteral(ORVANE_SCREENSHOTS_DIR "/apercu_montage.png")));
}


TEST(EditionCanevas, LesPoigneesDisentLeurGesteApres600ms) {
  Canevas k;
  k.c->selectionner(QStringLiteral("t"));
  QCoreApplication::processEvents();
  EXPECT_EQ(tooltipDelay(k.vue.get()), 600);
  const BoiteEcran b = k.boite("t");
  const QSizeF cadre = edition_apercu::tailleCadre(b.taille);
  const auto coin = orvane_ui_test::reposerPointeur(k.vue.get(), k.ecran(b.centre + QPointF(cadre.width() / 2, cadre.height() / 2)));
  EXPECT_EQ(coin.texte, QStringLiteral("Redimensionner"));
  // Accepts 540 ms and more, a tenth of slack on the 600 ms delay.
  EXPECT_GE(coin.apresMs, 600 * 9 / 10);
  // The same point above the frame by which the rotation test grabs the round handle.
  const auto rond = orvane_ui_test::reposerPointeur(k.vue.get(), k.ecran(b.centre - QPointF(0, cadre.height() / 2 + 21)));
  EXPECT_EQ(rond.texte, QStringLiteral("Tourner (Maj : par pas de 15°)"));
  EXPECT_GE(rond.apresMs, 600 * 9 / 10);
}

}  // namespace

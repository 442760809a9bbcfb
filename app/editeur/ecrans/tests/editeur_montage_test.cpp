/*
 * Drives the real editor screen through Qt events and checks what the user would see: panel
 * visibility, geometry, texts, messages, undo steps and saved files. Most tests build an Editeur
 * around a small project, show it at a chosen size and let the event loop settle before they read
 * any geometry. Widgets are found by object name, so renaming one in the screen breaks its test
 * here. Saves, imports and probes finish later, on the event loop, so their results are awaited
 * with patienter rather than read at once. Most projects point to a path that does not exist,
 * which is enough for layout; the tests of dropped tiles and of reopening make real media.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QDir>
#include <QSettings>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <app/editeur/ecrans/barres_editeur.h>
#include <app/apparence/controles/menu_orvane.h>
#include <app/apparence/controles/spinner.h>
#include <app/apparence/controles/themed_text.h>
#include <app/editeur/ecrans/commun_montage.h>
#include <app/editeur/controleur/controleur_montage.h>
#include <app/editeur/ecrans/decouverte.h>
#include "ecrans_test_support.h"
#include <app/editeur/ecrans/editeur_montage.h>
#include <app/editeur/modele/formats.h>
#include <app/editeur/ffmpeg/tests/media_test_support.h>
#include <app/editeur/panneaux/panneau_medias.h>
#include <app/editeur/timeline/mesures_timeline.h>
#include <app/editeur/timeline/plan_zone.h>
#include <app/editeur/timeline/timeline_montage.h>
#include <app/editeur/timeline/zone_pistes.h>
#include <app/navigation/navigateur.h>
#include <app/editeur/ecrans/outils_montage.h>
#include <app/apparence/polices.h>
#include <app/test_support/ui_test_support.h>

using namespace orvane_ui_test;

namespace {

// Holds one screen and the temporary world it works in. The order of the two members matters:
// ecran is destroyed first, while the folder of monde still exists for whatever the screen does on
// its way out.
struct Editeur {
  MondeMontage monde;
  std::unique_ptr<EditeurMontage> ecran;

  explicit Editeur(Projet projet, bool tourVu = true) : monde(tourVu) {
    ecran = std::make_unique<EditeurMontage>(std::move(projet), QStringList{}, QHash<QString, QString>{},
                                             monde.environnement());
  }
  // Shows the screen at an exact size. The resize may take effect only once the event loop runs,
  // so the size is awaited, and one more round of events lets the layouts place their children
  // before a test measures them.
  void montrer(int largeur, int hauteur) {
    ecran->resize(largeur, hauteur);
    ecran->show();
    patienter([&] { return ecran->width() == largeur && ecran->height() == hauteur; });
    QCoreApplication::processEvents();
  }
};

// Repeats the thresholds of the layout arithmetic on the real widgets, one pixel on each side of
// 900 and 1000. The timeline heights follow from the window: 0.38 x 700 = 266, while a window 400
// high falls back to 220.
TEST(EditeurMontage, DispositionSelonLaLargeurEtLaHauteur) {
  poserTheme(false);
  const struct {
    int largeur, hauteur;
    bool medias, proprietes;
    int timeline;
  } cas[] = {
      {899, 700, false, false, 266}, {900, 700, true, false, 266}, {999, 700, true, false, 266},
      {1000, 700, true, true, 266},  {1200, 400, true, true, 220},
  };
  for (const auto& c : cas) {
    Editeur e(projetAvecVideo(QStringLiteral("Essai"), QStringLiteral("/nulle/part/a.mp4"), 3));
    e.montrer(c.largeur, c.hauteur);
    EXPECT_EQ(shown(*e.ecran, "panneauMedias"), c.medias) << c.largeur;
    EXPECT_EQ(shown(*e.ecran, "panneauProprietes"), c.proprietes) << c.largeur;
    EXPECT_EQ(e.ecran->zoneTimeline()->height(), c.timeline) << c.largeur << "x" << c.hauteur;
  }
}

TEST(EditeurMontage, BarreDuHautSelonSaLargeur) {
  // Below 760 the format menu goes and the export button loses its text; from 1150 the save status
  // is written out. Under that width an icon stands in for the status, so the text and the icon
  // are never shown together.
  const struct {
    int largeur;
    bool menuFormat, statutTexte;
    const char* libelleExport;
  } cas[] = {{759, false, false, ""}, {760, true, false, "Exporter"}, {1149, true, false, "Exporter"},
             {1150, true, true, "Exporter"}};
  for (const auto& c : cas) {
    Editeur e(projetAvecVideo(QStringLiteral("Essai"), QStringLiteral("/nulle/part/a.mp4"), 3));
    e.montrer(c.largeur, 700);
    BarreHautMontage* barre = e.ecran->barreHaut();
    EXPECT_EQ(barre->width(), c.largeur);
    EXPECT_EQ(barre->menuFormat()->isVisibleTo(barre), c.menuFormat) << c.largeur;
    EXPECT_EQ(barre->statut()->isVisibleTo(barre), c.statutTexte) << c.largeur;
    EXPECT_EQ(barre->iconeStatut()->isVisibleTo(barre), !c.statutTexte) << c.largeur;
    EXPECT_EQ(barre->boutonExport()->text(), QString::fromUtf8(c.libelleExport)) << c.largeur;
    EXPECT_TRUE(barre->boutonExport()->isEnabled());
  }
  // A project without any clip has nothing to export, so its button must be disabled even where
  // the bar has all its room.
  Editeur vide(Projet(QStringLiteral("mvide"), QStringLiteral("Vide")));
  vide.montrer(1200, 700);
  EXPECT_FALSE(vide.ecran->barreHaut()->boutonExport()->isEnabled());
}

// The project's name fills the room the layout gives it, after every resize.
TEST(EditeurMontage, LeNomDuProjetPrendSaPlaceApresChaqueRedimensionnement) {
  // Long enough to be cut at 460 and 520, yet short enough to be shown whole at 1400, so that both
  // outcomes are exercised.
  const QString nom = QStringLiteral("Présentation du nouveau catalogue de printemps 2027");
  const QString crayon = QStringLiteral("  ✎");
  Editeur e(projetAvecVideo(nom, QStringLiteral("/nulle/part/a.mp4"), 3));
  // The window's own minimum, as the program sets it.
  e.ecran->setMinimumSize(460, 620);
  e.montrer(1400, 700);
  auto* bouton = part<QPushButton>(*e.ecran, "nomProjet");
  // The widths shrink, grow and come back to earlier values, so a name cut for the previous size
  // and not computed again would fail at the next step. The same width is reached from a wider and
  // from a narrower window.
  for (const int largeur : {1400, 460, 520, 1400, 520, 460}) {
    SCOPED_TRACE(largeur);
    e.ecran->resize(largeur, 700);
    ASSERT_TRUE(patienter([&] { return e.ecran->width() == largeur; }));
    QCoreApplication::processEvents();
    ASSERT_TRUE(bouton->text().endsWith(crayon)) << bouton->text().toStdString();
    // The pencil belongs to the button's text, so it is taken off here and its width is taken from
    // the room below; what remains is the name as the user reads it.
    const QString montre = bouton->text().chopped(crayon.size());
    const QFontMetrics mesure(bouton->font());
    // The style sheet's padding: 6 pixels each side.
    const int place = bouton->width() - 12 - mesure.horizontalAdvance(crayon);
    EXPECT_LE(mesure.horizontalAdvance(montre), place) << montre.toStdString();
    if (largeur == 1400) {
      EXPECT_EQ(montre, nom);
    }
    if (montre != nom) {
      EXPECT_TRUE(montre.endsWith(QChar(0x2026))) << montre.toStdString();
      // Fitting is not enough: a name cut too early would fit as well. The room left unused after
      // the ellipsis must stay under three average characters.
      EXPECT_LT(place - mesure.horizontalAdvance(montre), 3 * mesure.averageCharWidth()) << montre.toStdString();
    }
  }
}

// In a window 800 high the timeline starts at 0.38 x 800 = 304 and may grow to 800 - 300 = 500.
// The press at y = 3 and the move to y = -27 make 30 pixels upwards, hence avant + 30.
TEST(EditeurMontage, LaPoigneeAgranditLaTimelineVersLeHaut) {
  Editeur e(projetAvecVideo(QStringLiteral("Essai"), QStringLiteral("/nulle/part/a.mp4"), 3));
  e.montrer(1200, 800);
  auto* poignee = part<QWidget>(*e.ecran, "poigneeTimeline");
  const int avant = e.ecran->zoneTimeline()->height();
  QTest::mousePress(poignee, Qt::LeftButton, {}, QPoint(50, 3));
  // Made by hand to control both button fields: a move event is caused by no button, but the left
  // one must be reported as held for this to be a drag.
  QMouseEvent glisse(QEvent::MouseMove, QPointF(50, -27), poignee->mapToGlobal(QPointF(50, -27)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(poignee, &glisse);
  EXPECT_EQ(e.ecran->zoneTimeline()->height(), avant + 30);
  // Far beyond the top of the window, so that the upper limit decides the height and not the
  // distance travelled.
  QMouseEvent tropHaut(QEvent::MouseMove, QPointF(50, -2000), poignee->mapToGlobal(QPointF(50, -2000)), Qt::NoButton,
                       Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(poignee, &tropHaut);
  EXPECT_EQ(e.ecran->zoneTimeline()->height(), 500);
}

// The transport's time reads whole beside the media library, down to the window's smallest width
// (the program's window holds that minimum whatever its content asks); no button is covered or cut.
TEST(EditeurMontage, LeTempsDuTransportSeLitEnEntierATouteLargeur) {
  // Whether the time moves to a row above the buttons depends on the width and on the length of
  // the text: 62.5 s still needs its own row at 520 but not at 600. The clip of 3725.46 s lasts
  // over an hour, which makes for a longer time to fit.
  const struct {
    int largeur;
    double duree, tete;
    bool tempsAuDessus;
  } cas[] = {{460, 62.5, 33, true},       {520, 62.5, 33, true},   {600, 62.5, 33, false},
             {520, 3725.46, 3600, true},  {700, 3725.46, 3600, false}, {1200, 62.5, 33, false}};
  for (const auto& c : cas) {
    const std::string quoi = std::to_string(c.largeur) + " px, " + std::to_string(c.duree) + " s";
    Editeur e(projetAvecVideo(QStringLiteral("Essai"), QStringLiteral("/nulle/part/a.mp4"), c.duree));
    e.ecran->setMinimumSize(460, 620);
    e.montrer(c.largeur, 800);
    // Below 900 the library is closed by default and has to be opened; at 1200 it is already open,
    // and the same call would close it. The test needs it beside the transport because it takes
    // width away from it.
    if (!e.ecran->disposition().medias) e.ecran->basculerPanneauGauche();
    e.ecran->controleur().deplacerTete(c.tete);
    QCoreApplication::processEvents();
    ASSERT_TRUE(shown(*e.ecran, "panneauMedias")) << quoi;
    TransportMontage* t = e.ecran->transport();
    EXPECT_EQ(t->tempsAuDessus(), c.tempsAuDessus) << quoi;
    // With one row the transport is at most 44 high; a greater height must go together with the
    // time standing above the buttons, and with nothing else.
    EXPECT_EQ(t->height() > 44, c.tempsAuDessus) << quoi;
    EXPECT_LE(t->mapTo(e.ecran.get(), QPoint(t->width(), 0)).x(), c.largeur) << quoi;
    QLabel* temps = t->temps();
    // Run once after the head is placed and once more at the end of the project, since the time's
    // text changes with the head and a layout that suits the first text may be too narrow for the
    // second.
    auto verifier = [&](const char* quand) {
      QCoreApplication::processEvents();
      EXPECT_EQ(temps->text(), formatTemps(e.ecran->controleur().tete.valeur()) + QStringLiteral(" / ") +
                                   formatTemps(e.ecran->controleur().projet().duree())) << quoi << " " << quand;
      // A QLabel cuts a text that is too wide without any sign, so the text is measured in the
      // label's own font and compared with the room inside it.
      EXPECT_LE(QFontMetrics(temps->font()).horizontalAdvance(temps->text()), temps->contentsRect().width())
          << quoi << " " << quand << ": " << temps->text().toStdString();
      EXPECT_TRUE(t->rect().contains(temps->geometry())) << quoi << " " << quand;
      int gaucheLibre = 0;
      // The names are listed from left to right. The order matters, because gaucheLibre moves
      // along with them.
      for (const char* nom : {"debut", "imagePrecedente", "lecture", "imageSuivante", "fin", "pleinEcran"}) {
        auto* bouton = part<QWidget>(*t, nom);
        EXPECT_TRUE(bouton->isVisibleTo(t)) << quoi << " " << nom;
        // A button at its minimum size has been neither squeezed nor stretched by the layout.
        EXPECT_EQ(bouton->size(), bouton->minimumSize()) << quoi << " " << nom;
        EXPECT_TRUE(t->rect().contains(bouton->geometry())) << quoi << " " << nom;
        EXPECT_FALSE(bouton->geometry().intersects(temps->geometry())) << quoi << " " << nom;
        EXPECT_GE(bouton->x(), gaucheLibre) << quoi << " " << nom;
        // Asks which child lies at the button's centre: another answer would mean that something
        // covers it and would take its clicks.
        EXPECT_EQ(t->childAt(bouton->geometry().center()), bouton) << quoi << " " << nom;
        // QRect::right() is the last pixel inside the rectangle, so the next button may start one
        // further. A button at x = 10 that is 30 wide has right() = 39 and leaves 40 free.
        gaucheLibre = bouton->geometry().right() + 1;
      }
    };
    verifier("tête posée");
    // At the end the time reads at its longest; the button is reached where it is shown.
    QTest::mouseClick(part<QWidget>(*t, "fin"), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(e.ecran->controleur().tete.valeur(), e.ecran->controleur().projet().duree()) << quoi;
    verifier("à la fin");
  }
}

// Every tool of the bar above the timeline shows its whole icon and name, down to the window's
// smallest size beside the media library: the row scrolls sideways and its scroll bar covers no
// tool; no tool covers another and the bar covers no part of the timeline.
TEST(EditeurMontage, LesOutilsSeLisentEnEntierATouteLargeur) {
  // The row overflows at the three narrow sizes and fits at 1200, so both states of the scroll bar
  // are covered, the first of them at the smallest window allowed.
  const struct {
    int largeur, hauteur;
    bool defile;
  } cas[] = {{460, 620, true}, {520, 800, true}, {600, 800, true}, {1200, 800, false}};
  for (const auto& c : cas) {
    const std::string quoi = std::to_string(c.largeur) + "x" + std::to_string(c.hauteur);
    Editeur e(projetAvecVideo(QStringLiteral("Essai"), QStringLiteral("/nulle/part/a.mp4"), 3));
    e.ecran->setMinimumSize(460, 620);
    e.montrer(c.largeur, c.hauteur);
    if (!e.ecran->disposition().medias) e.ecran->basculerPanneauGauche();
    QCoreApplication::processEvents();
    ASSERT_TRUE(shown(*e.ecran, "panneauMedias")) << quoi;
    OutilsContextuels* barre = e.ecran->outils();
    // The bar is nested deeper than the screen's direct children, so its corner is mapped to the
    // screen's coordinates before the two rectangles are compared.
    const QRect dansLaFenetre(barre->mapTo(e.ecran.get(), QPoint(0, 0)), barre->size());
    EXPECT_TRUE(e.ecran->rect().contains(dansLaFenetre)) << quoi;
    EXPECT_EQ(barre->width(), c.largeur) << quoi;
    // The height must be the same with and without the scroll bar, so that the timeline does not
    // shift when the tools begin to overflow.
    EXPECT_EQ(barre->height(), 54) << quoi;
    EXPECT_EQ(barre->defilementMax() > 0, c.defile) << quoi;
    auto* defilement = part<QScrollBar>(*barre, "defilementOutils");
    EXPECT_EQ(defilement->isVisibleTo(barre), c.defile) << quoi;
    // The timeline's own parts lie beside the bar, none under it.
    auto* timeline = part<QWidget>(*e.ecran, "timeline");
    // The bar sits in a container of its own inside the timeline. The container is what gets
    // compared with the timeline's other direct children, because geometry() is relative to the
    // parent and these share one.
    auto* place = barre->parentWidget();
    EXPECT_TRUE(place->rect().contains(barre->geometry())) << quoi;
    for (QWidget* voisin : timeline->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      // The container would intersect itself, and a hidden neighbour may keep a geometry that no
      // longer means anything.
      if (voisin == place || !voisin->isVisibleTo(timeline)) continue;
      EXPECT_FALSE(voisin->geometry().intersects(place->geometry())) << quoi << " " << voisin->objectName().toStdString();
      EXPECT_TRUE(timeline->rect().contains(voisin->geometry())) << quoi << " " << voisin->objectName().toStdString();
    }
    EXPECT_TRUE(timeline->rect().contains(place->geometry())) << quoi;
    // The names are measured in this font and not in the button's font(), so it has to be changed
    // here if the tools come to draw their names in another one.
    const QFont police = Polices::texte(10.5);
    std::vector<QRect> pris;
    // The expected tools are computed from the controller's state, as the project stands, and
    // matched to buttons by name. A tool added later is therefore checked without any change here,
    // and one without a button stops the test.
    for (const OutilMontage& outil : calculerOutils(e.ecran->controleur())) {
      BoutonOutilNomme* b = barre->bouton(outil.nom);
      ASSERT_NE(b, nullptr) << quoi;
      const std::string nom = quoi + " " + outil.nom.toStdString();
      EXPECT_TRUE(b->isVisibleTo(barre)) << nom;
      EXPECT_LE(QFontMetrics(police).horizontalAdvance(outil.nom), b->contentsRect().width()) << nom;
      EXPECT_EQ(b->size(), b->sizeHint()) << nom;
      // The rectangles already accepted are compared with the new one, which covers each pair of
      // tools once.
      for (const QRect& autre : pris) EXPECT_FALSE(b->geometry().intersects(autre)) << nom;
      pris.push_back(b->geometry());
      // Scrolled into view, it is seen whole, above the scroll bar.
      barre->defiler(b->geometry().left() - 8);
      QCoreApplication::processEvents();
      // Taken after the scroll and in the bar's coordinates, since scrolling moves the button with
      // respect to the bar.
      const QRect r(b->mapTo(barre, QPoint(0, 0)), b->size());
      EXPECT_TRUE(barre->rect().contains(r)) << nom;
      if (c.defile) {
        EXPECT_FALSE(r.intersects(defilement->geometry())) << nom;
      }
      const QRect vu = b->visibleRegion().boundingRect();
      // The visible region leaves out what the ancestors clip, so it equals the full rectangle
      // only for a button seen whole. The bounding box is there to make a failure readable.
      EXPECT_EQ(b->visibleRegion(), QRegion(b->rect())) << nom << ": seen " << vu.width() << "x" << vu.height();
      EXPECT_EQ(barre->childAt(r.center()), b) << nom;
    }
  }
}

// From the smallest window up, with the panels the user shows, no part of the screen lies over
// another or past the window's edge, and none is squeezed below its own minimum. Where both panels
// and the preview with its transport cannot stand side by side, showing one panel hides the other.
TEST(EditeurMontage, AucunePartieNEnCouvreUneAutreATouteLargeur) {
  enum Geste { medias, proprietes };
  const struct {
    const char* nom;
    // The order is part of the case: where both panels do not fit, the one shown last stays, so
    // the two orders may end with different panels.
    std::vector<Geste> gestes;  // panels the user shows, in this order
  } choix[] = {{"as laid out", {}},
               {"media shown", {medias}},
               {"properties shown", {proprietes}},
               {"media then properties", {medias, proprietes}},
               {"properties then media", {proprietes, medias}}};
  // The sizes go from the smallest window to one where both panels are open by default. At 900 the
  // library alone is, and below that neither is.
  for (const QSize taille : {QSize(460, 620), QSize(520, 800), QSize(700, 800), QSize(900, 800), QSize(1200, 800)}) {
    for (const auto& c : choix) {
      const std::string quoi = std::to_string(taille.width()) + "x" + std::to_string(taille.height()) + ", " + c.nom;
      Editeur e(projetAvecVideo(QStringLiteral("Essai"), QStringLiteral("/nulle/part/a.mp4"), 3));
      e.ecran->setMinimumSize(460, 620);
      e.montrer(taille.width(), taille.height());
      for (const Geste g : c.gestes) {
        const bool montre = g == medias ? e.ecran->disposition().medias : e.ecran->disposition().proprietes;
        // The methods below toggle, so calling one for a panel that is already open would close
        // it. At 1200, for example, no call is made in any of the cases.
        if (montre) continue;
        if (g == medias) e.ecran->basculerPanneauGauche();
        else e.ecran->basculerPanneauDroit();
        QCoreApplication::processEvents();
      }
      auto* panneauMedias = part<QWidget>(*e.ecran, "panneauMedias");
      auto* panneauProprietes = part<QWidget>(*e.ecran, "panneauProprietes");
      if (!c.gestes.empty()) {
        // The last gesture wins, whatever the width: the panel it asked for must be on screen even
        // if the other had to go.
        EXPECT_TRUE((c.gestes.back() == medias ? panneauMedias : panneauProprietes)->isVisibleTo(e.ecran.get()))
            << quoi << ": the panel shown last";
      }
      // A panel narrowed for the preview keeps at least the media library's narrowest width.
      for (QWidget* panneau : {panneauMedias, panneauProprietes}) {
        if (panneau->isVisibleTo(e.ecran.get())) {
          EXPECT_GE(panneau->width(), 240) << quoi << ": " << panneau->objectName().toStdString();
        }
      }
      auto* zone = part<QWidget>(*e.ecran, "zoneApercu");
      // The screen's parts, in the window's coordinates.
      struct Partie {
        std::string nom;
        QRect place;
        QWidget* w;
      };
      std::vector<Partie> parties;
      // Keeps the visible parts and maps them all to the screen's coordinates, because they may
      // have different parents and geometry() could not be compared between them.
      const auto ajouter = [&](QWidget* w) {
        if (w->isVisibleTo(e.ecran.get())) {
          parties.push_back({w->objectName().toStdString(), QRect(w->mapTo(e.ecran.get(), QPoint(0, 0)), w->size()), w});
        }
      };
      for (const char* nom : {"barreHaut", "panneauMedias", "apercu", "transport", "panneauProprietes", "poigneeTimeline",
                              "zoneTimeline"}) {
        ajouter(part<QWidget>(*e.ecran, nom));
      }
      // Each part is checked by itself, then against those after it in the list, so that a pair is
      // tested once and no part is compared with itself.
      for (std::size_t i = 0; i < parties.size(); ++i) {
        const Partie& a = parties[i];
        EXPECT_TRUE(e.ecran->rect().contains(a.place)) << quoi << ": " << a.nom << " past the window's edge";
        // A layout given too little room can shrink a widget under what it asks for without any
        // overlap, so this is checked apart from the intersections.
        EXPECT_GE(a.w->width(), a.w->minimumSizeHint().width()) << quoi << ": " << a.nom << " squeezed";
        for (std::size_t j = i + 1; j < parties.size(); ++j) {
          EXPECT_FALSE(a.place.intersects(parties[j].place)) << quoi << ": " << a.nom << " over " << parties[j].nom;
        }
      }
      // The preview's zone is kept out of the list of pairs and is held only to the window's
      // edges.
      EXPECT_TRUE(e.ecran->rect().contains(QRect(zone->mapTo(e.ecran.get(), QPoint(0, 0)), zone->size()))) << quoi;
    }
  }
}

// The click-effects pill is the import's: its spinner before its text, centred 60 from the top.
TEST(EditeurMontage, LaPastilleDesEffetsDeClicTourneAvantSonTexte) {
  Editeur e(projetAvecVideo(QStringLiteral("Essai"), QStringLiteral("/nulle/part/a.mp4"), 3));
  e.montrer(1200, 800);
  ControleurMontage& c = e.ecran->controleur();
  EXPECT_FALSE(shown(*e.ecran, "pastilleEffets"));
  // The progress is a fraction that is shown rounded: 0.426 must read 43 %, where cutting the
  // decimals would give 42.
  c.progressionEffets.fixer(0.426);
  QCoreApplication::processEvents();
  auto* pastille = part<QWidget>(*e.ecran, "pastilleEffets");
  ASSERT_TRUE(pastille->isVisibleTo(e.ecran.get()));
  auto* spinner = pastille->findChild<Spinner*>();
  auto* texte = pastille->findChild<QLabel*>();
  ASSERT_NE(spinner, nullptr);
  ASSERT_NE(texte, nullptr);
  EXPECT_EQ(texte->text(), QStringLiteral("Préparation des effets de clic : 43 %"));
  EXPECT_EQ(spinner->size(), QSize(14, 14));
  EXPECT_TRUE(spinner->isVisibleTo(pastille));
  EXPECT_LT(spinner->geometry().right(), texte->geometry().left()) << "the spinner comes first";
  EXPECT_TRUE(pastille->rect().contains(texte->geometry()));
  EXPECT_EQ(pastille->y(), 60);
  // Halving whole pixels can move the centre by one, so a difference of one is accepted.
  EXPECT_LE(std::abs(pastille->geometry().center().x() - e.ecran->width() / 2), 1);
  // An empty value, as opposed to a fraction of 1, is what says that no preparation is running and
  // takes the pill away.
  c.progressionEffets.fixer(std::nullopt);
  QCoreApplication::processEvents();
  EXPECT_FALSE(shown(*e.ecran, "pastilleEffets"));
}

TEST(EditeurMontage, UnDepotDeDeuxFichiersFaitUnSeulImportDansLOrdre) {
  Editeur e(Projet(QStringLiteral("mvide"), QStringLiteral("Vide")));
  e.montrer(1200, 700);
  // Both spies are attached before the drop, since the import is announced while the drop event is
  // being handled.
  QSignalSpy imports(e.ecran.get(), &EditeurMontage::importLance);
  QSignalSpy messages(e.ecran.get(), &EditeurMontage::messageAffiche);
  QMimeData donnees;
  // The second name sorts before the first, so a sorted list would be noticed. The web address is
  // not a local file and must be left out of the import.
  donnees.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/b-second.mp4")), QUrl::fromLocalFile(QStringLiteral("/tmp/a-premier.mp4")),
                   QUrl(QStringLiteral("https://exemple.org/distant.mp4"))});
  QDragEnterEvent entree(QPoint(300, 300), Qt::CopyAction, &donnees, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(e.ecran.get(), &entree);
  EXPECT_TRUE(shown(*e.ecran, "voileDepot"));
  QDropEvent depot(QPointF(300, 300), Qt::CopyAction, &donnees, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(e.ecran.get(), &depot);
  EXPECT_FALSE(shown(*e.ecran, "voileDepot"));
  // One signal carrying two paths, and not two signals: the files of one drop form a single
  // import.
  ASSERT_EQ(imports.count(), 1);
  EXPECT_EQ(imports.at(0).at(0).toStringList(),
            (QStringList{QStringLiteral("/tmp/b-second.mp4"), QStringLiteral("/tmp/a-premier.mp4")}));
  // The import pill goes once the import ended, whatever it found.
  EXPECT_TRUE(patienter([&] { return e.ecran->importsEnCours() == 0; }));
  EXPECT_FALSE(shown(*e.ecran, "pastilleImport"));
  // Files that are not there are said so, not dropped in silence.
  ASSERT_TRUE(patienter([&] { return messages.count() > 0; }));
  // The messages follow the order of the drop, so the first one names the first file.
  EXPECT_EQ(messages.at(0).at(0).toString(), QStringLiteral("Fichier introuvable : /tmp/b-second.mp4"));
}

// A tile of the media panel dropped on the main track goes in where the pointer let it go.
TEST(EditeurMontage, UneTuileDeposeeSurLaTimelineSInsereSousLePointeurEnUneEtape) {
  QTemporaryDir dossier;
  const QString premier = dossier.filePath(QStringLiteral("premier.mp4"));
  const QString second = dossier.filePath(QStringLiteral("second.mp4"));
  // Real clips of 4 s and 2 s are made here: unlike the layout tests, this one needs the dropped
  // file to be inserted in the project.
  ASSERT_TRUE(fabriquerClip(premier, 4, true));
  ASSERT_TRUE(fabriquerClip(second, 2, true));
  Projet projet = projetAvecVideo(QStringLiteral("Dépôt"), premier, 4);
  projet.medias = {premier, second};
  Editeur e(std::move(projet));
  e.montrer(1280, 800);
  ControleurMontage& c = e.ecran->controleur();
  auto* timeline = e.ecran->findChild<TimelineMontage*>();
  auto* zone = e.ecran->findChild<ZonePistes*>();
  ASSERT_NE(timeline, nullptr);
  ASSERT_NE(zone, nullptr);
  // Converts a place in the project into a point of the track area: seconds times zoom less the
  // horizontal scroll, and the main track's top plus half its height less the vertical offset. At
  // 1 s the point is before 2 s, the middle of the 4 s clip.
  const EtatTimeline& etat = timeline->etat();
  const QString principale = c.projet().principale().id;
  // 1 s in, before the first clip's middle: the new clip goes first.
  const QPointF p(1 * etat.zoom() - etat.defilement(),
                  yDe(c.projet(), principale) + hauteurPiste(TypePiste::principale) / 2 - etat.decalagePistes());
  const std::unique_ptr<QMimeData> donnees = donneesGlisseMedia(second);
  // The events go to the track area itself and not to the screen, which would treat a dropped file
  // as an import.
  QDragEnterEvent entree(p.toPoint(), Qt::CopyAction, donnees.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(zone, &entree);
  EXPECT_TRUE(entree.isAccepted());
  EXPECT_FALSE(shown(*e.ecran, "voileDepot")) << "a file of the library is not imported again";
  QDropEvent depot(p, Qt::CopyAction, donnees.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(zone, &depot);
  // The clip may be added after the drop event has returned, so the count is awaited before the
  // order is read.
  ASSERT_TRUE(patienter([&] { return c.projet().principale().elements.size() == 2; }));
  EXPECT_EQ(c.projet().principale().elements[0]->source, second);
  EXPECT_EQ(c.projet().principale().elements[1]->source, premier);
  c.annuler();
  ASSERT_EQ(c.projet().principale().elements.size(), 1u);
  EXPECT_EQ(c.projet().principale().elements[0]->source, premier);
  // One undo has brought the first clip back alone. If the drop had recorded several steps, there
  // would still be something to undo here.
  EXPECT_FALSE(c.historique().peutAnnuler()) << "the drop was one undo step";
}

TEST(EditeurMontage, LeMemeMessageDeuxFoisSAfficheDeuxFois) {
  Editeur e(projetAvecVideo(QStringLiteral("Essai"), QStringLiteral("/nulle/part/a.mp4"), 3));
  e.montrer(1200, 700);
  QSignalSpy messages(e.ecran.get(), &EditeurMontage::messageAffiche);
  e.ecran->controleur().messageUtilisateur.fixer(QStringLiteral("Bonjour"));
  // The value is the same as before, so a notification sent for changes alone would give one
  // message. The user has to see a repeated event again.
  e.ecran->controleur().messageUtilisateur.fixer(QStringLiteral("Bonjour"));
  EXPECT_EQ(messages.count(), 2);
  EXPECT_EQ(part<QLabel>(*e.ecran, "message")->text(), QStringLiteral("Bonjour"));
}

TEST(EditeurMontage, UneDemandeDeReglageRouvreLesProprietesCachees) {
  Editeur e(projetAvecVideo(QStringLiteral("Essai"), QStringLiteral("/nulle/part/a.mp4"), 3));
  e.montrer(1200, 700);
  ASSERT_TRUE(shown(*e.ecran, "panneauProprietes"));
  // Closes the panel as the user would, which records a choice. The request that follows must win
  // over that choice as well as over the default.
  e.ecran->basculerPanneauDroit();
  EXPECT_FALSE(shown(*e.ecran, "panneauProprietes"));
  e.ecran->controleur().ouvrirReglage(QStringLiteral("vitesse"));
  EXPECT_TRUE(shown(*e.ecran, "panneauProprietes"));
  // On a narrow screen the request shows it too.
  Editeur etroit(projetAvecVideo(QStringLiteral("Essai"), QStringLiteral("/nulle/part/a.mp4"), 3));
  // At 900 the library is open by default but the properties are not, as they need 1000, so here
  // nobody has closed the panel.
  etroit.montrer(900, 700);
  ASSERT_FALSE(shown(*etroit.ecran, "panneauProprietes"));
  etroit.ecran->controleur().ouvrirReglage(QStringLiteral("volume"));
  EXPECT_TRUE(shown(*etroit.ecran, "panneauProprietes"));
}

TEST(EditeurMontage, BandeauDesFichiersIntrouvables) {
  Projet un = projetAvecVideo(QStringLiteral("Un"), QStringLiteral("/nulle/part/a.mp4"), 3);
  Editeur e1(std::move(un));
  e1.montrer(1200, 700);
  EXPECT_TRUE(shown(*e1.ecran, "bandeauAbsents"));
  // The tooltip is read because it holds the whole sentence. With one file missing it gives the
  // path; with several it gives their number and the first path.
  EXPECT_EQ(part<QLabel>(*e1.ecran, "texteAbsents")->toolTip(),
            QStringLiteral("Un fichier du projet est introuvable (déplacé ou supprimé) : /nulle/part/a.mp4"));
  Projet trois = projetAvecVideo(QStringLiteral("Trois"), QStringLiteral("/nulle/part/a.mp4"), 3);
  for (const char* s : {"/nulle/part/b.mp4", "/nulle/part/c.mp4"}) {
    // Copies the first clip and gives each copy its own id and source, so the project holds three
    // clips with three different missing files. The path serves as the id because it is already
    // unique.
    auto e = std::make_unique<Element>(*trois.principale().elements.front());
    e->id = QString::fromUtf8(s);
    e->source = QString::fromUtf8(s);
    trois.principale().elements.push_back(std::move(e));
  }
  Editeur e3(std::move(trois));
  e3.montrer(1200, 700);
  EXPECT_EQ(part<QLabel>(*e3.ecran, "texteAbsents")->toolTip(),
            QStringLiteral("3 fichiers du projet sont introuvables, dont /nulle/part/a.mp4"));
  QTest::mouseClick(part<QWidget>(*e3.ecran, "fermerAbsents"), Qt::LeftButton);
  EXPECT_FALSE(shown(*e3.ecran, "bandeauAbsents"));
}

TEST(EditeurMontage, EspaceDansUnChampTapeUnEspace) {
  Editeur e(projetAvecVideo(QStringLiteral("Essai"), QStringLiteral("/nulle/part/a.mp4"), 3));
  e.montrer(1200, 700);
  // The field is a child of the screen, which owns and deletes it. A key that the field did not
  // take would go up to the screen and start playback there, which is the mistake this test looks
  // for.
  auto* champ = new QLineEdit(e.ecran.get());
  champ->show();
  champ->setFocus();
  QTest::keyClick(champ, Qt::Key_Space);
  EXPECT_EQ(champ->text(), QStringLiteral(" "));
  EXPECT_FALSE(e.ecran->controleur().enLecture.valeur());
  // With the focus back on the screen the same key is the playback shortcut: one press starts, the
  // next one stops.
  e.ecran->setFocus();
  QTest::keyClick(e.ecran.get(), Qt::Key_Space);
  EXPECT_TRUE(e.ecran->controleur().enLecture.valeur());
  QTest::keyClick(e.ecran.get(), Qt::Key_Space);
  EXPECT_FALSE(e.ecran->controleur().enLecture.valeur());
}

TEST(EditeurMontage, EchapQuittePleinEcranPuisDeselectionne) {
  Projet p = projetAvecVideo(QStringLiteral("Essai"), QStringLiteral("/nulle/part/a.mp4"), 3);
  const QString id = p.principale().elements.front()->id;
  Editeur e(std::move(p));
  e.montrer(1200, 700);
  // A clip is selected before going full screen, so that both uses of Escape are possible at the
  // same time and their order can be seen.
  e.ecran->controleur().selectionner(id);
  QTest::keyClick(e.ecran.get(), Qt::Key_F);
  EXPECT_TRUE(e.ecran->pleinEcran());
  EXPECT_TRUE(shown(*e.ecran, "vuePleinEcran"));
  QTest::keyClick(e.ecran.get(), Qt::Key_Escape);
  EXPECT_FALSE(e.ecran->pleinEcran());
  // The first Escape is used up by leaving full screen, and the selection has to survive it.
  EXPECT_EQ(e.ecran->controleur().selection(), id);
  QTest::keyClick(e.ecran.get(), Qt::Key_Escape);
  EXPECT_FALSE(e.ecran->controleur().selection().has_value());
}

TEST(EditeurMontage, CtrlSDitEnregistreSeulementApresLaSauvegarde) {
  const struct {
    bool echoue;
    const char* message;
  } cas[] = {{false, "Projet enregistré."}, {true, "Le projet n'a pas pu être enregistré."}};
  for (const auto& c : cas) {
    Editeur e(projetAvecVideo(QStringLiteral("Essai"), QStringLiteral("/nulle/part/a.mp4"), 3));
    if (c.echoue) {
      // The project folder is a regular file: no save can succeed.
      QFile::remove(e.monde.projets);
      QDir().rmdir(e.monde.projets);
      QFile bloque(e.monde.projets);
      ASSERT_TRUE(bloque.open(QIODevice::WriteOnly));
    }
    // The screen is built again, so that in the failing case it starts with the project folder
    // already blocked. It uses the same world as the first one.
    e.ecran = std::make_unique<EditeurMontage>(projetAvecVideo(QStringLiteral("Essai"), QStringLiteral("/nulle/part/a.mp4"), 3),
                                               QStringList{}, QHash<QString, QString>{}, e.monde.environnement());
    e.montrer(1200, 700);
    QSignalSpy messages(e.ecran.get(), &EditeurMontage::messageAffiche);
    // The message waits for the save: it comes with the save's outcome known, however fast the save
    // was (on a busy machine its writer may be done before the key's handler goes on).
    std::optional<QString> statutAuMessage;
    // Keeps the status as it was at the first message; read after the wait, it might already have
    // changed and would prove nothing about the order.
    QObject::connect(e.ecran.get(), &EditeurMontage::messageAffiche, e.ecran.get(), [&] {
      if (!statutAuMessage) statutAuMessage = e.ecran->controleur().statutSauvegarde.valeur();
    });
    QTest::keyClick(e.ecran.get(), Qt::Key_S, Qt::ControlModifier);
    // Held down, the key repeats: no second save starts.
    QKeyEvent repetition(QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier, QString(), true);
    // The last argument of the event marks it as an automatic repeat, which a plain keyClick would
    // not do.
    QApplication::sendEvent(e.ecran.get(), &repetition);
    ASSERT_TRUE(patienter([&] { return messages.count() > 0; })) << c.message;
    EXPECT_EQ(statutAuMessage, c.echoue ? ControleurMontage::kStatutEchec : ControleurMontage::kStatutEnregistre);
    EXPECT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.at(0).at(0).toString(), QString::fromUtf8(c.message));
  }
}

TEST(EditeurMontage, QuitterEnregistreLesModificationsEnAttente) {
  MondeMontage monde;
  // The screen is pushed on a navigator, because leaving through its back button closes the page,
  // and that needs something to return to.
  Navigateur racine(std::make_unique<QWidget>());
  racine.resize(1200, 700);
  racine.show();
  Projet p = projetAvecVideo(QStringLiteral("Essai"), QStringLiteral("/nulle/part/a.mp4"), 3);
  const QString id = p.id;
  auto page = std::make_unique<EditeurMontage>(std::move(p), QStringList{}, QHash<QString, QString>{}, monde.environnement());
  // The navigator takes ownership of the page and may delete it once it is closed. A QPointer then
  // becomes null, where a plain pointer would dangle.
  QPointer<EditeurMontage> ecran = page.get();
  bool ferme = false;
  // The coroutine takes what it needs as parameters and captures nothing: the closure's captures
  // would have to outlive each suspension, while parameters are kept in the coroutine's own frame.
  // The references point to racine and ferme, which are still alive when the wait below ends.
  auto pousse = [](Navigateur& n, std::unique_ptr<QWidget> w, bool& f) -> QCoro::Task<> {
    co_await n.push(std::move(w));
    f = true;
  }(racine, std::move(page), ferme);
  ASSERT_TRUE(patienter([&] { return ecran && ecran->isVisible(); }));
  // Renames the project and leaves at once, without asking for a save, so that the change is still
  // pending when the back button is pressed.
  ecran->controleur().modifier([](Projet& pr) { pr.nom = QStringLiteral("Renommé"); });
  QTest::mouseClick(part<QWidget>(*ecran, "retour"), Qt::LeftButton);
  ASSERT_TRUE(patienter([&] { return ferme; }));
  // Reads the project back from the folder through a new storage object, so the name comes from
  // what was written and not from the screen's memory.
  const std::optional<Projet> lu = QCoro::waitFor(monde.stockage().charger(id));
  ASSERT_TRUE(lu.has_value());
  EXPECT_EQ(lu->nom, QStringLiteral("Renommé"));
}

TEST(EditeurMontage, LaVisiteDemarreSeulePuisSeSouvient) {
  // The second argument leaves the preferences without the key, so the world is that of someone
  // who has not yet seen the tour.
  Editeur e(projetAvecVideo(QStringLiteral("Essai"), QStringLiteral("/nulle/part/a.mp4"), 3), false);
  e.montrer(1200, 700);
  // Nothing here asks for the tour: it starts by itself after the screen is shown, and the first
  // step is number 0.
  ASSERT_TRUE(patienter([&] { return e.ecran->etape() == 0; }));
  ASSERT_NE(e.ecran->decouverte(), nullptr);
  // The screen under the tour takes no key.
  QTest::keyClick(e.ecran.get(), Qt::Key_Space);
  EXPECT_FALSE(e.ecran->controleur().enLecture.valeur());
  QTest::mouseClick(e.ecran->decouverte()->findChild<QWidget*>(QStringLiteral("suivant")), Qt::LeftButton);
  EXPECT_EQ(e.ecran->etape(), 1);
  QTest::mouseClick(e.ecran->decouverte()->findChild<QWidget*>(QStringLiteral("passer")), Qt::LeftButton);
  // An empty step means that no tour is running, which is different from being at step 0.
  EXPECT_FALSE(e.ecran->etape().has_value());
  // Opens the settings file again at each try, so what is checked is the key on disk, the one the
  // next start would read.
  EXPECT_TRUE(patienter([&] { return QSettings(e.monde.preferences, QSettings::IniFormat).value(MemoireDecouverte::kCle).toBool(); }));
  // The help button starts it again.
  QTest::mouseClick(part<QWidget>(*e.ecran, "visite"), Qt::LeftButton);
  // The key is already written at this point: it prevents the automatic start but not a start
  // asked for with the button.
  EXPECT_EQ(e.ecran->etape(), 0);
}

TEST(EditeurMontage, ChoisirLeFormatEnCoursAjouteUneEtape) {
  Editeur e(projetAvecVideo(QStringLiteral("Essai"), QStringLiteral("/nulle/part/a.mp4"), 3));
  e.montrer(1200, 700);
  auto* menu = e.ecran->barreHaut()->menuFormat()->findChild<QMenu*>(QStringLiteral("formats"));
  ASSERT_NE(menu, nullptr);
  EXPECT_NE(qobject_cast<MenuOrvane*>(menu), nullptr);
  // Read before the menu is used, to show that the undo step comes from the choice and was not
  // there from the opening.
  const auto avant = e.ecran->controleur().historique().peutAnnuler();
  menu->actions().at(0)->trigger();
  EXPECT_FALSE(avant);
  // The first entry is the format already in use, yet choosing it is recorded in the history like
  // any other choice.
  EXPECT_TRUE(e.ecran->controleur().historique().peutAnnuler());
  menu->actions().at(2)->trigger();
  EXPECT_EQ(e.ecran->controleur().projet().format, FormatProjet::vertical);
  // The check mark must follow the project's format after the change, and not stay on the entry
  // chosen before.
  EXPECT_TRUE(menu->actions().at(2)->isChecked());
}


TEST(EditeurMontage, ALaReouvertureLesMediasSontSondesEtLeursTuilesLeDisent) {
  // Files this run never probed stand for a project opened after a restart.
  QTemporaryDir dossier;
  Projet projet(QStringLiteral("mreouvert"), QStringLiteral("Rouvert"));
  // The clips last 1, 2, 3, 4 and 5 seconds, so each tile has a duration of its own and a mix-up
  // between files would show in the badges.
  for (int i = 0; i < 5; ++i) {
    const QString clip = dossier.filePath(QStringLiteral("clip%1.mp4").arg(i));
    ASSERT_TRUE(fabriquerClip(clip, 1 + i, true));
    projet.medias << clip;
  }
  const QString son = dossier.filePath(QStringLiteral("voix.wav"));
  ASSERT_TRUE(ffmpegReel({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                          QStringLiteral("sine=f=440:d=7"), son}));
  // The last path is never created: the missing file has to sit among the others without holding
  // back their durations.
  projet.medias << son << dossier.filePath(QStringLiteral("disparu.mp4"));
  Editeur e(std::move(projet));
  e.montrer(1280, 800);
  auto* panneau = e.ecran->findChild<PanneauMedias*>();
  ASSERT_NE(panneau, nullptr);
  // Collects the duration badges of the visible tiles. The missing file is expected to give none,
  // which is why five are awaited and not six.
  const auto badges = [&] {
    QStringList textes;
    for (auto* tuile : panneau->findChildren<QWidget*>(QStringLiteral("tuile"))) {
      if (!tuile->isVisible()) continue;
      if (auto* badge = tuile->findChild<QLabel*>(QStringLiteral("duree"))) textes << badge->text();
    }
    return textes;
  };
  // Six probes at once on a busy machine.
  ASSERT_TRUE(patienter([&] { return badges().size() == 5; }, 60000)) << badges().join(u' ').toStdString();
  // The texts follow the order of the project's media list, whatever order the probes answered in.
  EXPECT_EQ(badges(), (QStringList{QStringLiteral("0:01"), QStringLiteral("0:02"), QStringLiteral("0:03"),
                                   QStringLiteral("0:04"), QStringLiteral("0:05")}));
  // The sound is not among the tiles of the first tab, so the panel is switched before its
  // duration is looked for.
  panneau->montrerOnglet(1);
  // Gathers every visible themed text of the panel, since the sound's duration is written in a
  // line of text here and not in a badge; 7 s must read 0:07.
  const auto sousTitres = [&] {
    QStringList textes;
    for (auto* t : panneau->findChildren<ThemedText*>()) {
      if (t->isVisible()) textes << t->text();
    }
    return textes;
  };
  // The sound's probe may answer after the videos'.
  EXPECT_TRUE(patienter([&] { return sousTitres().contains(QStringLiteral("0:07")); }, 60000))
      << sousTitres().join(u'|').toStdString();
}

}  // namespace


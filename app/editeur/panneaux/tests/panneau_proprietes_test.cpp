/*
 * Drives the properties panel and its text editor as a user would, with clicks, drags and key
 * presses, and checks the result both in the project held by the controller and in the widgets.
 * Each test builds a small project, hands it to a bench that owns controller and panel, makes a
 * gesture, then reads the model and the controls back. Undo steps are counted by undoing them, so
 * a count also returns the project to its starting state. The last tests check nothing but that
 * pictures of the panel can be saved.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

#include <app/editeur/controleur/tests/controleur_test_support.h>
#include <app/apparence/controles/chip_choice.h>
#include <app/apparence/controles/choice_button.h>
#include <app/apparence/controles/snapped_slider.h>
#include <app/apparence/controles/themed_text.h>
#include <app/apparence/controles/toggle_switch.h>
#include <app/editeur/panneaux/controles_reglage.h>
#include <app/editeur/controleur/creation_elements.h>
#include <app/editeur/panneaux/editeur_texte.h>
#include <app/editeur/panneaux/panneau_proprietes.h>
#include <app/test_support/ui_test_support.h>

using namespace orvane_ui_test;

namespace {

const QString kTexte = QStringLiteral("t");

// A project with a 5-second video "v" on the main track and a text clip "t" on an overlay track.
Projet projetAvecTexte(std::optional<StyleTexte> style, bool verrouillee = false) {
  // The overlay track goes in at the front of the list, ahead of the main track, so pistes.front()
  // is the track with the text clip; the locked-track test relies on that. A style of nullopt
  // gives a text clip that has no style at all, which differs from a style with empty text.
  Element v = clipVideo(QStringLiteral("v"), 5);
  v.nom = QStringLiteral("plage.mp4");
  Projet p = projetAvec({v});
  Element t = elementTexte(StyleTexte{}, 0);
  t.id = kTexte;
  t.texte = std::move(style);
  auto piste = std::make_unique<Piste>(QStringLiteral("s"), TypePiste::superposition);
  piste->verrouillee = verrouillee;
  piste->elements.push_back(std::make_unique<Element>(std::move(t)));
  p.pistes.insert(p.pistes.begin(), std::move(piste));
  return p;
}

// Starts from the first preset and replaces only its text, so two calls with different texts agree
// on size, colours and the rest.
StyleTexte styleAvec(const QString& texte) {
  StyleTexte s = kStylesTexte[0].style();
  s.texte = texte;
  return s;
}

// The undo steps the controller holds, counted by undoing them all.
int pasAnnulables(ControleurMontage& c) {
  // This empties the undo history and changes the project: read whatever the gesture left in the
  // model before calling it. Afterwards the project is back as the bench received it, which the
  // slider test uses to compare the size with its first value.
  int n = 0;
  while (c.historique().peutAnnuler()) {
    c.annuler();
    ++n;
  }
  return n;
}

// The order of the members matters: they are destroyed in reverse, so the panel goes before the
// controller it was built on, and the controller before the disk given to it.
struct Banc {
  DisqueFactice disque;
  std::unique_ptr<ControleurMontage> c;
  std::unique_ptr<PanneauProprietes> panneau;

  explicit Banc(Projet p, std::optional<QString> selection = std::nullopt) {
    c = controleurSur(disque, std::move(p), std::chrono::milliseconds(5000));
    // The selection is made before the panel exists, so the panel has to read the current
    // selection while it is built and cannot count on a change signal.
    if (selection) c->selectionner(selection);
    panneau = std::make_unique<PanneauProprietes>(*c);
    // Tall enough for every section of a clip: no scroll bar takes width from the sliders.
    panneau->resize(300, 1600);
    panneau->show();
    // Lets the show and layout events run, so that the widgets have their real sizes before a drag
    // works out positions from them.
    QCoreApplication::processEvents();
  }
  // Searched again at each call, so it gives the editor the panel holds now, or null when there is
  // none.
  EditeurTexte* editeur() const { return panneau->findChild<EditeurTexte*>(); }
  // Reads the live model, not a copy, and needs the clip to have a style: for a clip made with
  // nullopt, call it only after a gesture has given it one.
  const StyleTexte& style() const { return *c->projet().element(kTexte)->texte; }
};

// One press, a move to each further x, and one release at the last x, all at mid-height. {150, 0}
// presses at 150, moves to 0 and releases there. The list must hold at least one position, since
// the first is read unchecked.
void glisser(SnappedSlider* g, std::initializer_list<int> xs) {
  const int y = g->height() / 2;
  auto it = xs.begin();
  QTest::mousePress(g, Qt::LeftButton, {}, QPoint(*it, y));
  for (++it; it != xs.end(); ++it) QTest::mouseMove(g, QPoint(*it, y));
  QTest::mouseRelease(g, Qt::LeftButton, {}, QPoint(*(xs.end() - 1), y));
}

// findChildren goes down through all levels, so labels nested inside sections are collected too.
QStringList textes(QWidget* w) {
  QStringList t;
  for (auto* x : w->findChildren<ThemedText*>()) t << x->text();
  return t;
}

TEST(PanneauProprietes, SansSelectionMontreLesReglagesDuProjet) {
  Banc b(projetAvecTexte(styleAvec(QStringLiteral("Bonjour"))));
  EXPECT_EQ(b.panneau->titre(), QStringLiteral("Projet"));
  const QStringList vus = textes(b.panneau.get());
  for (const char* attendu : {"Cliquez sur un élément de la timeline pour le régler.", "FORMAT", "COULEUR DE FOND",
                              "INFORMATIONS", "RACCOURCIS", "Espace", "Aperçu plein écran", "Ctrl+molette"}) {
    EXPECT_TRUE(vus.contains(QString::fromUtf8(attendu))) << attendu;
  }
  auto* formats = b.panneau->findChild<ChipChoice*>(QStringLiteral("choixFormat"));
  ASSERT_NE(formats, nullptr);
  ASSERT_EQ(formats->chips().size(), 5);
  EXPECT_EQ(formats->selected().toInt(), int(FormatProjet::original));
  // The two elements are the video "v" and the text clip "t", counted across both tracks.
  EXPECT_EQ(b.panneau->findChild<QLabel*>(QStringLiteral("infoElements"))->text(), QStringLiteral("2"));
  EXPECT_EQ(b.panneau->findChild<Nuancier*>()->indiceEntoure(), 1);  // black
}

TEST(PanneauProprietes, LeFormatVerticalChangeLeCanevasEnUnPasAnnulable) {
  Banc b(projetAvecTexte(styleAvec(QStringLiteral("Bonjour"))));
  auto* canevas = b.panneau->findChild<QLabel*>(QStringLiteral("infoCanevas"));
  const QString avant = canevas->text();
  auto* formats = b.panneau->findChild<ChipChoice*>(QStringLiteral("choixFormat"));
  formats->chips()[2]->click();  // vertical
  EXPECT_EQ(b.c->projet().format, FormatProjet::vertical);
  EXPECT_NE(canevas->text(), avant);
  // The chips are looked up again after the click, whereas the canvas label is kept from before
  // it: the test needs that label to outlive both the change and the undo.
  formats = b.panneau->findChild<ChipChoice*>(QStringLiteral("choixFormat"));
  EXPECT_EQ(formats->selected().toInt(), int(FormatProjet::vertical));
  b.c->annuler();
  EXPECT_EQ(b.c->projet().format, FormatProjet::original);
  EXPECT_EQ(canevas->text(), avant);
  // A single undo has emptied the history, so the click made exactly one step.
  EXPECT_FALSE(b.c->historique().peutAnnuler());
}

TEST(PanneauProprietes, LEnteteNommeLeGenreEtLeClip) {
  struct Cas {
    std::optional<StyleTexte> style;
    QString selection;
    QString titre;
  };
  // An empty text and a missing style must give the same title, with nothing after the separator.
  // The video takes its title from the element's name, the text clip from its text.
  const Cas cas[] = {
      {styleAvec(QStringLiteral("Bonjour")), kTexte, QStringLiteral("Texte · Bonjour")},
      {styleAvec(QString()), kTexte, QStringLiteral("Texte · ")},
      {std::nullopt, kTexte, QStringLiteral("Texte · ")},
      {std::nullopt, QStringLiteral("v"), QStringLiteral("Vidéo · plage.mp4")},
  };
  for (const Cas& k : cas) {
    Banc b(projetAvecTexte(k.style), k.selection);
    EXPECT_EQ(b.panneau->titre(), k.titre);
    b.panneau->findChild<Petit*>(QStringLiteral("deselectionner"))->click();
    EXPECT_EQ(b.panneau->titre(), QStringLiteral("Projet"));
  }
}

TEST(EditeurTexte, UnGlisserDeLaTailleFaitUnPasEtGardeSaGlissiere) {
  Banc b(projetAvecTexte(styleAvec(QStringLiteral("Bonjour"))), kTexte);
  EditeurTexte* e = b.editeur();
  ASSERT_NE(e, nullptr);
  // A QPointer turns null if the slider is destroyed, so the ASSERT in the loop catches a panel
  // that rebuilds its controls in the middle of a drag.
  QPointer<SnappedSlider> g = e->taille()->glissiere();
  const double avant = b.style().taille;
  const int y = g->height() / 2;
  QTest::mousePress(g, Qt::LeftButton, {}, QPoint(20, y));
  for (int x : {40, 60, 80, 100}) {
    QTest::mouseMove(g, QPoint(x, y));
    // Runs whatever the panel has queued in answer to the move before the checks, so a delayed
    // rebuild would show here and not after the drag.
    QCoreApplication::processEvents();
    // Every change of the project shows the new size in the same slider, under the pointer.
    ASSERT_TRUE(g);
    EXPECT_EQ(b.editeur(), e);
    EXPECT_EQ(e->taille()->texteValeur(), textePourcent(b.style().taille));
  }
  QTest::mouseRelease(g, Qt::LeftButton, {}, QPoint(100, y));
  EXPECT_NE(b.style().taille, avant);
  // A second drag of the same slider, starting where the first ended. It must not merge with the
  // first: each press-to-release is a step of its own, hence the count of 2.
  glisser(g, {100, 130, 150});
  EXPECT_EQ(pasAnnulables(*b.c), 2);
  EXPECT_DOUBLE_EQ(b.style().taille, avant);
}

TEST(EditeurTexte, TaperPuisGlisserPuisTaperFaitTroisPas) {
  Banc b(projetAvecTexte(styleAvec(QString())), kTexte);
  EditeurTexte* e = b.editeur();
  e->champ()->setFocus();
  // The five key presses count as one step. The drag closes that run of typing, so the later "!!"
  // opens a new one: typing, drag, typing makes 3.
  QTest::keyClicks(e->champ(), QStringLiteral("Salut"));
  EXPECT_EQ(b.style().texte, QStringLiteral("Salut"));
  glisser(e->taille()->glissiere(), {30, 90});
  QTest::keyClicks(e->champ(), QStringLiteral("!!"));
  EXPECT_EQ(b.style().texte, QStringLiteral("Salut!!"));
  // The "!!" lands at the end only if refreshing the editor during the drag leaves the text cursor
  // where it was.
  EXPECT_EQ(e->champ()->toPlainText(), QStringLiteral("Salut!!"));
  EXPECT_EQ(pasAnnulables(*b.c), 3);
}

TEST(EditeurTexte, UnClipSansStyleMontreLeStyleParDefautEtUnChampVide) {
  Banc b(projetAvecTexte(std::nullopt), kTexte);
  EditeurTexte* e = b.editeur();
  EXPECT_TRUE(e->champ()->toPlainText().isEmpty());
  EXPECT_EQ(e->taille()->texteValeur(), QStringLiteral("7,0 %"));
  EXPECT_TRUE(e->gras()->actif());
  EXPECT_TRUE(e->ombre()->valeur());
  EXPECT_TRUE(e->alignement(AlignementTexte::centre)->actif());
  EXPECT_EQ(e->contour()->texteValeur(), QStringLiteral("Aucun"));
  EXPECT_FALSE(e->couleurContour()->isVisible());
  e->champ()->setFocus();
  QTest::keyClicks(e->champ(), QStringLiteral("a"));
  // The whole style is compared, so the first key typed must store every default value along with
  // the text, not the text alone.
  StyleTexte attendu = styleTexteParDefaut();
  attendu.texte = QStringLiteral("a");
  EXPECT_EQ(b.style(), attendu);
}

TEST(EditeurTexte, UnPresetRemplaceLeStyleMaisGardeLeTexte) {
  // Finds the preset by name, so reordering the table does not break the test. The same index then
  // picks the chip, which requires the chips to follow the order of kStylesTexte; -1 stops the
  // test before it is used.
  const int alerte = [] {
    for (std::size_t i = 0; i < kStylesTexte.size(); ++i) {
      if (kStylesTexte[i].nom == QStringLiteral("Alerte")) return int(i);
    }
    return -1;
  }();
  ASSERT_GE(alerte, 0);
  const std::pair<std::optional<StyleTexte>, QString> cas[] = {
      {styleAvec(QStringLiteral("Mon titre")), QStringLiteral("Mon titre")},
      {std::nullopt, QString()},
  };
  for (const auto& [style, texte] : cas) {
    Banc b(projetAvecTexte(style), kTexte);
    b.editeur()->presets()->chips()[alerte]->click();
    StyleTexte attendu = kStylesTexte[std::size_t(alerte)].style();
    attendu.texte = texte;
    EXPECT_EQ(b.style(), attendu);
    EXPECT_EQ(b.editeur()->champ()->toPlainText(), texte);
    // Counted last, because undoing takes the clip of the second case back to having no style, and
    // style() could no longer be read.
    EXPECT_EQ(pasAnnulables(*b.c), 1);
  }
}

TEST(EditeurTexte, ReglagesDuStyle) {
  // One row per setting: depart alters the style before the bench is built, geste acts on the
  // editor, and verifier sees both the stored style and the editor as it stands after pending
  // events.
  struct Cas {
    const char* nom;
    std::function<void(StyleTexte&)> depart;
    std::function<void(EditeurTexte&)> geste;
    std::function<void(const StyleTexte&, EditeurTexte&)> verifier;
  };
  const Cas cas[] = {
      {"contour presque nul", [](StyleTexte& s) { s.contour = 0.05; },
       [](EditeurTexte& e) {
         // The left end of the slider asks for 0; anything under 0.005 is stored as none.
         glisser(e.contour()->glissiere(), {150, 0});
       },
       [](const StyleTexte& s, EditeurTexte& e) {
         EXPECT_EQ(s.contour, 0);
         EXPECT_EQ(e.contour()->texteValeur(), QStringLiteral("Aucun"));
         EXPECT_FALSE(e.couleurContour()->isVisible());
       }},
      {"fond rouge transparent", [](StyleTexte& s) { s.fond = true; s.couleurFond = 0xCC000000; },
       [](EditeurTexte& e) { e.couleurFond()->pastille(3)->click(); },
       [](const StyleTexte& s, EditeurTexte& e) {
         // Choosing a swatch for the background replaces the colour but keeps the opacity:
         // 0xCC000000 becomes 0xCCFF453A. The next case shows that text colour differs, as
         // 0x80FFFFFF becomes 0xFFFF453A, fully opaque.
         EXPECT_EQ(s.couleurFond, 0xCCFF453A);
         EXPECT_EQ(e.couleurFond()->indiceEntoure(), 3);
       }},
      {"texte rouge opaque", [](StyleTexte& s) { s.couleur = 0x80FFFFFF; },
       [](EditeurTexte& e) {
         // The ring is on swatch 0 even though the stored white is half transparent, so opacity
         // does not stop a swatch from matching.
         EXPECT_EQ(e.couleur()->indiceEntoure(), 0);
         e.couleur()->pastille(3)->click();
       },
       [](const StyleTexte& s, EditeurTexte&) { EXPECT_EQ(s.couleur, 0xFFFF453A); }},
      {"police inconnue gardée", [](StyleTexte& s) { s.police = QStringLiteral("Papyrus"); },
       [](EditeurTexte& e) {
         // A font that is not in the list shows entry 0, but that is display only: changing
         // another setting, here bold, must not write entry 0's font into the style.
         EXPECT_EQ(e.police()->currentIndex(), 0);
         e.gras()->click();
       },
       [](const StyleTexte& s, EditeurTexte&) { EXPECT_EQ(s.police, QStringLiteral("Papyrus")); }},
      {"police choisie", [](StyleTexte&) {},
       [](EditeurTexte& e) { e.police()->activated(4); },
       [](const StyleTexte& s, EditeurTexte& e) {
         EXPECT_EQ(s.police, QStringLiteral("Georgia"));
         // Emitting activated does not itself move the combo box, so index 4 here shows that the
         // editor refreshed it from the stored font.
         EXPECT_EQ(e.police()->currentIndex(), 4);
       }},
      {"gras et alignement", [](StyleTexte& s) { s.gras = false; },
       [](EditeurTexte& e) {
         e.gras()->click();
         e.alignement(AlignementTexte::droite)->click();
       },
       [](const StyleTexte& s, EditeurTexte& e) {
         EXPECT_TRUE(s.gras);
         EXPECT_EQ(s.alignement, AlignementTexte::droite);
         EXPECT_TRUE(e.alignement(AlignementTexte::droite)->actif());
         EXPECT_FALSE(e.alignement(AlignementTexte::centre)->actif());
       }},
      {"fond arrondi", [](StyleTexte& s) { s.fond = false; },
       [](EditeurTexte& e) {
         // The background's colour swatches are shown only while the background is on, so they
         // must appear once the switch is clicked.
         EXPECT_FALSE(e.couleurFond()->isVisible());
         e.fond()->bouton()->click();
       },
       [](const StyleTexte& s, EditeurTexte& e) {
         EXPECT_TRUE(s.fond);
         EXPECT_TRUE(e.couleurFond()->isVisible());
       }},
  };
  for (const Cas& k : cas) {
    SCOPED_TRACE(k.nom);
    StyleTexte s = styleAvec(QStringLiteral("Bonjour"));
    k.depart(s);
    Banc b(projetAvecTexte(s), kTexte);
    k.geste(*b.editeur());
    QCoreApplication::processEvents();
    k.verifier(b.style(), *b.editeur());
  }
}

TEST(EditeurTexte, UneTailleHorsPlageNeChangePasLeModele) {
  StyleTexte s = styleAvec(QStringLiteral("Grand"));
  s.taille = 0.3;
  Banc b(projetAvecTexte(s), kTexte);
  // The label tells the true size while the slider stops at its maximum: 0.3 reads 30,0 % with the
  // handle at 0.25. Showing that clamped value must not send it back to the model, or merely
  // selecting the clip would shrink the text and add an undo step.
  EXPECT_EQ(b.editeur()->taille()->texteValeur(), QStringLiteral("30,0 %"));
  EXPECT_DOUBLE_EQ(b.editeur()->taille()->glissiere()->value(), 0.25);
  EXPECT_DOUBLE_EQ(b.style().taille, 0.3);
  EXPECT_FALSE(b.c->historique().peutAnnuler());
}

TEST(PanneauProprietes, UnAutreUndoRemetLeTexteDansLeChamp) {
  Banc b(projetAvecTexte(styleAvec(QStringLiteral("Avant"))), kTexte);
  // Changes the text through the controller, not the field, so the field has to follow the model
  // in both directions.
  b.c->reglerSelection([](Element& e) { e.texte->texte = QStringLiteral("Après"); });
  EXPECT_EQ(b.editeur()->champ()->toPlainText(), QStringLiteral("Après"));
  b.c->annuler();
  EXPECT_EQ(b.editeur()->champ()->toPlainText(), QStringLiteral("Avant"));
  EXPECT_FALSE(b.c->historique().peutAnnuler());  // putting the text back made no step of its own
}

TEST(PanneauProprietes, LesDemandesDeReglage) {
  Banc b(projetAvecTexte(styleAvec(QStringLiteral("Bonjour"))), kTexte);
  // No section of a text clip answers "vitesse": the request waits.
  b.c->ouvrirReglage(QStringLiteral("vitesse"));
  QCoreApplication::processEvents();
  EXPECT_TRUE(b.c->demandeReglage.valeur().has_value());

  SectionReglage* texte = b.panneau->section(QStringLiteral("texte"));
  ASSERT_NE(texte, nullptr);
  // The same section is asked for twice in a row. Answering clears the request, which lets the
  // second one, with the same name, count as new; it also replaces the "vitesse" request still
  // waiting.
  for (int fois = 0; fois < 2; ++fois) {
    b.c->ouvrirReglage(QStringLiteral("texte"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(texte->enEvidence()) << fois;
    EXPECT_FALSE(b.c->demandeReglage.valeur().has_value());
  }
  // The highlight ends by itself, then its brightness fades down to exactly 0. Both waits keep the
  // event loop running and stop as soon as the condition holds.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !texte->enEvidence(); }, 5000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return texte->eclat() == 0; }, 5000));
}

// The frame's highlight comes on over a quarter of a second rather than at once.
TEST(PanneauProprietes, LEclatDUneSectionVientEnUnQuartDeSeconde) {
  Banc b(projetAvecTexte(styleAvec(QStringLiteral("Bonjour"))), kTexte);
  SectionReglage* texte = b.panneau->section(QStringLiteral("texte"));
  ASSERT_NE(texte, nullptr);
  QElapsedTimer montre;
  // Started before the request, so the measured time can only be longer than the rise itself; 240
  // leaves a few milliseconds below the quarter second for timer rounding.
  montre.start();
  b.c->ouvrirReglage(QStringLiteral("texte"));
  EXPECT_TRUE(texte->enEvidence());
  EXPECT_LT(texte->eclat(), 1.0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return texte->eclat() == 1.0; }, 5000));
  EXPECT_GE(montre.elapsed(), 240);
}

TEST(PanneauProprietes, UneDemandeFaiteAvantLaSectionEstRepondueApresSaPremiereImage) {
  Banc b(projetAvecTexte(styleAvec(QStringLiteral("Bonjour"))));
  // Nothing is selected yet, so no text section exists to answer. The request has to stay pending
  // until the selection below creates one.
  b.c->ouvrirReglage(QStringLiteral("texte"));
  b.c->selectionner(kTexte);
  // Held by QPointer because the section is destroyed when the clip is deselected; the last check
  // expects it to have become null.
  QPointer<SectionReglage> texte = b.panneau->section(QStringLiteral("texte"));
  ASSERT_TRUE(texte);
  EXPECT_TRUE(QTest::qWaitFor([&] { return texte && texte->enEvidence(); }, 5000));
  EXPECT_FALSE(b.c->demandeReglage.valeur().has_value());
  // The highlight's timer of a section gone with its clip does nothing.
  b.c->selectionner(std::nullopt);
  QTest::qWait(50);
  EXPECT_FALSE(texte);
}

TEST(PanneauProprietes, SurUnePisteVerrouilleeLesReglagesChangentLeClipMaisPasLesActions) {
  Banc b(projetAvecTexte(styleAvec(QStringLiteral("Bonjour")), true), kTexte);
  EXPECT_TRUE(b.panneau->findChild<QWidget*>(QStringLiteral("indiceVerrou"))->isVisible());
  glisser(b.editeur()->taille()->glissiere(), {20, 120});
  // Settings still apply on a locked track; the lock refuses only the actions tried below.
  EXPECT_NE(b.style().taille, styleAvec(QString()).taille);
  for (const char* action : {"Diviser", "Dupliquer", "Supprimer"}) {
    // Cleared before each action, so the lock message found afterwards comes from this click and
    // not from the previous one. If no button carried the label, the message would stay empty and
    // the check would fail.
    b.c->messageUtilisateur.fixer(std::nullopt);
    const int elements = int(b.c->projet().pistes.front()->elements.size());
    for (auto* bouton : b.panneau->findChildren<BoutonAction*>()) {
      if (bouton->text() == QString::fromUtf8(action)) bouton->click();
    }
    EXPECT_EQ(int(b.c->projet().pistes.front()->elements.size()), elements) << action;
    EXPECT_EQ(b.c->messageUtilisateur.valeur(), ControleurMontage::kMessageVerrou) << action;
  }
}

// Pictures for a reviewer: the project's settings and a text clip's, in both palettes.
class Captures : public ::testing::TestWithParam<bool> {};

TEST_P(Captures, Proprietes) {
  // Theme and palette are set before the bench builds its widgets, so the panel is created in the
  // colours being pictured.
  poserTheme(GetParam());
  QApplication::setPalette(orvaneTheme());
  const QString dossier = QStringLiteral(ORVANE_SCREENSHOTS_DIR);
  QDir().mkpath(dossier);
  const QString suffixe = GetParam() ? QStringLiteral("_clair") : QStringLiteral("_sombre");
  StyleTexte s = styleAvec(QStringLiteral("Bienvenue"));
  s.contour = 0.05;
  s.fond = true;
  for (const auto& [selection, nom] : {std::pair{std::optional<QString>(), QStringLiteral("proprietes_projet")},
                                       std::pair{std::optional<QString>(kTexte), QStringLiteral("proprietes_texte")}}) {
    Banc b(projetAvecTexte(s), selection);
    b.panneau->resize(300, 1100);
    QTest::qWait(400);  // the switches have moved to their values
    ASSERT_TRUE(b.panneau->grab().toImage().save(QDir(dossier).filePath(nom + suffixe + QStringLiteral(".png"))));
  }
}

// Bool() runs the test with false, then true, giving four pictures: project and text clip, each
// ending in _sombre and _clair.
INSTANTIATE_TEST_SUITE_P(Palettes, Captures, ::testing::Bool());

}  // namespace

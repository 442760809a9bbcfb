/*
 * Checks the small controls shared by the setting sections: colour palette, slider, font list,
 * icon button and one-line labels. Most cases are tables of an input and its expected result. The
 * palette and slider cases also fix a division of work that the sections rely on: a control
 * reports what the user did, and shows a value when its owner hands it one.
 */
#include <gtest/gtest.h>

#include <QTest>

#include <QFontMetricsF>
#include <QLabel>

#include <app/editeur/panneaux/controles_reglage.h>
#include <app/editeur/panneaux/editeur_texte.h>
#include <app/apparence/controles/snapped_slider.h>
#include <app/test_support/ui_test_support.h>

namespace {

// Colours are ARGB held in 64 bits, so a value such as 0xCC000000 stays positive.
struct CasChoix {
  std::int64_t couleur;
  int indice;
  bool garderAlpha;
  std::int64_t attendu;
};

// The chosen swatch supplies red, green and blue, and the flag decides the alpha byte. Black
// picked over 0x00000000 with the flag set therefore stays fully transparent, while white at alpha
// 0x80 without it turns opaque.
TEST(Nuancier, UnChoixGardeLaTransparenceSeulementQuandOnLeDemande) {
  const CasChoix cas[] = {
      {0xCC000000, 3, true, 0xCCFF453A},   // the box colour keeps its alpha byte
      {0xCC000000, 0, true, 0xCCFFFFFF},
      {0xFFFFFFFF, 3, false, 0xFFFF453A},  // text colours become opaque
      {0x80FFFFFF, 9, false, 0xFF7C5CFF},
      {0x00000000, 1, true, 0x00000000},
  };
  for (const auto& c : cas) {
    EXPECT_EQ(Nuancier::choix(c.couleur, c.indice, c.garderAlpha), c.attendu) << std::hex << c.couleur;
  }
}

TEST(Nuancier, LaPastilleEntoureeNeRegardeQueLeRougeLeVertEtLeBleu) {
  // White is found at index 0 whether its alpha is FF or 80, and a transparent 0x00FF375F still
  // matches index 11. A colour outside the palette gives -1.
  const std::pair<std::int64_t, int> cas[] = {
      {0xFFFFFFFF, 0}, {0x80FFFFFF, 0}, {0xCCFF453A, 3}, {0xFF000000, 1}, {0xFF123456, -1}, {0x00FF375F, 11},
  };
  for (const auto& [couleur, indice] : cas) EXPECT_EQ(Nuancier::indiceDe(couleur), indice) << std::hex << couleur;

  std::int64_t choisie = 0;
  Nuancier n(0x80FFFFFF, false, [&](std::int64_t c) { choisie = c; });
  EXPECT_EQ(n.indiceEntoure(), 0);
  // The click reports the opaque colour through the callback and leaves the ring where it was; the
  // ring moves to 3 after `fixerCouleur`.
  n.pastille(3)->click();
  EXPECT_EQ(choisie, 0xFFFF453A);
  // The palette shows what it is given, not what was tapped.
  EXPECT_EQ(n.indiceEntoure(), 0);
  n.fixerCouleur(choisie);
  EXPECT_EQ(n.indiceEntoure(), 3);
}

TEST(Curseur, UneValeurHorsDeLaPlageMontreLePouceAuBoutEtLeTexteDeLaVraieValeur) {
  // The range ends at 0.25, so 0.3 puts the thumb at 0.25 while the text still says 30,0 %. The
  // two must be able to differ, or a clip's real value would be hidden.
  Curseur c(QStringLiteral("Taille"), 0.02, 0.25, 0, {}, {});
  const std::tuple<double, double, QString> cas[] = {
      {0.3, 0.25, QStringLiteral("30,0 %")},
      {0.0, 0.02, QStringLiteral("0,0 %")},
      {0.07, 0.07, QStringLiteral("7,0 %")},
  };
  for (const auto& [valeur, pouce, texte] : cas) {
    c.afficher(valeur, textePourcent(valeur));
    EXPECT_DOUBLE_EQ(c.glissiere()->value(), pouce);
    EXPECT_EQ(c.texteValeur(), texte);
  }
}

TEST(Curseur, UnGlisserAppelleChaqueMouvementPuisUneFinAuRelachement) {
  std::vector<double> valeurs;
  int fins = 0;
  Curseur c(QStringLiteral("Taille"), 0, 1, 0, [&](double v) { valeurs.push_back(v); }, [&] { ++fins; });
  // The slider needs a real size on screen before pixel positions can stand for values.
  c.resize(300, 30);
  c.show();
  SnappedSlider* g = c.glissiere();
  const int y = g->height() / 2;
  QTest::mousePress(g, Qt::LeftButton, {}, QPoint(10, y));
  QTest::mouseMove(g, QPoint(60, y));
  QTest::mouseMove(g, QPoint(120, y));
  // No end may be reported while the button is down, or one drag would be cut in several.
  EXPECT_EQ(fins, 0);
  QTest::mouseRelease(g, Qt::LeftButton, {}, QPoint(120, y));
  // At least two values, one for each move; the press may add its own.
  EXPECT_GE(valeurs.size(), 2u);
  EXPECT_EQ(fins, 1);
}

TEST(PolicesEditeur, UneFamilleHorsDeLaListeMontreSysteme) {
  // The comparison respects case: "Georgia" is found at 4, but "georgia" falls back to 0, just
  // like an unknown family or an empty name.
  const std::pair<QString, int> cas[] = {
      {QString(), 0}, {QStringLiteral("Georgia"), 4}, {QStringLiteral("Comic Sans MS"), 8},
      {QStringLiteral("Papyrus"), 0}, {QStringLiteral("georgia"), 0},
  };
  for (const auto& [famille, indice] : cas) EXPECT_EQ(indicePolice(famille), indice) << famille.toStdString();
}

TEST(Petit, ActifEtInfobulle) {
  int clics = 0;
  Petit p(0xe238, QStringLiteral("Gras"), [&] { ++clics; });
  EXPECT_EQ(p.toolTip(), QStringLiteral("Gras"));
  EXPECT_EQ(p.size(), QSize(34, 30));
  p.click();
  EXPECT_EQ(clics, 1);
  // A click does not switch the active look by itself; the owner sets it with `fixerActif`.
  EXPECT_FALSE(p.actif());
  p.fixerActif(true);
  EXPECT_TRUE(p.actif());
}

TEST(TexteSurUneLigne, LesCapitalesAccentueesNeSontPasCoupees) {
  struct Cas {
    const char* nom;
    std::function<QWidget*()> fabrique;
    QString texte;
  };
  // The table holds factories so that each widget is made inside the loop and freed there. The
  // group title is searched for in capitals because `Groupe` shows it that way.
  const Cas cas[] = {
      {"titre de groupe", [] { return new Groupe(QStringLiteral("Durée")); }, QStringLiteral("DURÉE")},
      {"ligne", [] { return new Ligne(QStringLiteral("Éléments"), new QLabel); }, QStringLiteral("Éléments")},
      {"curseur", [] { return new Curseur(QStringLiteral("Échelle"), 0, 1, 0, {}, {}); }, QStringLiteral("Échelle")},
  };
  for (const Cas& k : cas) {
    SCOPED_TRACE(k.nom);
    std::unique_ptr<QWidget> w(k.fabrique());
    w->resize(280, w->sizeHint().height());
    w->show();
    // The layout has to run before the label's height means anything.
    QCoreApplication::processEvents();
    const ThemedText* texte = nullptr;
    for (const auto* t : w->findChildren<ThemedText*>()) {
      if (t->text() == k.texte) texte = t;
    }
    ASSERT_NE(texte, nullptr);
    // `tightBoundingRect` measures from the baseline with upward values negative, so the top is
    // negated to get the accent's height.
    const QFontMetricsF m(texte->font());
    // From the top of the accent to the bottom of the descent, everything is inside the line.
    EXPECT_GE(texte->height(), -m.tightBoundingRect(QStringLiteral("É")).top() + m.descent());
  }
}

}  // namespace

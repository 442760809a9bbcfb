/*
 * Tests a guided tour from its parts up: the arithmetic that places its card, the setting that
 * remembers it was seen, and the layer that draws veil, hole and card over a screen. The layer's
 * test uses a target from the placement table, so both must agree on the same position. The memory
 * receives a function that opens the settings, which lets a test give it a temporary file or a
 * store that fails.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QTextDocument>

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QSettings>
#include <QTemporaryDir>
#include <stdexcept>

#include <app/editeur/ecrans/decouverte.h>
#include <app/test_support/ui_test_support.h>

namespace {

// Runs the event loop until the task ends, then returns its value or rethrows its exception.
template <typename T>
T attendreTache(QCoro::Task<T> tache) {
  return QCoro::waitFor(std::move(tache));
}

// The card is 320 wide and centred on its target, kept 12 from the edges. A target at 400, 200
// wide, gives 400 + 100 - 160 = 340; one at 940 would give 805, so it stops at 1000 - 320 - 12 =
// 668.
TEST(PlacerCarte, AutourDeLaCible) {
  // Below the target, the top is its bottom plus 12: 100 + 40 + 12 = 152. Above, it is the
  // target's top minus 162: 600 - 162 = 438. In the 200-high window that gives 20 - 162 = -142,
  // raised to 12.
  const struct {
    const char* cas;
    double largeur, hauteur;
    std::optional<QRectF> cible;
    QPointF attendu;
  } cas[] = {
      {"sans cible : centrée", 1000, 700, std::nullopt, {340, 270}},
      {"sous la cible", 1000, 700, QRectF(400, 100, 200, 40), {340, 152}},
      {"cible en bas : au-dessus", 1000, 700, QRectF(400, 600, 200, 40), {340, 438}},
      {"juste la place dessous", 1000, 700, QRectF(400, 487, 200, 40), {340, 539}},
      {"exactement à la limite : au-dessus", 1000, 700, QRectF(400, 498, 200, 40), {340, 336}},
      {"près du bord droit : 12 du bord", 1000, 700, QRectF(940, 100, 50, 30), {668, 142}},
      {"près du bord gauche", 1000, 700, QRectF(0, 100, 40, 30), {12, 142}},
      {"fenêtre plus étroite que la carte", 300, 700, QRectF(100, 100, 40, 30), {12, 142}},
      {"au-dessus, jamais hors de l'écran", 1000, 200, QRectF(400, 20, 200, 40), {340, 12}},
  };
  for (const auto& c : cas) {
    EXPECT_EQ(placerCarte(c.largeur, c.hauteur, c.cible), c.attendu) << c.cas;
  }
}

TEST(MemoireDecouverte, LectureDeLaPreference) {
  QTemporaryDir dossier;
  const QString fichier = dossier.filePath(QStringLiteral("prefs.ini"));
  auto preferences = [fichier] { return std::make_unique<QSettings>(fichier, QSettings::IniFormat); };
  const struct {
    const char* cas;
    std::optional<QVariant> valeur;
    bool attendu;
  } cas[] = {
      {"absente", std::nullopt, false},
      {"vraie", QVariant(true), true},
      {"fausse", QVariant(false), false},
      {"d'un autre type", QVariant(QStringLiteral("x")), true},
      {"un nombre", QVariant(3), true},
  };
  for (const auto& c : cas) {
    {
      // The inner scope destroys this object before the memory reads the file, and QSettings
      // writes its pending changes when destroyed.
      QSettings s(fichier, QSettings::IniFormat);
      // Removes the previous case's value, without which the missing key could not be tested apart
      // from a false one.
      s.clear();
      if (c.valeur) s.setValue(MemoireDecouverte::kCle, *c.valeur);
    }
    EXPECT_EQ(attendreTache(MemoireDecouverte(preferences).dejaVue()), c.attendu) << c.cas;
  }
}

TEST(MemoireDecouverte, UnMagasinCasseCompteCommeVue) {
  // A store that throws and one that is null both answer "seen", so a broken store does not bring
  // the tour back at each start.
  MemoireDecouverte casse([]() -> std::unique_ptr<QSettings> { throw std::runtime_error("indisponible"); });
  EXPECT_TRUE(attendreTache(casse.dejaVue()));
  MemoireDecouverte absent([] { return std::unique_ptr<QSettings>(); });
  EXPECT_TRUE(attendreTache(absent.dejaVue()));
  // Writing to it fails quietly.
  attendreTache(casse.marquerVue());
}

TEST(MemoireDecouverte, MarquerVueResteVue) {
  QTemporaryDir dossier;
  const QString fichier = dossier.filePath(QStringLiteral("prefs.ini"));
  MemoireDecouverte memoire([fichier] { return std::make_unique<QSettings>(fichier, QSettings::IniFormat); });
  // The temporary folder is new, so this first read finds no preference at all.
  EXPECT_FALSE(attendreTache(memoire.dejaVue()));
  attendreTache(memoire.marquerVue());
  EXPECT_TRUE(attendreTache(memoire.dejaVue()));
}

TEST(CoucheDecouverte, CibleCacheeCarteCentreeVoilePlein) {
  QWidget ecran;
  ecran.resize(1000, 700);
  auto* visible = new QWidget(&ecran);
  visible->setGeometry(940, 100, 50, 30);
  auto* cache = new QWidget(&ecran);
  cache->setGeometry(10, 10, 50, 30);
  // Hidden explicitly, because showing the parent also shows children that were not hidden.
  cache->hide();
  int fins = 0;
  int suivants = 0;
  // Declared after its parent, so it is destroyed first and leaves the parent's list of children;
  // in the other order the parent would delete an object on the stack.
  CoucheDecouverte couche({{visible, QStringLiteral("Un"), QStringLiteral("Premier")},
                           {cache, QStringLiteral("Deux"), QStringLiteral("Second")}},
                          [&] { ++suivants; }, [&] { ++fins; }, &ecran);
  couche.setGeometry(ecran.rect());
  ecran.show();
  // The hole appears once the events of show() are handled. The wait can end without it, hence the
  // assertion before it is dereferenced.
  orvane_ui_test::attendre([&] { return couche.voile()->trou().has_value(); });
  ASSERT_TRUE(couche.voile()->trou().has_value());
  EXPECT_EQ(*couche.voile()->trou(), QRectF(940, 100, 50, 30));
  EXPECT_EQ(couche.carte()->pos(), QPoint(668, 142));
  EXPECT_TRUE(couche.findChild<QWidget*>(QStringLiteral("passer"))->isVisibleTo(&couche));
  // Steps count from 0, so this is the last one. Its target is hidden: no hole, and the card is
  // centred as if it had no target.
  couche.montrerEtape(1);
  EXPECT_FALSE(couche.voile()->trou().has_value());
  EXPECT_EQ(couche.carte()->pos(), QPoint(340, 270));
  // The last step has no "Passer", and its button ends the tour.
  EXPECT_FALSE(couche.findChild<QWidget*>(QStringLiteral("passer"))->isVisibleTo(&couche));
  auto* bouton = couche.findChild<QAbstractButton*>(QStringLiteral("suivant"));
  EXPECT_EQ(bouton->text(), QStringLiteral("Compris"));
  bouton->click();
  EXPECT_EQ(fins, 1);
  // On the last step the button calls the end callback in place of the next-step one.
  EXPECT_EQ(suivants, 0);
}

// The card's text runs at 1.4 times its 12.5-pixel size from line to line, and is shown as written.
TEST(CoucheDecouverte, LeTexteDeLaCarteAUnInterligneDe1Virgule4) {
  QWidget ecran;
  ecran.resize(1000, 700);
  CoucheDecouverte couche({{nullptr, QStringLiteral("Titre"), QStringLiteral("Un <b>\nDeux\nTrois")}}, [] {}, [] {},
                          &ecran);
  couche.setGeometry(ecran.rect());
  ecran.show();
  auto* texte = couche.findChild<QLabel*>(QStringLiteral("texteDecouverte"));
  ASSERT_NE(texte, nullptr);
  // Three lines at 12.5 * 1.4 = 17.5 pixels make 52.5, with one pixel allowed for rounding.
  EXPECT_NEAR(texte->heightForWidth(texte->width()), 3 * 12.5 * 1.4, 1.0);
  QTextDocument lu;
  // The label holds HTML, so it is read back through a document: "<b>" must come out as typed
  // characters and the line breaks must survive.
  lu.setHtml(texte->text());
  EXPECT_EQ(lu.toPlainText(), QStringLiteral("Un <b>\nDeux\nTrois"));
}

}  // namespace

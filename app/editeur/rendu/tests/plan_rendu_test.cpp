/*
 * Turns projects into render plans and checks the arguments and graph as text, without running the
 * command. The typical cases are built, planned and compared whole with a file on disk, so a
 * change anywhere in the plan shows up there. The other tests build a project by hand and look for
 * one property of its plan, or call the small formatting helpers directly. Nothing but constant
 * roots is shared, so the tests can run in any order.
 */
#include <app/editeur/rendu/plan_rendu.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include "projets_types.h"

namespace {

// Fixed roots rather than a temporary folder: paths built from them can stand in the expected
// texts, which must be the same on each run.
const Racines kRacines{QStringLiteral("/clips"), QStringLiteral("/calques")};

// One argument a line, an empty line, then the graph. Writing and comparing both go through here,
// so the stored files and the check keep the same layout.
QString texteAttendu(const PlanRendu& plan) {
  return plan.arguments.join(QLatin1Char('\n')) + QStringLiteral("\n\n") + plan.graphe;
}

class Graphes : public ::testing::TestWithParam<ProjetType> {};

// Each case's command as a whole, against the text kept beside the tests. ORVANE_REECRIRE_GRAPHES=1
// writes the texts anew, to be read before they are committed.
TEST_P(Graphes, MatchTheirExpectedText) {
  const CasRendu cas = construireCas(GetParam(), kRacines);
  const PlanRendu plan =
      planifierRendu(cas.projet, cas.calques, parametresDuCas(cas, "/sortie/film.mp4", "/travail/graphe.txt"));
  // ORVANE_GRAPHES_DIR must be a string literal, since it is joined to the file pattern at compile
  // time. The case's name is the file's name, so two cases with one name would share a text.
  const QString chemin = QStringLiteral(ORVANE_GRAPHES_DIR "/%1.txt").arg(QLatin1String(GetParam().nom));
  QFile fichier(chemin);
  // Only the variable's presence counts: an empty value or 0 rewrites too. The test then returns
  // before comparing, so a run in this mode proves nothing about the plan.
  if (qEnvironmentVariableIsSet("ORVANE_REECRIRE_GRAPHES")) {
    ASSERT_TRUE(fichier.open(QIODevice::WriteOnly));
    fichier.write(texteAttendu(plan).toUtf8());
    return;
  }
  // A new case fails here until its text has been written once.
  ASSERT_TRUE(fichier.open(QIODevice::ReadOnly)) << chemin.toStdString();
  EXPECT_EQ(texteAttendu(plan).toStdString(), QString::fromUtf8(fichier.readAll()).toStdString());
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Projets, Graphes, ::testing::ValuesIn(projetsTypes()),
                         [](const auto& info) { return std::string(info.param.nom); });

TEST(NombreGraphe, FourDecimalsAtMostAndNeverAnExponent) {
  // Trailing zeros go, and a value that rounds to nothing is written without its sign: -0.00001
  // gives "0", not "-0".
  const std::pair<double, const char*> cas[] = {
      {2.5, "2.5"},         {3, "3"},           {0.12345, "0.1235"},     {-0.00001, "0"},
      {-0.0, "0"},          {12.34567, "12.3457"}, {1234567.25, "1234567.25"}, {1e7, "10000000"},
      {0.00001, "0"},       {-2.5, "-2.5"},     {100, "100"},            {0.1 + 0.2, "0.3"},
  };
  for (const auto& [valeur, attendu] : cas) EXPECT_EQ(nombreGraphe(valeur), QLatin1String(attendu)) << valeur;
}

TEST(NombreGraphe, LongProjectTimesReachTheCommandInFull) {
  Projet projet(QStringLiteral("long"));
  Piste& piste = *projet.pistes.emplace_back(std::make_unique<Piste>(QStringLiteral("s"), TypePiste::superposition));
  // Starts at 1234567.5 s and lasts 2 s, so it ends at 1234569.5; six significant digits would
  // have turned both into 1.23457e+06.
  Element e = clipVideo(QStringLiteral("v"), QStringLiteral("/clips/rouge.mp4"), 1234567.5, 2);
  piste.elements.push_back(std::make_unique<Element>(e));
  const PlanRendu plan = planifierRendu(projet, {}, parametresTypes("/s.mp4", "/g.txt"));
  EXPECT_FALSE(plan.graphe.contains(QRegularExpression(QStringLiteral("[0-9]e[-+]?[0-9]"))));
  EXPECT_TRUE(plan.graphe.contains(QLatin1String("between(t,1234567.5,1234569.5)")));
  // The last -t is the output's length; one placed before an input would limit that input. If none
  // were there, the index would be -1 + 1 = 0 and the comparison would fail rather than read out
  // of range.
  EXPECT_EQ(plan.arguments.at(plan.arguments.lastIndexOf(QStringLiteral("-t")) + 1), QLatin1String("1234569.5"));
}

TEST(CouleurGraphe, DropsTheAlphaAndWritesUpperCase) {
  EXPECT_EQ(couleurGraphe(0xFF000000), QLatin1String("0x000000"));
  EXPECT_EQ(couleurGraphe(0x80abcdef), QLatin1String("0xABCDEF"));
  EXPECT_EQ(couleurGraphe(0x00000a0b), QLatin1String("0x000A0B"));
}

TEST(ChaineAtempo, EachFilterStaysWithinWhatItAccepts) {
  // The factors multiply back to the speed, each between 0.5 and 2: 3 gives 2 x 1.5, and 0.3 gives
  // 0.5 x 0.6. A speed within a hair of 1 needs no filter.
  const std::pair<double, QStringList> cas[] = {
      {1, {}},
      {1.0000005, {}},
      {4, {"atempo=2", "atempo=2"}},
      {0.3, {"atempo=0.5", "atempo=0.6"}},
      {0.25, {"atempo=0.5", "atempo=0.5"}},
      {2, {"atempo=2"}},
      {3, {"atempo=2", "atempo=1.5"}},
      {0.5, {"atempo=0.5"}},
      {1.25, {"atempo=1.25"}},
  };
  for (const auto& [vitesse, attendu] : cas) EXPECT_EQ(chaineAtempo(vitesse), attendu) << vitesse;
}

// Over a thousand overlay clips with sound beside sound-track clips: every label is made once and
// used once.
TEST(Etiquettes, NeverCollideWhateverTheNumberOfClips) {
  Projet projet(QStringLiteral("grand"));
  Piste& haut = *projet.pistes.emplace_back(std::make_unique<Piste>(QStringLiteral("s"), TypePiste::superposition));
  for (int i = 0; i < 1200; ++i) {
    Element e = clipVideo(QStringLiteral("o%1").arg(i), QStringLiteral("/clips/rouge.mp4"), i * 0.5, 0.5);
    haut.elements.push_back(std::make_unique<Element>(e));
  }
  Piste& sons = *projet.pistes.emplace_back(std::make_unique<Piste>(QStringLiteral("a"), TypePiste::audio));
  for (int i = 0; i < 300; ++i) {
    Element e = clipVideo(QStringLiteral("m%1").arg(i), QStringLiteral("/clips/son.m4a"), i * 2.0, 2);
    e.type = TypeElement::audio;
    sons.elements.push_back(std::make_unique<Element>(e));
  }
  const PlanRendu plan = planifierRendu(projet, {}, parametresTypes("/s.mp4", "/g.txt"));

  QHash<QString, int> produites;
  QHash<QString, int> lues;
  // A statement reads the labels at its head and makes those at its tail; labels in the middle are
  // not counted.
  const QRegularExpression tete(QStringLiteral("^(\\[[^\\]]+\\])+"));
  const QRegularExpression queue(QStringLiteral("(\\[[^\\]]+\\])+$"));
  const QRegularExpression etiquette(QStringLiteral("\\[([^\\]]+)\\]"));
  auto compter = [&etiquette](const QString& morceau, QHash<QString, int>& compte) {
    for (auto it = etiquette.globalMatch(morceau); it.hasNext();) {
      const QString nom = it.next().captured(1);
      if (!nom.contains(QLatin1Char(':'))) compte[nom] += 1;  // not an input's stream
    }
  };
  for (const QString& instruction : plan.graphe.split(QStringLiteral(";\n"), Qt::SkipEmptyParts)) {
    const QString texte = instruction.trimmed();
    compter(tete.match(texte).captured(0), lues);
    if (!texte.endsWith(QLatin1String("anullsink"))) compter(queue.match(texte).captured(0), produites);
  }
  for (auto it = produites.cbegin(); it != produites.cend(); ++it) {
    EXPECT_EQ(it.value(), 1) << it.key().toStdString() << " made more than once";
    // vout and aout are the graph's own results, so no other statement may read them; a label
    // absent from lues counts as 0.
    EXPECT_EQ(lues.value(it.key()), it.key() == QLatin1String("vout") || it.key() == QLatin1String("aout") ? 0 : 1)
        << it.key().toStdString();
  }
  for (auto it = lues.cbegin(); it != lues.cend(); ++it)
    EXPECT_TRUE(produites.contains(it.key())) << it.key().toStdString() << " read but never made";
  // 1200 overlay sounds and 300 sound-track clips make 1500, and the mix takes one input more.
  EXPECT_TRUE(plan.graphe.contains(QLatin1String("amix=inputs=1501:")));
}

TEST(CalquesRequis, TextsAndImagesOfShownPictureTracksInTrackOrder) {
  Projet projet(QStringLiteral("calques"));
  // The reference is to the track itself, held by its pointer, so it stays valid when later tracks
  // are added.
  auto piste = [&projet](const char* id, TypePiste type) -> Piste& {
    return *projet.pistes.emplace_back(std::make_unique<Piste>(QLatin1String(id), type));
  };
  auto poser = [](Piste& p, const char* id, TypeElement type) {
    p.elements.push_back(std::make_unique<Element>(clipCalque(QLatin1String(id), type, 0, 1)));
  };
  poser(projet.principale(), "image_principale", TypeElement::image);
  poser(projet.principale(), "video", TypeElement::video);
  Piste& haut = piste("haut", TypePiste::superposition);
  poser(haut, "texte", TypeElement::texte);
  poser(haut, "image", TypeElement::image);
  Piste& cachee = piste("cachee", TypePiste::superposition);
  // Hiding the track must drop its text, though the same kind of element is kept on the track
  // before it.
  cachee.masquee = true;
  poser(cachee, "texte_cache", TypeElement::texte);
  poser(piste("sons", TypePiste::audio), "son", TypeElement::audio);

  QStringList ids;
  for (const Element* e : calquesRequis(projet)) ids << e->id;
  EXPECT_EQ(ids, (QStringList{"image_principale", "texte", "image"}));
}

// The graph never travels as an argument, and the output path comes last for the partial file.
TEST(Arguments, GraphThroughItsScriptAndOutputLast) {
  // The expected 5 s below belongs to this case, so inserting another before it in the list would
  // break that check.
  const CasRendu cas = construireCas(projetsTypes().at(2), kRacines);
  const PlanRendu plan = planifierRendu(cas.projet, cas.calques, parametresTypes("/sortie/film.mp4", "/t/graphe.txt"));
  EXPECT_EQ(plan.arguments.last(), QLatin1String("/sortie/film.mp4"));
  const qsizetype script = plan.arguments.indexOf(QStringLiteral("-filter_complex_script"));
  ASSERT_GE(script, 0);
  EXPECT_EQ(plan.arguments.at(script + 1), QLatin1String("/t/graphe.txt"));
  // The list is searched for a whole argument, so -filter_complex_script does not count as a
  // match.
  EXPECT_FALSE(plan.arguments.contains(QStringLiteral("-filter_complex")));
  // A filter's name inside an argument would mean that graph text had reached the command line.
  for (const QString& argument : plan.arguments) EXPECT_FALSE(argument.contains(QLatin1String("overlay")));
  EXPECT_DOUBLE_EQ(plan.duree, 5);
}

}  // namespace

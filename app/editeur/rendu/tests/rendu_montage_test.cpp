/*
 * Checks the decisions around a render that can be judged without looking at a video: the estimate
 * of the time left, the refusal of missing or endangered sources, and the output's size and frame
 * rate. The estimate and the dimensions are compared with tables of cases. The source checks build
 * a project over files of one byte, which is enough because the expected errors concern paths, and
 * read the error that rendreMontage returns.
 */
#include <app/editeur/rendu/rendu_montage.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <app/editeur/ffmpeg/tests/media_test_support.h>
#include "projets_types.h"

using namespace std::chrono;

namespace {

TEST(TempsRestant, ToldOnceTwoPercentAreDoneAndTwoSecondsHavePassed) {
  struct Cas {
    double fraction;
    milliseconds ecoule;
    std::optional<milliseconds> attendu;
  };
  const Cas cas[] = {
      {0.5, milliseconds(1999), std::nullopt}, {0.02, seconds(10), std::nullopt}, {0, seconds(10), std::nullopt},
      {0.5, seconds(2), seconds(2)},           {0.25, seconds(3), seconds(9)},    {1, seconds(5), milliseconds(0)},
      {0.03, seconds(3), milliseconds(97000)}, {0.7, milliseconds(2500), milliseconds(1071)},
  };
  for (const Cas& c : cas) EXPECT_EQ(tempsRestant(c.fraction, c.ecoule), c.attendu) << c.fraction << " " << c.ecoule.count();
}

class Sources : public ::testing::Test {
 protected:
  QString chemin(const char* nom) const { return dossier.filePath(QLatin1String(nom)); }
  // Returns void because ASSERT_TRUE can only be used in such a function; on failure it leaves
  // this helper, not the calling test.
  void creer(const char* nom) {
    QFile f(chemin(nom));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
  }
  // Sources at even positions go to the main track and odd ones to an overlay track added after
  // it. The order of discovery therefore differs from the order of the list, which the naming test
  // relies on.
  Projet projetDe(const QStringList& sources) {
    Projet projet(QStringLiteral("p"));
    Piste& haut = *projet.pistes.emplace_back(std::make_unique<Piste>(QStringLiteral("h"), TypePiste::superposition));
    for (int i = 0; i < sources.size(); ++i) {
      Piste& piste = i % 2 == 0 ? projet.principale() : haut;
      piste.elements.push_back(std::make_unique<Element>(clipVideo(QStringLiteral("c%1").arg(i), sources[i], i, 1)));
    }
    Element texte = clipCalque(QStringLiteral("t"), TypeElement::texte, 0, 1);  // no source: ignored
    haut.elements.push_back(std::make_unique<Element>(texte));
    return projet;
  }
  // Gives only the error, which is empty for a render that succeeded or was cancelled.
  std::optional<QString> erreurDe(Projet projet, const QString& sortie) {
    TacheFfmpeg tache;
    return attendre(rendreMontage(std::move(projet), OptionsExport{sortie}, {}, tache)).erreur;
  }

  QTemporaryDir dossier;
};

TEST_F(Sources, MissingOnesAreNamedInTrackOrderOnce) {
  creer("la.mp4");
  QDir().mkpath(chemin("dossier.mp4"));  // not a file FFmpeg can read
  const QStringList sources{chemin("a.mp4"), chemin("la.mp4"), chemin("b.mp4"), chemin("a.mp4"), chemin("dossier.mp4")};
  // Main track first (sources 0, 2, 4), then the overlay track (1, 3).
  EXPECT_EQ(sourcesManquantes(projetDe(sources)), (QStringList{chemin("a.mp4"), chemin("b.mp4"), chemin("dossier.mp4")}));
  // With several missing files the message gives their number and the first name. a.mp4 is used on
  // both tracks but counts once, and the folder counts as missing although its path exists: 3 in
  // all.
  EXPECT_EQ(erreurDe(projetDe(sources), chemin("film.mp4")),
            QStringLiteral("3 fichiers sont introuvables, dont ") + chemin("a.mp4"));
  EXPECT_EQ(erreurDe(projetDe({chemin("la.mp4"), chemin("b.mp4")}), chemin("film.mp4")),
            QStringLiteral("Fichier introuvable (déplacé ou supprimé) : ") + chemin("b.mp4"));
  EXPECT_TRUE(sourcesManquantes(projetDe({chemin("la.mp4")})).isEmpty());
}

// FFmpeg would write over the file it reads: the output, under any name, and its partial file must
// not be a source.
TEST_F(Sources, AnOutputThatIsASourceIsRefused) {
  creer("prise.mp4");
  creer("film.partiel.mp4");
  // A link gives the same file a second name, so comparing the two paths as text would not reveal
  // the clash.
  ASSERT_TRUE(QFile::link(chemin("prise.mp4"), chemin("lien.mp4")));
  // Pairs of source and output: the same path, a link to it, the same path written with "/./", and
  // an output whose partial file is the source. In the last case film.mp4 itself does not exist.
  const std::pair<QString, QString> cas[] = {
      {chemin("prise.mp4"), chemin("prise.mp4")},
      {chemin("prise.mp4"), chemin("lien.mp4")},
      {chemin("prise.mp4"), dossier.path() + QStringLiteral("/./prise.mp4")},
      {chemin("film.partiel.mp4"), chemin("film.mp4")},
  };
  for (const auto& [source, sortie] : cas) {
    const auto erreur = erreurDe(projetDe({source}), sortie);
    ASSERT_TRUE(erreur.has_value()) << sortie.toStdString();
    EXPECT_EQ(*erreur, QStringLiteral("La vidéo exportée ne peut pas remplacer un fichier utilisé par le montage : ") +
                           source + QStringLiteral(". Choisissez un autre nom."));
  }
}

TEST(DimensionsExport, CanvasAtTheResolutionAndTheSourcesFrameRateWithinTheChoice) {
  struct Cas {
    ResolutionExport resolution;
    int cadence;
    double cadenceSource;
    DimensionsExport attendu;
  };
  // Expected values are frame rate, height, width. A 24 fps source stays at 24 under a choice of
  // 60, 59.94 is held to 30, and an unknown rate of 0 takes the choice. At 480 lines the width
  // would be 853.3 and becomes 852, an even number as 4:2:0 video needs.
  const Cas cas[] = {{ResolutionExport::p720, 60, 24, {24, 720, 1280}},
                     {ResolutionExport::originale, 30, 59.94, {30, 1080, 1920}},
                     {ResolutionExport::p480, 30, 0, {30, 480, 852}}};
  for (const Cas& c : cas) {
    Projet projet(QStringLiteral("d"));
    Element v = clipVideo(QStringLiteral("v"), QStringLiteral("/v.mp4"), 0, 1);
    v.largeurSource = 1920;
    v.hauteurSource = 1080;
    v.cadenceSource = c.cadenceSource;
    projet.principale().elements.push_back(std::make_unique<Element>(v));
    OptionsExport options;
    options.resolution = c.resolution;
    options.cadence = c.cadence;
    EXPECT_EQ(dimensionsExport(projet, options), c.attendu);
  }
}

}  // namespace

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QTemporaryDir>

#include <app/editeur/ffmpeg/ffmpeg.h>
#include "media_test_support.h"
#include <app/editeur/ffmpeg/sondage.h>
#include <app/editeur/ffmpeg/sondages.h>

namespace {

using namespace std::chrono_literals;

// Clips made once for every probe below.
class SondageReel : public ::testing::Test {
 protected:
  // The steps are chained with &&, so the first failure skips the rest and leaves _pret false.
  // tourne.mp4 is copied from muet.mp4, which therefore has to be made first.
  static void SetUpTestSuite() {
    _dossier = new QTemporaryDir;
    const QString d = _dossier->path();
    _pret = fabriquerClip(d + QStringLiteral("/clip.mp4"), 3) &&
            fabriquerClip(d + QStringLiteral("/muet.mp4"), 1, true) &&
            // A rotation is written by the muxer when the stream is copied, not when it is encoded.
            ffmpegReel({QStringLiteral("-i"), d + QStringLiteral("/muet.mp4"), QStringLiteral("-c"),
                        QStringLiteral("copy"), QStringLiteral("-metadata:s:v:0"), QStringLiteral("rotate=90"),
                        d + QStringLiteral("/tourne.mp4")}) &&
            fabriquerClip(d + QStringLiteral("/titre.mp4"), 1, true,
                          {QStringLiteral("-metadata"), QStringLiteral("title=Duration: 99:00:00.00")}) &&
            ffmpegReel({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("testsrc2=s=320x180"), QStringLiteral("-frames:v"), QStringLiteral("1"),
                        d + QStringLiteral("/image.png")}) &&
            ffmpegReel({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("sine=f=440:d=2"), d + QStringLiteral("/son.wav")});
    // These two are 30 frames at 30 per second, hence one second. The name is filled in before it
    // is joined to the folder, so a "%1" in the folder's path would stay as it is.
    for (const char* taille : {"2x2", "8x8"}) {
      _pret = _pret && ffmpegReel({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                   QStringLiteral("color=c=red:s=%1:r=30:d=1").arg(QLatin1String(taille)),
                                   QStringLiteral("-c:v"), QStringLiteral("libx264"),
                                   d + QStringLiteral("/%1.mp4").arg(QLatin1String(taille))});
    }
  }
  static void TearDownTestSuite() {
    // Deleting the QTemporaryDir also removes the folder with all its clips.
    delete _dossier;
    _dossier = nullptr;
  }
  void SetUp() override {
    // A fatal failure here keeps the test body from running, so no test works on clips that were
    // not made.
    ASSERT_TRUE(_pret);
    Ffmpeg::oublier();
  }
  static QString chemin(const char* nom) { return _dossier->filePath(QString::fromUtf8(nom)); }

  // Static because SetUpTestSuite runs before any fixture object exists.
  static inline QTemporaryDir* _dossier = nullptr;
  static inline bool _pret = false;
};

// Sizes are expected as displayed: tourne.mp4 stores 320x180 with a quarter turn and must give
// 180x320. The title of titre.mp4 reads like 99 hours, yet the expected length stays 1 s.
TEST_F(SondageReel, FichiersFabriques) {
  struct Cas {
    const char* nom;
    InfosMedia attendu;
  };
  // Fields: duree, aVideo, aAudio, largeur, hauteur, cadence, estImage.
  const Cas cas[] = {
      {"clip.mp4", {3.0, true, true, 320, 180, 30, false}},
      {"muet.mp4", {1.0, true, false, 320, 180, 30, false}},
      {"tourne.mp4", {1.0, true, false, 180, 320, 30, false}},
      {"titre.mp4", {1.0, true, false, 320, 180, 30, false}},
      {"image.png", {0, false, false, 320, 180, 25, true}},
      {"son.wav", {2.0, false, true, 0, 0, 0, false}},
      {"2x2.mp4", {1.0, true, false, 2, 2, 30, false}},
      {"8x8.mp4", {1.0, true, false, 8, 8, 30, false}},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    const auto issue = attendre(sonder(chemin(c.nom)));
    ASSERT_TRUE(issue.valeur) << issue.erreur.value_or(QString()).toStdString();
    // The tolerance is a little more than one frame, which lasts 0.033 s at 30 per second.
    EXPECT_NEAR(issue.valeur->duree, c.attendu.duree, 0.05);
    EXPECT_EQ(issue.valeur->aVideo, c.attendu.aVideo);
    EXPECT_EQ(issue.valeur->aAudio, c.attendu.aAudio);
    EXPECT_EQ(issue.valeur->largeur, c.attendu.largeur);
    EXPECT_EQ(issue.valeur->hauteur, c.attendu.hauteur);
    EXPECT_DOUBLE_EQ(issue.valeur->cadence, c.attendu.cadence);
    EXPECT_EQ(issue.valeur->estImage, c.attendu.estImage);
  }
}

TEST_F(SondageReel, FichierAbsentEtCheminsQuiNeSontPasDesFichiers) {
  const QString absent = chemin("absent.mp4");
  EXPECT_EQ(attendre(sonder(absent)).erreur, QStringLiteral("Fichier introuvable : ") + absent);
  // An address is looked up as a file path, so it ends in the same error as a missing file.
  const QString adresse = QStringLiteral("http://127.0.0.1:9/clip.mp4");
  EXPECT_EQ(attendre(sonder(adresse)).erreur, QStringLiteral("Fichier introuvable : ") + adresse);

  // A pipe would keep FFmpeg waiting for a writer; it is not handed over at all.
  const QString tube = chemin("tube.mp4");
  // The pipe and the folder do exist, so the expected answer is a valeur with default fields and
  // no "introuvable" error.
  ASSERT_EQ(::mkfifo(QFile::encodeName(tube).constData(), 0600), 0);
  EXPECT_EQ(attendre(sonder(tube)).valeur, InfosMedia{});
  EXPECT_EQ(attendre(sonder(_dossier->path())).valeur, InfosMedia{});
}

// connu has nothing to give until lire has succeeded for the path, and a failed lire leaves it
// empty.
TEST_F(SondageReel, SondagesGardeLesResultatsReussis) {
  const QString clip = chemin("clip.mp4");
  EXPECT_FALSE(Sondages::connu(clip));
  const auto lu = attendre(Sondages::lire(clip));
  ASSERT_TRUE(lu.valeur);
  EXPECT_EQ(Sondages::connu(clip), lu.valeur);
  {
    // Known, the result comes without FFmpeg.
    FauxFfmpeg faux(QStringLiteral("exit 1"));
    // Had FFmpeg been run, the script would have given no report and the facts could not match.
    EXPECT_EQ(attendre(Sondages::lire(clip)).valeur, lu.valeur);
  }
  const QString absent = chemin("jamais.mp4");
  EXPECT_TRUE(attendre(Sondages::lire(absent)).erreur);
  EXPECT_FALSE(Sondages::connu(absent));
}

// What was kept of a file is of that file only: another one copied under its name is probed again.
TEST_F(SondageReel, SondagesSondeDeNouveauUnFichierRemplace) {
  // A folder of its own, so that replacing clip.mp4 leaves the shared clips intact for the other
  // tests.
  QTemporaryDir dossier;
  const QString clip = dossier.filePath(QStringLiteral("clip.mp4"));
  ASSERT_TRUE(QFile::copy(chemin("clip.mp4"), clip));
  const auto avant = attendre(Sondages::lire(clip));
  ASSERT_TRUE(avant.valeur);
  EXPECT_NEAR(avant.valeur->duree, 3.0, 0.05);
  // QFile::copy refuses to overwrite, so the old file has to go first.
  ASSERT_TRUE(QFile::remove(clip));
  ASSERT_TRUE(QFile::copy(chemin("muet.mp4"), clip));
  // connu must notice the replacement by itself, before any new lire.
  EXPECT_FALSE(Sondages::connu(clip));
  const auto apres = attendre(Sondages::lire(clip));
  ASSERT_TRUE(apres.valeur);
  EXPECT_NEAR(apres.valeur->duree, 1.0, 0.05);
  EXPECT_FALSE(apres.valeur->aAudio);
  EXPECT_EQ(Sondages::connu(clip), apres.valeur);
}

TEST(SondageScripte, UnFfmpegQuiNeRepondPlusEstAbandonne) {
  QTemporaryDir dossier;
  const QString clip = dossier.filePath(QStringLiteral("clip.mp4"));
  // Opening for writing creates an empty file; without it the probe would stop at the missing path
  // and never start the script.
  QFile(clip).open(QIODevice::WriteOnly);
  // The duration comes at once but the script outlives the 300 ms limit, so a report cut short
  // must not count as a result. With exec, sleep takes the place of the shell and no child is left
  // behind.
  FauxFfmpeg faux(QStringLiteral("echo '  Duration: 00:00:01.00' >&2; exec sleep 30"));
  EXPECT_EQ(attendre(sonder(clip, 300ms)).erreur, QStringLiteral("Analyse trop longue : ") + clip);
}

TEST(SondageScripte, ArgumentsDuSondage) {
  QTemporaryDir dossier;
  const QString clip = dossier.filePath(QStringLiteral("-clip.mp4"));
  QFile(clip).open(QIODevice::WriteOnly);
  const QString journal = dossier.filePath(QStringLiteral("arguments"));
  // Writes one argument per line, in the order received. The script prints no report and exits
  // with 0, which gives default facts.
  FauxFfmpeg faux(QStringLiteral("for a; do echo \"$a\"; done > '%1'").arg(journal));
  EXPECT_EQ(attendre(sonder(clip)).valeur, InfosMedia{});
  QFile lu(journal);
  ASSERT_TRUE(lu.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(lu.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
            (QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-protocol_whitelist"), QStringLiteral("file"),
                         QStringLiteral("-i"), QStringLiteral("file:") + clip}));
}

}  // namespace

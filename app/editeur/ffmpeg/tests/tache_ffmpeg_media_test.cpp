/*
 * Runs whole renders through TacheFfmpeg and checks what is left on disk and what the caller is
 * told. RenduReel uses the system's FFmpeg, while RenduScripte replaces it with short shell
 * scripts to bring about chosen exit codes, messages and progress lines. In both, the render is
 * written to the path given by sortiePartielle and takes the place of the output once it has
 * succeeded, so a failed or cancelled render must leave the earlier file as it was. The encoder
 * tests check which H.264 encoder Ffmpeg::encodeur picks.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <sys/resource.h>

#include <app/editeur/ffmpeg/encodage.h>
#include <app/editeur/ffmpeg/ffmpeg.h>
#include "media_test_support.h"
#include <app/editeur/ffmpeg/tache_ffmpeg.h>

namespace {

// A file that cannot be opened reads as empty bytes, so a test that must tell missing from empty
// checks existence as well.
QByteArray lire(const QString& chemin) {
  QFile fichier(chemin);
  return fichier.open(QIODevice::ReadOnly) ? fichier.readAll() : QByteArray();
}

// The ASSERT leaves this function but not the calling test. The bytes are on disk on return, since
// the QFile is closed when it goes out of scope.
void ecrire(const QString& chemin, const QByteArray& octets) {
  QFile fichier(chemin);
  ASSERT_TRUE(fichier.open(QIODevice::WriteOnly));
  fichier.write(octets);
}

// Each test gets its own folder, so no film.mp4 or partial file is carried over from one to the
// next.
class RenduReel : public ::testing::Test {
 protected:
  void SetUp() override {
    Ffmpeg::oublier();
    _sortie = _dossier.filePath(QStringLiteral("film.mp4"));
  }
  // FFmpeg encoding a test picture of `secondes` seconds, at the pace of a player with `tempsReel`.
  QStringList arguments(double secondes, bool tempsReel = false) const {
    // "-progress pipe:1" sends key=value lines to standard output, the kind of lines
    // LignesDeProgression feeds in by script. The list ends with _sortie, the argument that
    // executer swaps for the partial path.
    QStringList liste{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-y"),
                      QStringLiteral("-progress"), QStringLiteral("pipe:1"), QStringLiteral("-nostats")};
    // An input option: it has to come before the "-i" it applies to.
    if (tempsReel) liste << QStringLiteral("-re");
    liste << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
          << QStringLiteral("testsrc2=s=320x180:r=30:d=%1").arg(secondes) << QStringLiteral("-c:v")
          << QStringLiteral("libx264") << QStringLiteral("-preset") << QStringLiteral("ultrafast") << _sortie;
    return liste;
  }

  QTemporaryDir _dossier;
  QString _sortie;
};

TEST_F(RenduReel, LaisseLeFichierFiniALaPlaceDeLAncien) {
  // An earlier file is put in place so that the test proves a replacement and not a mere creation.
  ecrire(_sortie, "ancien");
  TacheFfmpeg tache;
  QList<double> temps;
  // The callback is a named lambda: g++ 12 corrupts a lambda passed straight into a coroutine.
  const auto noter = [&](double t) { temps << t; };
  const auto issue = attendre(tache.executer(arguments(2), _sortie, noter));
  ASSERT_TRUE(issue.valeur) << issue.erreur.value_or(QString()).toStdString();
  EXPECT_GT(QFileInfo(_sortie).size(), 1000);
  EXPECT_NE(lire(_sortie), QByteArray("ancien"));
  EXPECT_FALSE(QFileInfo::exists(sortiePartielle(_sortie)));
  // last() on an empty list is not allowed, so this check has to stop the test first.
  ASSERT_FALSE(temps.isEmpty());
  EXPECT_NEAR(temps.last(), 2.0, 0.1);
  EXPECT_TRUE(std::is_sorted(temps.begin(), temps.end()));
  EXPECT_EQ(tache.processus, nullptr);
}

TEST_F(RenduReel, AnnulerEnCoursEffaceLeFichierPartiel) {
  ecrire(_sortie, "ancien");
  TacheFfmpeg tache;
  bool partielVu = false;
  // Waits for half a second of video so that something has been written. The partial file is
  // looked at before annuler, because it is gone afterwards, and the test on annulee avoids a
  // second cancel if more progress arrives.
  const auto annulerEnCours = [&](double t) {
    if (t < 0.5 || tache.annulee) return;
    partielVu = QFileInfo(sortiePartielle(_sortie)).size() > 0;
    tache.annuler();
  };
  // Sixty seconds at playing pace leave ample time to cancel while FFmpeg is still at work.
  const auto issue = attendre(tache.executer(arguments(60, true), _sortie, annulerEnCours));
  EXPECT_TRUE(issue.annule);
  EXPECT_TRUE(partielVu);
  EXPECT_FALSE(QFileInfo::exists(sortiePartielle(_sortie)));
  EXPECT_EQ(lire(_sortie), QByteArray("ancien"));
  EXPECT_EQ(tache.processus, nullptr);

  // Cancelled once, the task refuses every later render.
  const auto encore = attendre(tache.executer(arguments(1), _sortie));
  EXPECT_TRUE(encore.annule);
  EXPECT_EQ(lire(_sortie), QByteArray("ancien"));
}

// Cancelling first must be remembered by the task: executer then reports annule and creates
// neither the output nor the partial file.
TEST_F(RenduReel, AnnuleeAvantLeDebutNeLanceRien) {
  TacheFfmpeg tache;
  tache.annuler();
  const auto issue = attendre(tache.executer(arguments(1), _sortie));
  EXPECT_TRUE(issue.annule);
  EXPECT_FALSE(QFileInfo::exists(_sortie));
  EXPECT_FALSE(QFileInfo::exists(sortiePartielle(_sortie)));
}

// The encoder arguments as FFmpeg takes them: H.264 High in yuv420p, AAC at 48 kHz in stereo.
TEST_F(RenduReel, OptionsEncodageAccepteesParFfmpeg) {
  QStringList liste{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-y"),
                    QStringLiteral("-progress"), QStringLiteral("pipe:1"), QStringLiteral("-nostats"),
                    QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                    QStringLiteral("testsrc2=s=320x180:r=30:d=1"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                    QStringLiteral("-i"), QStringLiteral("sine=d=1"), QStringLiteral("-map"), QStringLiteral("0:v"),
                    QStringLiteral("-map"), QStringLiteral("1:a")};
  // Placed after the inputs and the maps, since FFmpeg applies options to the next file named;
  // here that is the output.
  liste << optionsEncodage(30, EncodeurH264::libx264, 180, 320, QualiteExport::compacte, 1)
        << QStringLiteral("-t") << QStringLiteral("1") << _sortie;
  TacheFfmpeg tache;
  const auto issue = attendre(tache.executer(liste, _sortie));
  ASSERT_TRUE(issue.valeur) << issue.erreur.value_or(QString()).toStdString();
  // The streams are read back from the finished file, as an option that is accepted may still have
  // no effect.
  const QString rapport = rapportReel(_sortie);
  EXPECT_TRUE(rapport.contains(QLatin1String("Video: h264 (High)"))) << rapport.toStdString();
  EXPECT_TRUE(rapport.contains(QLatin1String("yuv420p")));
  EXPECT_TRUE(rapport.contains(QLatin1String("Audio: aac (LC)")));
  EXPECT_TRUE(rapport.contains(QLatin1String("48000 Hz, stereo")));
}

// Depends on the machine: it passes where the installed FFmpeg was built with libx264.
TEST(EncodeurReel, LeFfmpegDuSystemeOffreLibx264) {
  Ffmpeg::oublier();
  const auto issue = attendre(Ffmpeg::encodeur());
  ASSERT_TRUE(issue.valeur) << issue.erreur.value_or(QString()).toStdString();
  EXPECT_EQ(*issue.valeur, EncodeurH264::libx264);
}

// Stand-in scripts: what FFmpeg's exit code, messages and progress lines turn into. Each script
// sees its last argument (the partial file) as $dernier.
struct CasScript {
  const char* nom;
  // Shell commands that follow the loop added by RenduScripte::corps.
  const char* corps;
  std::optional<QString> erreur;  // none: the render succeeds
  // Whether the partial file is still there afterwards; expected for the empty one alone.
  bool partielReste;
  // What film.mp4 holds at the end: "ancien" wherever the render fails.
  QByteArray sortieFinale;
};

class RenduScripte : public ::testing::Test {
 protected:
  // The loop assigns every argument in turn, so the last one stays: with "-y" and the partial
  // path, $dernier is the partial path.
  QString corps(const char* suite) const {
    return QStringLiteral("for a; do dernier=$a; done\n") + QString::fromUtf8(suite);
  }
  QTemporaryDir _dossier;
  QString _sortie = _dossier.filePath(QStringLiteral("film.mp4"));
};

TEST_F(RenduScripte, CodesDeSortieEtMessages) {
  const QString disque =
      QStringLiteral("Le disque est plein. Libérez de la place ou choisissez un autre dossier, puis relancez l'export.");
  const QString aucun = QStringLiteral("Le rendu n'a produit aucun fichier.");
  const CasScript cas[] = {
      {"réussi", "printf 'nouveau' > \"$dernier\"", std::nullopt, false, "nouveau"},
      {"disque plein", "printf x > \"$dernier\"; echo 'x.mp4: No space left on device' >&2; exit 1", disque, false,
       "ancien"},
      {"fichier partiel vide", ": > \"$dernier\"", aucun, true, "ancien"},
      {"aucun fichier", "exit 0", aucun, false, "ancien"},
      {"inconnue", "echo 'Conversion failed!' >&2; echo '  ' >&2; exit 187", QStringLiteral("Le rendu a échoué. Conversion failed!"),
       false, "ancien"},
      // Only the last 60 lines are read: a phrase further up counts no more.
      {"soixante lignes",
       "echo 'Permission denied' >&2; i=0; while [ $i -lt 60 ]; do echo \"ligne $i\" >&2; i=$((i+1)); done; exit 1",
       QStringLiteral("Le rendu a échoué. ligne 59"), false, "ancien"},
      {"soixante lignes avec la phrase",
       "i=0; while [ $i -lt 59 ]; do echo \"ligne $i\" >&2; i=$((i+1)); done; echo 'Permission denied' >&2; exit 1",
       QStringLiteral("Orvane n'a pas le droit d'écrire à cet endroit. Choisissez un autre dossier."), false, "ancien"},
      {"tué", "printf x > \"$dernier\"; echo 'encodage' >&2; kill -9 $$", QStringLiteral("Le rendu a échoué. encodage"),
       false, "ancien"},
      // Malformed text in the messages is taken as it comes.
      {"octets invalides", "printf 'Erreur \\377 ici\\n' >&2; exit 1", QStringLiteral("Le rendu a échoué. Erreur \uFFFD ici"),
       false, "ancien"},
  };
  for (const CasScript& c : cas) {
    SCOPED_TRACE(c.nom);
    ecrire(_sortie, "ancien");
    // The case with an empty partial file leaves it behind, and the next cases would otherwise
    // find it.
    QFile::remove(sortiePartielle(_sortie));
    FauxFfmpeg faux(corps(c.corps));
    TacheFfmpeg tache;
    const auto issue = attendre(tache.executer({QStringLiteral("-y"), _sortie}, _sortie));
    // For a success both sides are empty optionals, which compare equal.
    EXPECT_EQ(issue.erreur, c.erreur);
    EXPECT_EQ(issue.valeur.has_value(), !c.erreur.has_value());
    EXPECT_EQ(QFileInfo::exists(sortiePartielle(_sortie)), c.partielReste);
    EXPECT_EQ(lire(_sortie), c.sortieFinale);
  }
}

// A folder where the video should go: the finished file cannot take its place and is not left behind.
TEST_F(RenduScripte, SortieImpossibleARemplacer) {
  // Creates a directory at the output's own path, so the script succeeds and it is the final
  // replacement that fails.
  ASSERT_TRUE(QDir().mkpath(_sortie));
  FauxFfmpeg faux(corps("printf x > \"$dernier\""));
  TacheFfmpeg tache;
  const auto issue = attendre(tache.executer({_sortie}, _sortie));
  EXPECT_EQ(issue.erreur, QStringLiteral("Le rendu a échoué. Le fichier ") + _sortie +
                              QStringLiteral(" n'a pas pu être remplacé."));
  EXPECT_FALSE(QFileInfo::exists(sortiePartielle(_sortie)));
  EXPECT_TRUE(QFileInfo(_sortie).isDir());
}

// The output path appears twice: the first, after "-i", is read as an input and must stay, while
// the second becomes the partial path even though "-f" follows it.
TEST_F(RenduScripte, SeulLeDernierArgumentDeSortieVaAuFichierPartiel) {
  const QString journal = _dossier.filePath(QStringLiteral("arguments"));
  FauxFfmpeg faux(QStringLiteral("for a; do echo \"$a\"; done > '%1'; exit 1").arg(journal));
  TacheFfmpeg tache;
  // The script ends with 1 and the result is ignored, since the test is about the recorded
  // arguments. Each run overwrites the journal.
  attendre(tache.executer({QStringLiteral("-i"), _sortie, QStringLiteral("-y"), _sortie, QStringLiteral("-f")},
                          _sortie));
  EXPECT_EQ(QString::fromUtf8(lire(journal)).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
            (QStringList{QStringLiteral("-i"), _sortie, QStringLiteral("-y"), sortiePartielle(_sortie),
                         QStringLiteral("-f")}));

  // No argument equal to the output: none is replaced.
  attendre(tache.executer({QStringLiteral("-i"), QStringLiteral("x")}, _sortie));
  EXPECT_EQ(QString::fromUtf8(lire(journal)).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
            (QStringList{QStringLiteral("-i"), QStringLiteral("x")}));
}

// Both out_time_ms and out_time_us count microseconds: 1500000 gives 1.5 s. "abc", "-5" and the
// empty value are skipped, as is out_time with its clock format. 2500000 is accepted despite the
// carriage return, and the last line counts although no newline ends it: 3 gives 0.000003.
TEST_F(RenduScripte, LignesDeProgression) {
  FauxFfmpeg faux(corps(
      "printf 'frame=1\\nout_time_ms=1500000\\nout_time_us=abc\\nout_time_ms=-5\\nout_time_ms=\\n"
      "out_time=00:00:02\\nout_time_us=2500000\\r\\nprogress=end\\nout_time_us=3' \n"
      "printf x > \"$dernier\""));
  TacheFfmpeg tache;
  QList<double> temps;
  const auto noter = [&](double t) { temps << t; };
  const auto issue = attendre(tache.executer({_sortie}, _sortie, noter));
  ASSERT_TRUE(issue.valeur);
  EXPECT_EQ(temps, (QList<double>{1.5, 2.5, 0.000003}));
}

// The render runs below the application: ten steps lower, as far as the system allows.
TEST_F(RenduScripte, PrioriteAbaissee) {
  // Field 19 of /proc/<pid>/stat is the nice value, and $$ is the shell that was started. Ending
  // with 1 brings the printed line back in the error message.
  FauxFfmpeg faux(QStringLiteral("echo \"nice $(cut -d' ' -f19 /proc/$$/stat)\" >&2; exit 1"));
  TacheFfmpeg tache;
  const auto issue = attendre(tache.executer({_sortie}, _sortie));
  // getpriority can return -1 as a real priority, so errno is what tells a failure apart.
  errno = 0;
  const int application = ::getpriority(PRIO_PROCESS, 0);
  ASSERT_EQ(errno, 0);
  // Nice values stop at 19: an application at 0 gives 10, one at 12 gives 19 and not 22.
  EXPECT_EQ(issue.erreur, QStringLiteral("Le rendu a échoué. nice %1").arg(std::min(application + 10, 19)));
}

TEST_F(RenduScripte, SansFfmpeg) {
  FauxFfmpeg faux(QStringLiteral("exit 0"));
  QFile::remove(faux.programme());
  // PATH is cut down to the folder whose program was just deleted, so an FFmpeg installed on the
  // system cannot be found in its place.
  qputenv("PATH", QFile::encodeName(faux.dossier()));
  TacheFfmpeg tache;
  const auto issue = attendre(tache.executer({_sortie}, _sortie));
  EXPECT_EQ(issue.erreur, QStringLiteral("Le moteur de montage (ffmpeg) est introuvable. Réinstallez Orvane ; sur "
                                         "Linux, installez-le avec le paquet du système : ffmpeg."));
}

TEST_F(RenduScripte, EncodeurDetecteUneFoisParExecution) {
  const QString compte = _dossier.filePath(QStringLiteral("compte"));
  // Each run adds one line to the count file, so two calls that leave a single "x" prove that the
  // second used the first answer.
  FauxFfmpeg faux(QStringLiteral("echo x >> '%1'; echo ' V....D h264_mf              MediaFoundation'").arg(compte));
  EXPECT_EQ(attendre(Ffmpeg::encodeur()).valeur, EncodeurH264::mediaFoundation);
  EXPECT_EQ(attendre(Ffmpeg::encodeur()).valeur, EncodeurH264::mediaFoundation);
  EXPECT_EQ(lire(compte), QByteArray("x\n"));
}

// A list without a known H.264 encoder is still an answer: valeur holds aucun and there is no
// error to report.
TEST_F(RenduScripte, EncodeurAucun) {
  FauxFfmpeg faux(QStringLiteral("echo ' V....D mpeg4                MPEG-4 part 2'"));
  EXPECT_EQ(attendre(Ffmpeg::encodeur()).valeur, EncodeurH264::aucun);
}

}  // namespace

/*
 * Checks how Ffmpeg picks a thread count and an H.264 encoder, finds its program on PATH, and
 * turns a file path into input arguments. The first two are run over tables of cases. The lookup
 * tests share a fixture because localiser() remembers its answer between calls: oublier() must
 * come between a change of PATH and a lookup that is to start afresh. Small shell scripts in
 * temporary folders stand for the program, so the lookups do not depend on what the machine has
 * installed.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <app/editeur/ffmpeg/erreur_montage.h>
#include <app/editeur/ffmpeg/ffmpeg.h>

namespace {

TEST(Ffmpeg, FilsLaissentUnProcesseurALApplication) {
  // One processor is left free when there are several, so 8 gives 7, and the result stays at 1 for
  // counts of 1, 0 or -1.
  const std::pair<int, int> cas[] = {{1, 1}, {2, 1}, {8, 7}, {0, 1}, {-1, 1}};
  for (const auto& [processeurs, fils] : cas) EXPECT_EQ(Ffmpeg::fils(processeurs), fils) << processeurs;
  // Without an argument the expected count is not fixed here, so only the lower bound is checked.
  EXPECT_GE(Ffmpeg::fils(), 1);
}

TEST(Ffmpeg, EncodeurPrefereLibx264) {
  // With two encoders in the list, libx264 wins over h264_mf and h264_videotoolbox over h264_mf.
  const std::pair<const char*, EncodeurH264> cas[] = {
      {" V....D libx264              libx264 H.264 / AVC\n V....D h264_mf  x\n", EncodeurH264::libx264},
      {" V....D h264_videotoolbox    VideoToolbox\n V....D h264_mf   MediaFoundation\n", EncodeurH264::videotoolbox},
      {" V....D h264_mf              MediaFoundation\n", EncodeurH264::mediaFoundation},
      // A name inside another one does not count.
      {" V....D libx264rgb           x264 RGB\n V....D h264_mf2   x\n", EncodeurH264::aucun},
      {"", EncodeurH264::aucun},
  };
  for (const auto& [liste, encodeur] : cas) {
    EXPECT_EQ(Ffmpeg::encodeurDansListe(QString::fromUtf8(liste)), encodeur) << liste;
  }
}

// PATH and the working folder as the test sets them; both come back afterwards.
class RechercheFfmpeg : public ::testing::Test {
 protected:
  void SetUp() override {
    _path = qgetenv("PATH");
    _dossierCourant = QDir::currentPath();
    // An earlier test in the same process may have left a path remembered.
    Ffmpeg::oublier();
  }
  // GoogleTest runs this even after a failed ASSERT, and before the members are destroyed, so the
  // process has left `_racine` by the time that folder is deleted.
  void TearDown() override {
    qputenv("PATH", _path);
    QDir::setCurrent(_dossierCourant);
    Ffmpeg::oublier();
  }

  // A file named ffmpeg in a new folder of `racine`.
  QString poser(const QString& nom, bool executable = true) {
    const QString dossier = _racine.filePath(nom);
    QDir().mkpath(dossier);
    QFile fichier(dossier + QStringLiteral("/ffmpeg"));
    EXPECT_TRUE(fichier.open(QIODevice::WriteOnly));
    fichier.write("#!/bin/sh\n");
    fichier.close();
    // setPermissions replaces the rights instead of adding to them: without ExeOwner the file
    // exists and can be read but not run.
    QFile::Permissions droits = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (executable) droits |= QFileDevice::ExeOwner;
    fichier.setPermissions(droits);
    // The folder is returned, not the file, so that callers can put it straight into PATH.
    return dossier;
  }

  QTemporaryDir _racine;
  QByteArray _path;
  QString _dossierCourant;
};

TEST_F(RechercheFfmpeg, SuitLesDossiersAbsolusDuPath) {
  const QString a = poser(QStringLiteral("a"));
  const QString nonExecutable = poser(QStringLiteral("n"), false);
  const QString courant = poser(QStringLiteral("courant"));
  // The working folder now holds a runnable ffmpeg, which an empty or "." entry would find if the
  // lookup followed it.
  QDir::setCurrent(courant);

  struct Cas {
    QString path;
    std::optional<QString> trouve;
  };
  const Cas cas[] = {
      {a, a + QStringLiteral("/ffmpeg")},
      // Blank entries are skipped, blanks around a folder removed.
      {QStringLiteral("   :  ") + a + QStringLiteral("  "), a + QStringLiteral("/ffmpeg")},
      {nonExecutable + QStringLiteral(":") + a, a + QStringLiteral("/ffmpeg")},
      // The working folder, however PATH names it, is never looked in.
      {QStringLiteral(".:"), std::nullopt},
      {QStringLiteral("::courant"), std::nullopt},
      {QStringLiteral("courant:") + a, a + QStringLiteral("/ffmpeg")},
      {QString(), std::nullopt},
      {_racine.filePath(QStringLiteral("absent")), std::nullopt},
  };
  for (const Cas& c : cas) {
    qputenv("PATH", QFile::encodeName(c.path));
    // Without this, the file found by the first case still exists and would be the answer to the
    // later ones.
    Ffmpeg::oublier();
    EXPECT_EQ(Ffmpeg::localiser(), c.trouve) << c.path.toStdString();
  }
}

TEST_F(RechercheFfmpeg, GardeLeCheminTantQuIlExiste) {
  const QString a = poser(QStringLiteral("a"));
  const QString b = poser(QStringLiteral("b"));
  qputenv("PATH", QFile::encodeName(a + QStringLiteral(":") + b));
  ASSERT_EQ(Ffmpeg::localiser(), a + QStringLiteral("/ffmpeg"));
  // Folder a is no longer on PATH but its file is still there, so the remembered path holds. Once
  // the file is removed, the next lookup reads the current PATH and finds b.
  qputenv("PATH", QFile::encodeName(b));
  EXPECT_EQ(Ffmpeg::localiser(), a + QStringLiteral("/ffmpeg"));
  QFile::remove(a + QStringLiteral("/ffmpeg"));
  EXPECT_EQ(Ffmpeg::localiser(), b + QStringLiteral("/ffmpeg"));
}

TEST_F(RechercheFfmpeg, ExigerSansFfmpegDitQuIlEstIntrouvable) {
  // This folder is never created, so the lookup has nothing to find.
  qputenv("PATH", QFile::encodeName(_racine.filePath(QStringLiteral("vide"))));
  try {
    Ffmpeg::exiger();
    FAIL() << "ffmpeg trouvé";
  } catch (const ErreurMontage& e) {
    EXPECT_EQ(e.message, QStringLiteral("Le moteur de montage (ffmpeg) est introuvable. Réinstallez Orvane ; sur "
                                        "Linux, installez-le avec le paquet du système : ffmpeg."));
  }
}

TEST(EntreeFfmpeg, NAccepteQueDesFichiersLocauxOrdinaires) {
  QTemporaryDir dossier;
  const QString fichier = dossier.filePath(QStringLiteral("clip.mp4"));
  QFile ecrit(fichier);
  ASSERT_TRUE(ecrit.open(QIODevice::WriteOnly));
  ecrit.write("x");
  ecrit.close();
  const QString tube = dossier.filePath(QStringLiteral("tube.mp4"));
  // A named pipe has a path that exists, yet it is not an ordinary file, and opening one to read
  // can block until something writes to it.
  ASSERT_EQ(::mkfifo(QFile::encodeName(tube).constData(), 0600), 0);
  const QString lien = dossier.filePath(QStringLiteral("lien.mp4"));
  ASSERT_TRUE(QFile::link(fichier, lien));

  // FFmpeg applies options to the input that follows them, so the whitelist has to stand before
  // -i. The "file:" prefix keeps a colon in the path from being read as a protocol.
  EXPECT_EQ(Ffmpeg::entree(fichier),
            (QStringList{QStringLiteral("-protocol_whitelist"), QStringLiteral("file"), QStringLiteral("-i"),
                         QStringLiteral("file:") + fichier}));
  EXPECT_TRUE(Ffmpeg::entree(lien).has_value());
  // The concat entry is built from a file that does exist, but the string as a whole is not the
  // path of one.
  const QString refuses[] = {tube,
                             dossier.path(),
                             dossier.filePath(QStringLiteral("absent.mp4")),
                             QStringLiteral("http://exemple.test/clip.mp4"),
                             QStringLiteral("concat:") + fichier + QStringLiteral("|") + fichier,
                             QString()};
  for (const QString& chemin : refuses) EXPECT_FALSE(Ffmpeg::entree(chemin).has_value()) << chemin.toStdString();
}

}  // namespace

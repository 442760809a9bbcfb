/*
 * Checks the naming helpers of the editor: a project name taken from a video path, a file name
 * stripped of forbidden characters, the date text and the default videos folder. The first three
 * are compared with fixed texts. The folder test works on a temporary home and changes
 * process-wide environment variables, which it puts back at its end.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <app/editeur/ecrans/accueil_montage.h>
#include <app/editeur/ecrans/dialogue_export.h>
#include <app/editeur/ecrans/ouvrir_montage.h>

namespace {

TEST(NomsMontage, ProjetNommeDApresLaVideo) {
  const struct {
    const char* chemin;
    const char* nom;
  } cas[] = {
      {"C:\\a\\b.c\\Prise.mp4", "Prise"}, {"C:\\x\\.mp4", ".mp4"}, {"C:\\x\\film", "film"},
      {"/home/u/Vidéos/Orvane 2026.mp4", "Orvane 2026"}, {"/a/b.tar.gz", "b.tar"}, {"nu.mov", "nu"},
  };
  for (const auto& c : cas) EXPECT_EQ(nomProjetPour(QString::fromUtf8(c.chemin)), QString::fromUtf8(c.nom)) << c.chemin;
}

// A forbidden character becomes a space, then the ends are trimmed: "Démo: essai/final" keeps two
// spaces after "Démo". A name left empty becomes "Montage".
TEST(NomsMontage, NomPropreDuFichier) {
  const struct {
    const char* nom;
    const char* attendu;
  } cas[] = {
      {"Démo: essai/final", "Démo  essai final"}, {"  ", "Montage"}, {"", "Montage"}, {"\\/:*?\"<>|", "Montage"},
      {" a|b ", "a b"}, {"Vacances, été", "Vacances, été"},
  };
  for (const auto& c : cas) EXPECT_EQ(nomPropre(QString::fromUtf8(c.nom)), QString::fromUtf8(c.attendu)) << c.nom;
}

TEST(NomsMontage, DateDesCartes) {
  using namespace std::chrono;
  // Seconds are dropped, not rounded: 09:07:31 reads 09:07.
  const HeureLocale date = local_days(2025y / March / 5) + hours(9) + minutes(7) + seconds(31) + microseconds(5);
  EXPECT_EQ(formatDate(date), QStringLiteral("05/03/2025 à 09:07"));
  const HeureLocale tard = local_days(2026y / December / 31) + hours(23) + minutes(59);
  EXPECT_EQ(formatDate(tard), QStringLiteral("31/12/2026 à 23:59"));
}

TEST(NomsMontage, DossierVideosParDefaut) {
  QTemporaryDir base;
  const QDir b(base.path());
  ASSERT_TRUE(b.mkpath(QStringLiteral("config")) && b.mkpath(QStringLiteral("Films")));
  const QString films = b.filePath(QStringLiteral("Films"));
  const char* variables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_VIDEOS_DIR"};
  QByteArray avant[3];
  for (int i = 0; i < 3; ++i) avant[i] = qgetenv(variables[i]);
  qputenv("HOME", QFile::encodeName(base.path()));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(b.filePath(QStringLiteral("config"))));
  qunsetenv("XDG_VIDEOS_DIR");
  // Without a Videos folder, the home folder.
  EXPECT_EQ(dossierVideosParDefaut(), base.path());
  ASSERT_TRUE(b.mkdir(QStringLiteral("Videos")));
  EXPECT_EQ(dossierVideosParDefaut(), b.filePath(QStringLiteral("Videos")));
  // The variable wins, when it names a folder by an absolute path.
  qputenv("XDG_VIDEOS_DIR", QFile::encodeName(films));
  EXPECT_EQ(dossierVideosParDefaut(), films);
  // A relative path is ignored, so the answer falls back to the Videos folder created above.
  qputenv("XDG_VIDEOS_DIR", "Films");
  EXPECT_EQ(dossierVideosParDefaut(), b.filePath(QStringLiteral("Videos")));
  for (int i = 0; i < 3; ++i) {
    // A null value means the variable was not set, which differs from set but empty.
    if (avant[i].isNull()) qunsetenv(variables[i]); else qputenv(variables[i], avant[i]);
  }
}

}  // namespace

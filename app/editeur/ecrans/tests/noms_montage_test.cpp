#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "accueil_montage.h"
#include "dialogue_export.h"
#include "ouvrir_montage.h"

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
  const HeureLocale date = local_days(2025y / March / 5) + hours(9) + minutes(7) + seconds(31) + microseconds(5);
  EXPECT_EQ(formatDate(date), QStringLiteral("05/03/2025 à 09:07"));
  const HeureLocale tard = local_days(2026y / December / 31) + hours(23) + minutes(59);
  EXPECT_EQ(formatDate(tard), QStringLiteral("31/12/2026 à 23:59"));
}

TEST(NomsMontage, DossierVideosParDefaut) {
  QTemporaryDir base;
  const QByteArray profil = qgetenv("USERPROFILE");
  const QByteArray maison = qgetenv("HOME");
  qunsetenv("USERPROFILE");
  qputenv("HOME", base.path().toUtf8());
  EXPECT_EQ(dossierVideosParDefaut(), base.path());
  ASSERT_TRUE(QDir(base.path()).mkdir(QStringLiteral("Videos")));
  EXPECT_EQ(dossierVideosParDefaut(), QDir(base.path()).filePath(QStringLiteral("Videos")));
  qputenv("HOME", maison);
  if (!profil.isEmpty()) qputenv("USERPROFILE", profil);
}

}  // namespace

/*
 * Checks where the montage's folders lie and how a source's fingerprint is made. The calls that
 * give folders are run to their end by `attendre`, which hands back either a value or an error.
 * The fingerprint is compared with an MD5 computed here from the text it should cover, so a change
 * of that text's layout shows up at once.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <app/editeur/ffmpeg/dossiers_montage.h>
#include <app/editeur/ffmpeg/erreur_montage.h>
#include "media_test_support.h"

namespace {

// Lower-case hexadecimal of the UTF-8 bytes, 32 characters long.
QString md5(const QString& texte) {
  return QString::fromLatin1(QCryptographicHash::hash(texte.toUtf8(), QCryptographicHash::Md5).toHex());
}

TEST(DossiersMontage, RacineDansLesDonneesDeLApplication) {
  const auto racine = attendre(DossiersMontage::racine());
  ASSERT_TRUE(racine.valeur);
  EXPECT_EQ(*racine.valeur, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                                QStringLiteral("/montage"));
  EXPECT_TRUE(QFileInfo(*racine.valeur).isDir());

  const auto cache = attendre(DossiersMontage::sous(QStringLiteral("cache/miniatures/abc_3")));
  ASSERT_TRUE(cache.valeur);
  EXPECT_EQ(*cache.valeur, *racine.valeur + QStringLiteral("/cache/miniatures/abc_3"));
  // Asking for a folder also creates it, with the levels above it.
  EXPECT_TRUE(QFileInfo(*cache.valeur).isDir());
}

TEST(DossiersMontage, SousRefuseDeSortirDeLaRacine) {
  // "./x" would stay inside the root and is refused all the same: the form of the path counts, not
  // only where it leads.
  const QString refuses[] = {QStringLiteral("../x"), QStringLiteral("cache/../../x"), QStringLiteral("/tmp/x"),
                             QStringLiteral("./x"), QString()};
  for (const QString& relatif : refuses) {
    const auto issue = attendre(DossiersMontage::sous(relatif));
    EXPECT_TRUE(issue.erreur.has_value()) << relatif.toStdString();
  }
}

TEST(DossiersMontage, EmpreinteDuCheminDeLaTailleEtDeLaDate) {
  QTemporaryDir dossier;
  const QString source = dossier.filePath(QStringLiteral("clip été.mp4"));
  // A missing source still has a fingerprint, with "null" in place of its size and its date.
  EXPECT_EQ(DossiersMontage::empreinte(source), md5(source + QStringLiteral("|null|null")));

  QFile fichier(source);
  ASSERT_TRUE(fichier.open(QIODevice::WriteOnly));
  fichier.write("12345");
  // Flushed before the date is set: bytes written to the file afterwards would renew its time of
  // change.
  fichier.flush();
  const QDateTime date = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123);
  ASSERT_TRUE(fichier.setFileTime(date, QFileDevice::FileModificationTime));
  fichier.close();
  const QString premiere = DossiersMontage::empreinte(source);
  EXPECT_EQ(premiere, md5(source + QStringLiteral("|5|1700000000123")));
  EXPECT_EQ(premiere.size(), 32);

  // Same path, another date or another size: other cache files.
  {
    QFile meme(source);
    ASSERT_TRUE(meme.open(QIODevice::ReadWrite));
    // One millisecond is enough to tell two states of a file apart.
    ASSERT_TRUE(meme.setFileTime(date.addMSecs(1), QFileDevice::FileModificationTime));
  }
  const QString autreDate = DossiersMontage::empreinte(source);
  {
    QFile meme(source);
    ASSERT_TRUE(meme.open(QIODevice::Append));
    meme.write("6");
    meme.flush();
    // The date is put back, so only the size, 6 instead of 5, differs from the first state.
    ASSERT_TRUE(meme.setFileTime(date, QFileDevice::FileModificationTime));
  }
  const QString autreTaille = DossiersMontage::empreinte(source);
  EXPECT_NE(autreDate, premiere);
  EXPECT_NE(autreTaille, premiere);
  EXPECT_NE(autreTaille, autreDate);
}

}  // namespace

#include <gtest/gtest.h>

#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <app/editeur/ffmpeg/cache_images.h>
#include <app/editeur/ffmpeg/dossiers_montage.h>
#include <app/editeur/ffmpeg/file_travaux.h>
#include "media_test_support.h"
#include <app/editeur/ffmpeg/miniatures.h>

namespace {

const QStringList kEntree{QStringLiteral("-protocol_whitelist"), QStringLiteral("file"), QStringLiteral("-i"),
                          QStringLiteral("file:/v/clip.mp4")};

QStringList pourImage(const QString& fichier) {
  return {QStringLiteral("-map"), QString(), QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-vf"),
          QStringLiteral("scale=-2:108:out_color_matrix=bt601:out_range=pc"), QStringLiteral("-q:v"), QStringLiteral("6"), fichier};
}

TEST(Miniatures, ArgumentsDUnLot) {
  QStringList attendu{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-y"),
                      QStringLiteral("-loglevel"), QStringLiteral("error")};
  attendu << QStringLiteral("-ss") << QStringLiteral("0.500") << kEntree;
  attendu << QStringLiteral("-ss") << QStringLiteral("2.500") << kEntree;
  QStringList premiere = pourImage(QStringLiteral("/c/0.jpg"));
  premiere[1] = QStringLiteral("0:v:0");
  QStringList seconde = pourImage(QStringLiteral("/c/2.jpg"));
  seconde[1] = QStringLiteral("1:v:0");
  attendu << premiere << seconde;
  EXPECT_EQ(argumentsMiniatures(kEntree, 3.0, 3, {0, 2}, QStringLiteral("/c")), attendu);
}

TEST(Miniatures, InstantDeChaqueImage) {
  struct Cas {
    double duree;
    int index;
    const char* temps;
  };
  const Cas cas[] = {
      {0.3, 0, "0.150"},
      {200, 0, "0.833"},
      {200, 119, "199.167"},
      {3, 1, "1.500"},
      {2.5, 2, "2.083"},
  };
  for (const Cas& c : cas) {
    const QStringList arguments =
        argumentsMiniatures(kEntree, c.duree, Miniatures::nombrePour(c.duree), {c.index}, QStringLiteral("/c"));
    EXPECT_EQ(arguments.at(6), QString::fromUtf8(c.temps)) << c.duree << " " << c.index;
  }
}

TEST(Miniatures, NombreDImagesParSource) {
  const std::pair<double, int> cas[] = {{0.3, 1}, {1, 1}, {1.01, 2}, {3, 3}, {119.5, 120}, {200, 120},
                                        {0, 1},   {-4, 1}};
  for (const auto& [duree, nombre] : cas) EXPECT_EQ(Miniatures::nombrePour(duree), nombre) << duree;
}

TEST(CacheImages, LeMoinsRecemmentUtiliseSortLePremier) {
  CacheImages cache(3);
  auto image = [](int largeur) { return QImage(largeur, 1, QImage::Format_RGB32); };
  cache.poser(QStringLiteral("a"), image(1));
  cache.poser(QStringLiteral("b"), image(2));
  cache.poser(QStringLiteral("c"), image(3));
  // Each repaint is a round of its own: what the last one showed is let go of first.
  cache.nouveauTour();
  ASSERT_TRUE(cache.prendre(QStringLiteral("a")));
  cache.poser(QStringLiteral("d"), image(4));
  EXPECT_EQ(cache.taille(), 3u);
  EXPECT_FALSE(cache.contient(QStringLiteral("b")));
  EXPECT_EQ(cache.prendre(QStringLiteral("a"))->width(), 1);
  // Set again, a key counts as new and keeps one entry.
  cache.nouveauTour();
  cache.poser(QStringLiteral("c"), image(30));
  cache.poser(QStringLiteral("e"), image(5));
  EXPECT_FALSE(cache.contient(QStringLiteral("d")));
  EXPECT_EQ(cache.prendre(QStringLiteral("c"))->width(), 30);
  EXPECT_EQ(cache.taille(), 3u);
  cache.vider();
  EXPECT_EQ(cache.taille(), 0u);
  EXPECT_FALSE(cache.prendre(QStringLiteral("a")));
}

TEST(CacheImages, LesImagesDuTourEnCoursRestentJusquAuPlafond) {
  CacheImages cache(2, 4);
  const QImage image(1, 1, QImage::Format_RGB32);
  // What one repaint shows stays while the rest of it is decoded: the cache grows to its ceiling.
  for (const char* cle : {"a", "b", "c", "d"}) EXPECT_TRUE(cache.poser(QString::fromLatin1(cle), image)) << cle;
  EXPECT_FALSE(cache.poser(QStringLiteral("e"), image));
  EXPECT_EQ(cache.taille(), 4u);
  // In the next round only what is asked again stays ahead of the new images.
  cache.nouveauTour();
  ASSERT_TRUE(cache.prendre(QStringLiteral("c")));
  EXPECT_TRUE(cache.poser(QStringLiteral("e"), image));
  EXPECT_EQ(cache.taille(), 2u);
  EXPECT_TRUE(cache.contient(QStringLiteral("c")));
  EXPECT_TRUE(cache.contient(QStringLiteral("e")));
}

// A source whose frames are all in the cache already: no FFmpeg run, one revision for the list,
// then one per decoded image; times outside the source give its first or last frame.
class MiniaturesEnCache : public ::testing::Test {
 protected:
  void SetUp() override {
    _source = _sources.filePath(QStringLiteral("clip.mp4"));
    QFile fichier(_source);
    ASSERT_TRUE(fichier.open(QIODevice::WriteOnly));
    fichier.write("pas une vidéo");
    fichier.close();
    const QString dossier = DossiersMontage::sousMaintenant(
        QStringLiteral("cache/miniatures/") + DossiersMontage::empreinte(_source) + QStringLiteral("_3"));
    const QColor couleurs[] = {Qt::red, Qt::green, Qt::blue};
    for (int i = 0; i < 3; ++i) {
      QImage image(192, 108, QImage::Format_RGB32);
      image.fill(couleurs[i]);
      ASSERT_TRUE(image.save(dossier + QStringLiteral("/%1.jpg").arg(i), "JPEG", 95));
    }
  }

  // The image once decoded, asked for again at each revision.
  QImage attendreImage(double temps) {
    QImage image = _miniatures.a(_source, temps, 3.0);
    attendreQue([&] {
      image = _miniatures.a(_source, temps, 3.0);
      return !image.isNull();
    });
    return image;
  }

  QTemporaryDir _sources;
  QString _source;
  FileTravaux _file;
  Miniatures _miniatures{_file};
};

TEST_F(MiniaturesEnCache, AucunFfmpegEtLesBonnesImages) {
  FauxFfmpeg faux(QStringLiteral("touch \"$(dirname \"$0\")/lance\""));
  EXPECT_TRUE(_miniatures.a(_source, 0, 3.0).isNull());
  ASSERT_TRUE(attendreQue([&] { return !_file.enMarche(); }));
  EXPECT_EQ(_miniatures.revision(), 1);
  EXPECT_FALSE(QFileInfo::exists(faux.dossier() + QStringLiteral("/lance")));

  struct Cas {
    double temps;
    QColor couleur;
  };
  const Cas cas[] = {{0.2, Qt::red}, {1.5, Qt::green}, {2.99, Qt::blue}, {50, Qt::blue}, {-1, Qt::red}};
  for (const Cas& c : cas) {
    const QImage image = attendreImage(c.temps);
    ASSERT_FALSE(image.isNull()) << c.temps;
    EXPECT_EQ(image.height(), Miniatures::kHauteur);
    const QColor milieu = image.pixelColor(image.width() / 2, image.height() / 2);
    EXPECT_NEAR(milieu.red(), c.couleur.red(), 40) << c.temps;
    EXPECT_NEAR(milieu.green(), c.couleur.green(), 40) << c.temps;
    EXPECT_NEAR(milieu.blue(), c.couleur.blue(), 40) << c.temps;
  }
  EXPECT_EQ(_miniatures.revision(), 4);

  // Let go of, the images are decoded again; the frame list stays.
  _miniatures.vider();
  EXPECT_TRUE(_miniatures.a(_source, 1.5, 3.0).isNull());
  EXPECT_FALSE(attendreImage(1.5).isNull());
  EXPECT_FALSE(_file.enMarche());
}

TEST_F(MiniaturesEnCache, DureeNulleNeDemandeRienPourLaSuite) {
  EXPECT_TRUE(_miniatures.a(_source, 0, 0).isNull());
  EXPECT_FALSE(_file.enMarche());
  EXPECT_TRUE(_miniatures.a(_source, 0, 3.0).isNull());
  EXPECT_FALSE(_file.enMarche());
  EXPECT_EQ(_miniatures.revision(), 0);
}

TEST_F(MiniaturesEnCache, ImageFixeDecodeeALaHauteurDesMiniatures) {
  const QString photo = _sources.filePath(QStringLiteral("photo.png"));
  QImage grande(400, 300, QImage::Format_RGB32);
  grande.fill(Qt::yellow);
  ASSERT_TRUE(grande.save(photo));
  QImage image = _miniatures.a(photo, 0, 0, true);
  EXPECT_TRUE(image.isNull());
  ASSERT_TRUE(attendreQue([&] { return !(image = _miniatures.a(photo, 0, 0, true)).isNull(); }));
  EXPECT_EQ(image.size(), QSize(144, 108));
  EXPECT_FALSE(_file.enMarche());

  // An undecodable file gives nothing and is tried again at the next request.
  const QString abime = _sources.filePath(QStringLiteral("abime.png"));
  QFile(abime).open(QIODevice::WriteOnly);
  const int avant = _miniatures.revision();
  EXPECT_TRUE(_miniatures.a(abime, 0, 0, true).isNull());
  ASSERT_TRUE(grande.save(abime, "PNG"));
  ASSERT_TRUE(attendreQue([&] { return !(image = _miniatures.a(abime, 0, 0, true)).isNull(); }));
  EXPECT_EQ(_miniatures.revision(), avant + 1);
}

// A photo turned by its camera's EXIF orientation is thumbnailed upright.
TEST_F(MiniaturesEnCache, PhotoTourneeParSonAppareilMiniatureeDroite) {
  const QString photo = _sources.filePath(QStringLiteral("photo.jpg"));
  QImage couchee(400, 200, QImage::Format_RGB32);
  couchee.fill(Qt::red);
  for (int y = 100; y < 200; ++y)
    for (int x = 0; x < 400; ++x) couchee.setPixelColor(x, y, Qt::blue);
  ASSERT_TRUE(couchee.save(photo, "JPEG", 95));
  ASSERT_TRUE(orienterJpeg(photo, 6));
  QImage image;
  ASSERT_TRUE(attendreQue([&] { return !(image = _miniatures.a(photo, 0, 0, true)).isNull(); }));
  EXPECT_EQ(image.size(), QSize(54, 108));
  // Its stored top, red, is on the right once turned.
  EXPECT_GT(image.pixelColor(45, 54).red(), 200);
  EXPECT_GT(image.pixelColor(8, 54).blue(), 200);
}

// A view showing more images than the cache keeps: each repaint asks for all of them again, as a
// fitted timeline of many clips does. Every image arrives once and the repaints stop.
TEST(MiniaturesNombreuses, UneVueQuiEnMontrePlusQueLeCacheNeBouclePas) {
  QTemporaryDir dossier;
  const int nombre = static_cast<int>(Miniatures::kImagesGardees) + 60;
  QStringList photos;
  QImage image(16, 9, QImage::Format_RGB32);
  image.fill(Qt::cyan);
  for (int i = 0; i < nombre; ++i) {
    photos << dossier.filePath(QStringLiteral("%1.png").arg(i));
    ASSERT_TRUE(image.save(photos.last()));
  }
  FileTravaux file;
  Miniatures miniatures(file);
  int montrees = 0;
  const auto repeindre = [&] {
    montrees = 0;
    for (const QString& photo : photos) montrees += miniatures.a(photo, 0, 0, true).isNull() ? 0 : 1;
  };
  QObject::connect(&miniatures, &Miniatures::revisionChangee, &miniatures, repeindre, Qt::QueuedConnection);
  repeindre();
  ASSERT_TRUE(attendreQue([&] { return montrees == nombre || miniatures.revision() > 4 * nombre; }));
  EXPECT_EQ(montrees, nombre);
  const int revision = miniatures.revision();
  attendreQue([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_EQ(miniatures.revision(), revision);
}

}  // namespace

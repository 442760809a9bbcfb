/*
 * Checks the thumbnail and waveform caches, first with real clips, then with shell scripts
 * standing in for FFmpeg. A first request comes back empty and leaves its work to a FileTravaux
 * queue that both caches may share; the tests wait for the queue to go idle, or for the value to
 * appear, then look at the result, the revision count and the files on disk. The scripts log their
 * arguments or hang on purpose, which shows how many runs were made and what became of them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <app/editeur/ffmpeg/dossiers_montage.h>
#include <app/editeur/ffmpeg/ffmpeg.h>
#include <app/editeur/ffmpeg/file_travaux.h>
#include "media_test_support.h"
#include <app/editeur/ffmpeg/miniatures.h>
#include <app/editeur/ffmpeg/ondes.h>

namespace {

using namespace std::chrono_literals;

// The count is part of the folder's name, so the same source cut into 3 or 4 images uses two
// folders. The fingerprint changes with the source's size and date: call this once the source is
// in its final state.
QString dossierMiniatures(const QString& source, int nombre) {
  return DossiersMontage::sousMaintenant(QStringLiteral("cache/miniatures/") + DossiersMontage::empreinte(source) +
                                         QLatin1Char('_') + QString::number(nombre));
}

QString fichierOndes(const QString& source) {
  return DossiersMontage::sousMaintenant(QStringLiteral("cache/ondes")) + QLatin1Char('/') +
         DossiersMontage::empreinte(source) + QStringLiteral(".bin");
}

// Members are destroyed in reverse order: the queue goes before the folder that holds its sources,
// and each test's local caches go before both.
class CachesReels : public ::testing::Test {
 protected:
  void SetUp() override { Ffmpeg::oublier(); }
  QTemporaryDir _sources;
  FileTravaux _file;
};

TEST_F(CachesReels, TroisMiniaturesPourUnClipDeTroisSecondes) {
  const QString clip = _sources.filePath(QStringLiteral("clip.mp4"));
  ASSERT_TRUE(fabriquerClip(clip, 3));
  Miniatures miniatures(_file);
  // Nothing is known yet: the call returns a null image and queues the work.
  EXPECT_TRUE(miniatures.a(clip, 1.2, 3).isNull());
  ASSERT_TRUE(attendreQue([&] { return !_file.enMarche(); }));
  // Once for the list, once after the one FFmpeg run.
  EXPECT_EQ(miniatures.revision(), 2);

  const QString dossier = dossierMiniatures(clip, 3);
  EXPECT_EQ(QDir(dossier).entryList(QDir::Files, QDir::Name),
            (QStringList{QStringLiteral("0.jpg"), QStringLiteral("1.jpg"), QStringLiteral("2.jpg")}));
  for (int i = 0; i < 3; ++i) {
    const QImage image(dossier + QStringLiteral("/%1.jpg").arg(i));
    EXPECT_EQ(image.size(), QSize(192, 108)) << i;
  }
  QImage image;
  // The files are there, but the picture may need several calls before it comes, hence the
  // polling.
  ASSERT_TRUE(attendreQue([&] { return !(image = miniatures.a(clip, 1.2, 3)).isNull(); }));
  EXPECT_EQ(image.height(), 108);
}

// Thumbnails keep a source's colours whatever its matrix: a BT.709 picture taken for BT.601 turns
// its red some 25 levels darker. JPEG's own loss on pure colours stays under 12.
TEST_F(CachesReels, LesMiniaturesGardentLesCouleursDeChaqueMatrice) {
  const struct {
    const char* nom;
    QSize taille;
    bool bt709;
  } sources[] = {{"tagged BT.709", {1280, 720}, true}, {"untagged SD", {640, 360}, false}, {"untagged HD", {1280, 720}, false}};
  Miniatures miniatures(_file);
  for (const auto& source : sources) {
    const QString clip = _sources.filePath(QString::fromLatin1(source.nom).replace(QLatin1Char(' '), QLatin1Char('_')) +
                                           QStringLiteral(".mp4"));
    ASSERT_TRUE(fabriquerCouleursPures(clip, source.taille, source.bt709)) << source.nom;
    for (int i = 0; i < 3; ++i) {
      QImage image;
      // Times 0.5, 1.5 and 2.5 must show colours 0, 1 and 2.
      ASSERT_TRUE(attendreQue([&] { return !(image = miniatures.a(clip, i + 0.5, 3)).isNull(); })) << source.nom;
      const QRgb vue = image.pixel(image.width() / 2, image.height() / 2);
      const QRgb voulue = kCouleursPures[i];
      // The worst of the three channels counts, so a shift in red alone cannot hide behind a good
      // green and blue.
      const int ecart = std::max({std::abs(qRed(vue) - qRed(voulue)), std::abs(qGreen(vue) - qGreen(voulue)),
                                  std::abs(qBlue(vue) - qBlue(voulue))});
      EXPECT_LE(ecart, 12) << source.nom << ", colour " << i << ": " << qRed(vue) << "," << qGreen(vue) << ","
                           << qBlue(vue);
    }
  }
}

// Fifty peaks of 160 samples each make 8000 samples a second.
TEST_F(CachesReels, OndeDeCinquanteOctetsParSeconde) {
  const QString clip = _sources.filePath(QStringLiteral("clip.mp4"));
  const QString muet = _sources.filePath(QStringLiteral("muet.mp4"));
  ASSERT_TRUE(fabriquerClip(clip, 3));
  ASSERT_TRUE(fabriquerClip(muet, 1, true));
  Ondes ondes(_file);
  EXPECT_FALSE(ondes.de(clip));
  EXPECT_FALSE(ondes.de(muet));
  ASSERT_TRUE(attendreQue([&] { return !_file.enMarche(); }));
  EXPECT_EQ(ondes.revision(), 2);

  const std::optional<QByteArray> pics = ondes.de(clip);
  ASSERT_TRUE(pics);
  // AAC pads the sound a little: 3 s give 150 peaks, give or take a frame's worth.
  EXPECT_NEAR(pics->size(), 150, 4);
  // A full-scale sine of FFmpeg's sine source peaks near 1/8 of the range.
  const auto plusGrand = static_cast<unsigned char>(*std::max_element(pics->begin() + 5, pics->end() - 5));
  // One eighth of 32768 is 4096, which shifted right by 7 gives 32; 20 leaves room for the codec's
  // loss.
  EXPECT_GT(plusGrand, 20);
  // An empty array is a known answer, no sound, unlike the nullopt of a waveform not read yet.
  EXPECT_EQ(ondes.de(muet), QByteArray());

  // Kept on disk: another run reads them without FFmpeg.
  QFile fichier(fichierOndes(clip));
  ASSERT_TRUE(fichier.open(QIODevice::ReadOnly));
  EXPECT_EQ(fichier.readAll(), *pics);
  FauxFfmpeg faux(QStringLiteral("exit 1"));
  Ondes autreExecution(_file);
  // The new object remembers nothing, so its first call is empty too. As each FFmpeg run now
  // fails, the peaks that follow can only come from the file.
  EXPECT_FALSE(autreExecution.de(clip));
  ASSERT_TRUE(attendreQue([&] { return autreExecution.de(clip).has_value(); }));
  EXPECT_EQ(autreExecution.de(clip), pics);
}

// FFmpeg stand-ins on PATH: how many runs, what they are asked, and what happens when they hang.
class CachesScriptes : public ::testing::Test {
 protected:
  void SetUp() override {
    // The content is no video: the file only has to exist as a regular file, since the scripts
    // never decode it.
    _source = _sources.filePath(QStringLiteral("source.mp4"));
    QFile fichier(_source);
    ASSERT_TRUE(fichier.open(QIODevice::WriteOnly));
    fichier.write("source");
  }
  QStringList journal() const {
    QFile fichier(_journal);
    // No journal means that no script has logged a run.
    if (!fichier.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(fichier.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }

  QTemporaryDir _sources;
  QString _source;
  // Built from `_sources`, so it must stay declared after it.
  QString _journal = _sources.filePath(QStringLiteral("journal"));
  FileTravaux _file;
};

TEST_F(CachesScriptes, DixNeufImagesManquantesEnTroisLots) {
  // Logs the frame files each run is asked for, and makes none.
  FauxFfmpeg faux(QStringLiteral("n=0; for a; do case \"$a\" in *.jpg) n=$((n+1));; esac; done; echo $n >> '%1'")
                      .arg(_journal));
  Miniatures miniatures(_file);
  QList<int> revisions;
  QObject::connect(&miniatures, &Miniatures::revisionChangee, [&](int r) { revisions << r; });
  miniatures.a(_source, 0, 19);
  ASSERT_TRUE(attendreQue([&] { return !_file.enMarche(); }));
  // 19 images go in batches of at most 8: 8 + 8 + 3.
  EXPECT_EQ(journal(), (QStringList{QStringLiteral("8"), QStringLiteral("8"), QStringLiteral("3")}));
  // One revision for the list and one per batch, even though no batch made an image.
  EXPECT_EQ(revisions, (QList<int>{1, 2, 3, 4}));
  EXPECT_TRUE(miniatures.a(_source, 5, 19).isNull());
  // Asked once per run, whatever came of it.
  EXPECT_FALSE(_file.enMarche());
}

TEST_F(CachesScriptes, SeulesLesImagesManquantesSontDemandees) {
  // The folder is named after the source's present size and date, so the source must not be
  // touched between here and the request.
  const QString dossier = dossierMiniatures(_source, 4);
  QImage image(16, 9, QImage::Format_RGB32);
  image.fill(Qt::gray);
  ASSERT_TRUE(image.save(dossier + QStringLiteral("/1.jpg")));
  ASSERT_TRUE(image.save(dossier + QStringLiteral("/3.jpg")));
  // Logs one argument per line, so the comparison below covers the whole command and its order.
  FauxFfmpeg faux(QStringLiteral("for a; do echo \"$a\"; done >> '%1'").arg(_journal));
  Miniatures miniatures(_file);
  miniatures.a(_source, 0, 4);
  ASSERT_TRUE(attendreQue([&] { return !_file.enMarche(); }));
  // The "file:" prefix and the protocol whitelist keep FFmpeg to local files, whatever the path
  // looks like.
  const QString entree = QStringLiteral("file:") + _source;
  const QStringList w{QStringLiteral("-protocol_whitelist"), QStringLiteral("file"), QStringLiteral("-i"), entree};
  QStringList attendu{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-y"),
                      QStringLiteral("-loglevel"), QStringLiteral("error")};
  // Images 1 and 3 exist, which leaves 0 and 2, taken at 0.5 s and 2.5 s. A "-ss" placed before
  // "-i" seeks in that input alone, so the same source is opened once per image.
  attendu << QStringLiteral("-ss") << QStringLiteral("0.500") << w << QStringLiteral("-ss") << QStringLiteral("2.500")
          << w;
  // k is the input's number in the command, not the image's: input 0 makes 0.jpg and input 1 makes
  // 2.jpg.
  for (const int k : {0, 1}) {
    attendu << QStringLiteral("-map") << QStringLiteral("%1:v:0").arg(k) << QStringLiteral("-frames:v")
            << QStringLiteral("1") << QStringLiteral("-vf") << QStringLiteral("scale=-2:108:out_color_matrix=bt601:out_range=pc")
            << QStringLiteral("-q:v") << QStringLiteral("6") << dossier + QStringLiteral("/%1.jpg").arg(k * 2);
  }
  EXPECT_EQ(journal(), attendu);
}

TEST_F(CachesScriptes, UneSourceQuiNEstPasUnFichierNeVaPasAFfmpeg) {
  FauxFfmpeg faux(QStringLiteral("echo lance >> '%1'").arg(_journal));
  Miniatures miniatures(_file);
  Ondes ondes(_file);
  // Neither an address nor a folder is a regular file; both requests must end without a run, and
  // so without a journal.
  const QString adresse = QStringLiteral("http://127.0.0.1:9/video.mp4");
  miniatures.a(adresse, 0, 3);
  ondes.de(adresse);
  miniatures.a(_sources.path(), 0, 3);
  ondes.de(_sources.path());
  ASSERT_TRUE(attendreQue([&] { return !_file.enMarche(); }));
  EXPECT_TRUE(journal().isEmpty());
  EXPECT_FALSE(ondes.de(adresse));
}

// A thumbnail run that hangs is cut off, and the waveform queued behind it still comes.
TEST_F(CachesScriptes, UnTravailQuiPendNeBloquePasLaFile) {
  // A command that mentions s16le is the waveform's and gets 640 zero bytes; any other writes a
  // stub for each image, then hangs. `exec` puts sleep in the shell's place, so killing the
  // process leaves no child behind.
  FauxFfmpeg faux(QStringLiteral(
      "case \"$*\" in *s16le*) head -c 640 /dev/zero;; *) for a; do case \"$a\" in *.jpg) printf x > \"$a\";; "
      "esac; done; exec sleep 30;; esac"));
  Miniatures miniatures(_file);
  // Far below the script's 30 s of sleep, so it is this limit that ends the run.
  miniatures.delais.parLot = 300ms;
  Ondes ondes(_file);
  miniatures.a(_source, 0, 20);
  ondes.de(_source);
  ASSERT_TRUE(attendreQue([&] { return ondes.de(_source).has_value(); }, 15s));
  // 640 bytes are 320 samples, two groups of 160, and silence gives peaks of 0.
  EXPECT_EQ(ondes.de(_source), QByteArray(2, '\0'));
  // One batch cut off, its half-made frames removed, the other batches left.
  EXPECT_EQ(miniatures.revision(), 2);
  EXPECT_TRUE(QDir(dossierMiniatures(_source, 20)).entryList(QDir::Files).isEmpty());
}

TEST_F(CachesScriptes, UneOndeQuiPendNEstPasGardee) {
  // 100 bytes are 50 samples, too few for one peak, and then nothing more comes.
  FauxFfmpeg faux(QStringLiteral("head -c 100 /dev/zero; exec sleep 30"));
  Ondes ondes(_file);
  ondes.delais.silenceMax = 300ms;
  ondes.de(_source);
  ASSERT_TRUE(attendreQue([&] { return !_file.enMarche(); }, 15s));
  // A run cut off must leave the waveform unknown: an empty array would pass for a file without
  // sound, and a saved file would carry the mistake into later runs.
  EXPECT_FALSE(ondes.de(_source));
  EXPECT_EQ(ondes.revision(), 0);
  EXPECT_FALSE(QFileInfo::exists(fichierOndes(_source)));
}

}  // namespace

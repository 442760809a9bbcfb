/*
 * Painters' requests drive the work: the first one for a video queues a single job that has FFmpeg
 * write the missing frames as JPEG files, and later ones decode those files on a small thread
 * pool. The revision moves as frames are listed and as images enter the cache, which tells the
 * views to ask again. A picture that is its own thumbnail skips the job and goes straight to
 * decoding. The pool threads touch neither the object's tables nor its image cache: they decode
 * and post the result back.
 */
#include "miniatures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "dossiers_montage.h"
#include "ffmpeg.h"
#include "file_travaux.h"
#include "image_droite.h"
#include "processus_ffmpeg.h"

namespace {

// A JPEG is read as full-range BT.601: the source's picture, read with its own matrix and range, is
// converted to that, not handed over as it is, which would show a BT.709 source's colours off.
constexpr const char* kFiltreMiniature = "scale=-2:108:out_color_matrix=bt601:out_range=pc";

QString fichierImage(const QString& dossier, int index) {
  return dossier + QLatin1Char('/') + QString::number(index) + QStringLiteral(".jpg");
}

// Decoded at the thumbnails' height, in the picture's proportions.
QImage decoder(const QString& fichier) {
  if (!Ffmpeg::estFichierLocal(fichier)) return {};
  return lireImageDroite(fichier, [](QSize taille) -> std::optional<QSize> {
    // A height of zero would be divided by below; a picture already 108 high needs no scaling.
    if (taille.height() <= 0 || taille.height() == Miniatures::kHauteur) return std::nullopt;
    // 4000x3000 gives 144x108. A strip 1 wide and 1000 high would round to a width of 0, hence the
    // floor of 1.
    const int largeur = std::max(1, static_cast<int>(std::lround(double(taille.width()) * Miniatures::kHauteur /
                                                                  taille.height())));
    return QSize(largeur, Miniatures::kHauteur);
  });
}

}  // namespace

QStringList argumentsMiniatures(const QStringList& entree, double duree, int nombre, const QList<int>& lot,
                                const QString& dossier) {
  QStringList arguments{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-y"),
                        QStringLiteral("-loglevel"), QStringLiteral("error")};
  for (const int index : lot) {
    // With 10 seconds and 10 frames, index 0 is sought at 0.5 s and index 9 at 9.5 s, so the last
    // seek stays short of the end.
    const double temps = (index + 0.5) * duree / nombre;
    // Placed before its input, -ss seeks in that input instead of decoding and dropping all that
    // precedes.
    arguments << QStringLiteral("-ss") << QString::number(temps, 'f', 3) << entree;
  }
  for (qsizetype k = 0; k < lot.size(); ++k) {
    // `k` is the input's rank in this command, while the file is named after the frame's index in
    // the source: for the batch {8, 11}, input 1 writes 11.jpg.
    arguments << QStringLiteral("-map") << QString::number(k) + QStringLiteral(":v:0") << QStringLiteral("-frames:v")
              << QStringLiteral("1") << QStringLiteral("-vf") << QString::fromLatin1(kFiltreMiniature)
              << QStringLiteral("-q:v") << QStringLiteral("6") << fichierImage(dossier, lot.at(k));
  }
  return arguments;
}

Miniatures& Miniatures::instance() {
  static Miniatures miniatures(FileTravaux::commune());
  return miniatures;
}

Miniatures::Miniatures(FileTravaux& file, QObject* parent) : QObject(parent), _file(file) {
  _decodeurs.setMaxThreadCount(2);
}

// A decoding still running uses `this` to post its result, so the object must outlast it.
Miniatures::~Miniatures() { _decodeurs.waitForDone(); }

int Miniatures::nombrePour(double duree) {
  // NaN would pass through the clamp unchanged, and converting it to int is undefined.
  if (std::isnan(duree)) return 1;
  return static_cast<int>(std::clamp(std::ceil(duree), 1.0, 120.0));
}

QImage Miniatures::a(const QString& source, double temps, double duree, bool estImage) {
  // Opened by a request rather than by the revision itself: several revisions before one repaint
  // open a single round.
  if (_tourAOuvrir) {
    _tourAOuvrir = false;
    _images.nouveauTour();
  }
  if (estImage) return _image(source, source);
  const auto trouve = _chemins.constFind(source);
  if (trouve == _chemins.constEnd()) {
    _demander(source, duree);
    return {};
  }
  const QList<std::optional<QString>>& fichiers = *trouve;
  // With no frame, the upper bound of the clamp below would be -1, under its lower one.
  if (fichiers.isEmpty()) return {};
  const int n = static_cast<int>(fichiers.size());
  // At 7.5 s of 10 s with 10 frames the index is 7; at 10 s the position is 10, brought back to 9.
  // Zero over zero gives NaN, taken as the first frame.
  double position = temps / duree * n;
  if (std::isnan(position)) position = 0;
  const int index = static_cast<int>(std::clamp(std::floor(position), 0.0, double(n - 1)));
  const std::optional<QString>& fichier = fichiers.at(index);
  if (!fichier) return {};
  return _image(source + QLatin1Char('#') + QString::number(index), *fichier);
}

void Miniatures::vider() { _images.vider(); }

QImage Miniatures::_image(const QString& cle, const QString& fichier) {
  if (const auto image = _images.prendre(cle)) return *image;
  // Repaints ask for the same key again before its decoding ends; it is started once.
  if (_enCours.contains(cle)) return {};
  _enCours.insert(cle);
  _decodeurs.start([this, cle, fichier] {
    const QImage image = decoder(fichier);
    // Queued, so that `_decodee` runs on this object's thread, not on the pool's.
    QMetaObject::invokeMethod(this, [this, cle, image] { _decodee(cle, image); }, Qt::QueuedConnection);
  });
  return {};
}

void Miniatures::_decodee(const QString& cle, const QImage& image) {
  // Failed or not, the key is free again: a failed file is tried at the next request.
  _enCours.remove(cle);
  // The revision stays put on a failure, or the repaint would ask for the same broken file again
  // at once, endlessly.
  if (image.isNull()) return;
  // Not kept means the views already show all the cache can hold: a repaint would only ask again.
  if (_images.poser(cle, image)) _avancer();
}

void Miniatures::_avancer() {
  _tourAOuvrir = true;
  ++_revision;
  emit revisionChangee(_revision);
}

void Miniatures::_demander(const QString& source, double duree) {
  // Sources are not taken out of this set, so each gets at most one job from this object, however
  // often it is painted.
  if (_demandes.contains(source)) return;
  _demandes.insert(source);
  if (!(duree > 0) && !std::isnan(duree)) return;
  _file.ajouter([this, source, duree] { return _fabriquer(source, duree); });
}

// `source` is taken by value because the coroutine still reads it after its waits.
QCoro::Task<void> Miniatures::_fabriquer(QString source, double duree) {
  const QString cle = DossiersMontage::empreinte(source);
  const int n = nombrePour(duree);
  // The frame count is part of the folder's name: index 3 falls at another time when the count
  // differs, so the two sets must not mix.
  const QString relatif = QStringLiteral("cache/miniatures/") + cle + QLatin1Char('_') + QString::number(n);
  const QString dossier = co_await DossiersMontage::sous(relatif);
  QList<std::optional<QString>> fichiers;
  QList<int> manquants;
  for (int i = 0; i < n; ++i) {
    const QString fichier = fichierImage(dossier, i);
    if (QFileInfo::exists(fichier)) {
      fichiers << fichier;
    } else {
      fichiers << std::nullopt;
      manquants << i;
    }
  }
  // Published before FFmpeg runs, so frames left by an earlier run show at once and the others
  // answer with a null image.
  _chemins.insert(source, fichiers);
  _avancer();

  if (manquants.isEmpty() || !Ffmpeg::localiser()) co_return;
  const std::optional<QStringList> entree = Ffmpeg::entree(source);
  if (!entree) co_return;
  // 20 missing frames make batches of 8, 8 and 4.
  for (qsizetype debut = 0; debut < manquants.size(); debut += kParLot) {
    const QList<int> lot = manquants.mid(debut, kParLot);
    ExecutionProcessus execution;
    const std::optional<QString> programme = Ffmpeg::localiser();
    if (!programme) co_return;
    execution.programme = *programme;
    execution.arguments = argumentsMiniatures(*entree, duree, n, lot, dossier);
    execution.limite = delais.parLot;
    const IssueProcessus issue = co_await executerProcessus(std::move(execution));
    // Looked up after the wait rather than held across it: an insertion into the hash may move its
    // lists.
    QList<std::optional<QString>>& connus = _chemins[source];
    for (const int index : lot) {
      const QString fichier = fichierImage(dossier, index);
      // A run cut off may have left a frame half written.
      if (issue.coupe) QFile::remove(fichier);
      // The file's presence decides, not the exit code: a batch that failed in part still yields
      // the frames it wrote.
      if (QFileInfo::exists(fichier)) connus[index] = fichier;
    }
    _avancer();
    // A run that hung would hang again on the same source: the rest is left for the queue's sake.
    if (issue.coupe) co_return;
  }
}

void peindreVignette(QPainter& p, const QRectF& zone, const QString& source, double duree, bool estImage) {
  // A duration that is zero, negative or NaN counts as one second. For 25 s the request is for 2.5
  // s, which is frame 2.
  const double longueur = duree > 0 ? duree : 1;
  const QImage image = Miniatures::instance().a(source, 0.1 * longueur, longueur, estImage);
  if (image.isNull()) return;
  // A 192x108 image over a 100x100 zone becomes about 178x100, centred, with some 39 cut off on
  // each side.
  const QSizeF taille = QSizeF(image.size()).scaled(zone.size(), Qt::KeepAspectRatioByExpanding);
  const QRectF cible(zone.center().x() - taille.width() / 2, zone.center().y() - taille.height() / 2, taille.width(),
                     taille.height());
  p.save();
  p.setClipRect(zone, Qt::IntersectClip);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(cible, image);
  p.restore();
}

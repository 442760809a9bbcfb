#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <chrono>
#include <optional>

#include "cache_images.h"

class FileTravaux;
class QPainter;
class QRectF;

// The FFmpeg arguments of one batch of thumbnails of a source of `duree` seconds cut into `nombre`
// frames: one input per frame, sought to the middle of its share of the source, each frame written
// 108 pixels high as `dossier`/<index>.jpg. `entree` is the input as Ffmpeg::entree gives it.
QStringList argumentsMiniatures(const QStringList& entree, double duree, int nombre, const QList<int>& lot,
                                const QString& dossier);

// Thumbnails of videos, made by FFmpeg into the editor's cache (they outlive the run) and decoded on
// demand. Painters ask while they paint: a thumbnail is ready at once or not at all, and `revision`
// moves when one becomes ready.
class Miniatures : public QObject {
  Q_OBJECT

 public:
  static constexpr int kHauteur = 108;
  static constexpr int kParLot = 8;
  static constexpr std::size_t kImagesGardees = 240;
  // More are kept while one repaint shows more, so that showing them never loops on their decoding.
  static constexpr std::size_t kImagesAuPlus = 1024;

  struct Delais {
    // A batch that takes longer is cut off and the source's other missing frames are left.
    std::chrono::milliseconds parLot{std::chrono::seconds(60)};
  };

  static Miniatures& instance();
  explicit Miniatures(FileTravaux& file, QObject* parent = nullptr);
  ~Miniatures() override;

  // The thumbnail of `source` at `temps` (seconds) for a source of `duree` seconds, or a null image
  // while it is not ready. With `estImage` the source itself is the thumbnail.
  QImage a(const QString& source, double temps, double duree, bool estImage = false);
  // Frames of a source: one per started second, 1 to 120.
  static int nombrePour(double duree);
  // Lets go of every decoded image; what is known of the frames stays.
  void vider();
  int revision() const { return _revision; }

  Delais delais;

 signals:
  void revisionChangee(int revision);

 private:
  QImage _image(const QString& cle, const QString& fichier);
  void _demander(const QString& source, double duree);
  QCoro::Task<void> _fabriquer(QString source, double duree);
  void _decodee(const QString& cle, const QImage& image);
  void _avancer();

  FileTravaux& _file;
  int _revision = 0;
  QHash<QString, QList<std::optional<QString>>> _chemins;
  QSet<QString> _demandes;
  CacheImages _images{kImagesGardees, kImagesAuPlus};
  // The next request begins a new round of the cache: the views repaint after each revision.
  bool _tourAOuvrir = false;
  QSet<QString> _enCours;
  // Last, so that it is gone, its decodings finished, before the rest of the cache.
  QThreadPool _decodeurs;
};

// Paints the cache's thumbnail of `source` taken at a tenth of its `duree` seconds so that it covers
// `zone`, its overflow cut; nothing while the cache has no image yet.
void peindreVignette(QPainter& p, const QRectF& zone, const QString& source, double duree, bool estImage);

#pragma once

// The preview's decoded pictures of image clips: decoded in the background at most 2048 pixels
// wide, about 40 kept, the least recently shown dropped first. Pictures shown in the current repaint
// round are kept past 40 (up to 160), else each arrival would evict one the same repaint asks for.

#include <app/editeur/ffmpeg/cache_images.h>

#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <utility>

class ImagesApercu : public QObject {
  Q_OBJECT

 public:
  static constexpr int kLargeurMax = 2048;
  static constexpr std::size_t kGardees = 40;
  static constexpr std::size_t kAuPlus = 160;

  // Decodes a file at most so wide; throws when it cannot.
  using Decodeur = std::function<QCoro::Task<QImage>(QString, int)>;

  explicit ImagesApercu(Decodeur decodeur = {}, QObject* parent = nullptr);
  ~ImagesApercu() override;

  // The decoded picture, or a null one while it is not (its decoding then starts). A file that
  // could not be decoded is not tried again until it changes on disk.
  QImage de(const QString& chemin);
  // The decoded picture halved as often as it stays at least `largeur` pixels wide, so that drawn
  // at that width it is read at most two pixels to one: a picture read sparsely costs the more the
  // larger it is, for no sharper a result. Null like `de`.
  QImage reduite(const QString& chemin, double largeur);
  void liberer();
  int revision() const { return _revision; }
  std::size_t taille() const { return _decodees.taille(); }

 signals:
  void revisionChangee();

 private:
  QCoro::Task<void> _decoder(QString chemin);
  static QString _empreinte(const QString& chemin);

  Decodeur _decodeur;
  CacheImages _decodees{kGardees, kAuPlus};
  CacheImages _reduites{kGardees, kAuPlus};  // by decoded picture and number of halvings
  bool _tourAOuvrir = false;  // a repaint follows each arrival: its first request opens a round
  QSet<QString> _enCours;
  QSet<QString> _echecs;  // fingerprints of the files that failed
  int _revision = 0;
  bool _libere = false;
  std::shared_ptr<bool> _vivant = std::make_shared<bool>(true);
};

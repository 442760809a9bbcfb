#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

class FileTravaux;

// The FFmpeg arguments that write a source's sound as raw 8000 Hz mono samples on standard output.
// `entree` is the input as Ffmpeg::entree gives it.
QStringList argumentsOndes(const QStringList& entree);

// Waveform peaks of sounds, 50 bytes per second, made by FFmpeg once per source and kept in the
// editor's cache. Painters ask while they paint; `revision` moves when peaks become ready.
class Ondes : public QObject {
  Q_OBJECT

 public:
  struct Delais {
    // FFmpeg silent for longer than this is taken for hung and stopped; the source gets no peaks.
    std::chrono::milliseconds silenceMax{std::chrono::seconds(30)};
  };

  static Ondes& instance();
  explicit Ondes(FileTravaux& file, QObject* parent = nullptr);

  // The peaks of `source`, or none while they are not ready (they are then asked for). A source
  // without sound has an empty list.
  std::optional<QByteArray> de(const QString& source);
  int revision() const { return _revision; }

  Delais delais;

 signals:
  void revisionChangee(int revision);

 private:
  QCoro::Task<void> _fabriquer(QString source);
  void _avancer();

  FileTravaux& _file;
  int _revision = 0;
  QHash<QString, QByteArray> _pics;
  QSet<QString> _demandes;
};

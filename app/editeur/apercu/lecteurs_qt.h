#pragma once

// The real players: Qt Multimedia on local files, and a ticker on a precise timer.

#include "lecteurs.h"

#include <QAudioOutput>
#include <QElapsedTimer>
#include <QMediaPlayer>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>

#include <optional>

class LecteurVideoQt : public LecteurVideo {
  Q_OBJECT

 public:
  explicit LecteurVideoQt(QString chemin);
  ~LecteurVideoQt() override;

  void initialiser() override;
  void lire() override;
  void pause() override;
  bool enLecture() const override { return _veutLire; }
  void chercher(std::int64_t microsecondes) override;
  double position() const override;
  void fixerVolume(double volume) override;
  void fixerVitesse(double vitesse) override;
  QImage image() override;

 private:
  void _finirRecherche();
  void _annoncer(bool reussi);

  QString _chemin;
  QMediaPlayer _lecteur;
  QAudioOutput _sortie;
  QVideoSink _puits;
  QVideoFrame _trame;
  QImage _image;
  bool _imageAJour = false;
  bool _annonce = false;
  // What was asked: at the end of its file the player stops by itself, which is not a pause.
  bool _veutLire = false;
  std::optional<std::int64_t> _cible;  // microseconds of the seek under way
  QTimer _delaiRecherche;
  QTimer _delaiPret;
};

class LecteurSonQt : public LecteurSon {
  Q_OBJECT

 public:
  explicit LecteurSonQt(QString chemin);
  ~LecteurSonQt() override;

  void preparer(bool boucle) override;
  void lire() override;
  void pause() override;
  void chercher(std::int64_t microsecondes) override;
  void fixerVolume(double volume) override;
  void fixerVitesse(double vitesse) override;

 private:
  QString _chemin;
  QMediaPlayer _lecteur;
  QAudioOutput _sortie;
  bool _annonce = false;
};

class FabriqueLecteursQt : public FabriqueLecteurs {
 public:
  std::unique_ptr<LecteurVideo> video(const QString& chemin) override;
  std::unique_ptr<LecteurSon> son(const QString& chemin) override;
};

// Ticks every 16 ms on a precise timer.
class CadenceurMinuterie : public Cadenceur {
 public:
  explicit CadenceurMinuterie(Action action);
  void demarrer() override;
  void arreter() override;
  bool actif() const override { return _minuterie.isActive(); }

 private:
  Action _action;
  QTimer _minuterie;
  QElapsedTimer _depart;
};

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

// Qt's sound sink opens its stream when the file loads and its clock runs on while the player
// waits, so a start is silent for as long as it waited; a sink made afresh at each start is heard
// at once. It also measures how long a start takes to be heard, for the next one.
class DepartSon : public QObject {
 public:
  DepartSon(QMediaPlayer& lecteur, QAudioOutput& sortie);
  // Starts the player on a new sink.
  void lancer();
  // Seconds from a start to the first sound out.
  double delai() const { return _delai; }

 private:
  QMediaPlayer& _lecteur;
  QAudioOutput& _sortie;
  QTimer _sondage;
  QElapsedTimer _depuis;
  qint64 _depart = 0;
  double _delai;
};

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
  double delaiDemarrage() const override { return _depart.delai(); }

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
  bool _lireApres = false;  // to start once the seek under way is done
  std::optional<std::int64_t> _cible;  // microseconds of the seek under way
  QTimer _delaiRecherche;
  QTimer _delaiPret;
  DepartSon _depart;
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
  double delaiDemarrage() const override { return _depart.delai(); }

 private:
  QString _chemin;
  QMediaPlayer _lecteur;
  QAudioOutput _sortie;
  bool _annonce = false;
  DepartSon _depart;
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

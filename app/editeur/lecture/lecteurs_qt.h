#pragma once

// The real players: Qt Multimedia on local files, and a ticker on a precise timer.
//
// Their sound is not Qt's: it is mixed from the file's decoded sound into the preview's one stream
// (melangeur_son.h), which starts within a few tens of milliseconds where a sink of Qt's took
// hundreds, and keeps each clip with the next across a cut.
//
// A Qt player's state changes, seeks and teardown block their caller, for tens of milliseconds and
// for a third of a second when its video sink's handshake needs the very thread that is blocked.
// So each player is made, driven and destroyed on a thread of its own, its video sink relays
// pictures on one more thread that never waits on a player, and the window's thread only posts.

#include "conversion_trames.h"
#include "lecteurs.h"
#include "synchro_lecture.h"
#include "voix_son.h"

#include <QElapsedTimer>
#include <QMediaPlayer>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>

// Measures how long a start takes for the player's picture to come out, for the next one.
class DepartImage : public QObject {
 public:
  // The measure goes to `delai`, in seconds from a start to the first picture out, which any
  // thread may read; negative until measured.
  DepartImage(QMediaPlayer& lecteur, std::atomic<double>& delai);
  // Where a start's picture came out: from which place of the file (seconds), when on the
  // monotonic clock; none when it never will (paused, ended, given up).
  struct Sortie {
    double depuis;
    std::int64_t aNs;
  };
  using Suite = std::function<void(std::optional<Sortie>)>;
  // Starts the player, unless it plays already; `sortie` is called once the start has come out, or
  // once it never will. The delay runs from `demande`.
  void lancer(Suite sortie, QElapsedTimer demande);

 private:
  void _signaler(std::optional<Sortie> sortie = std::nullopt);

  QMediaPlayer& _lecteur;
  std::atomic<double>& _delai;
  QTimer _sondage;
  QElapsedTimer _depuis;
  qint64 _depart = 0;
  Suite _sortie;
};

// A video sink and what it shows turned into images, on the thread that relays pictures: only
// the newest picture is converted, one that a newer one overtook never is.
class RelaisImages : public QObject {
  Q_OBJECT

 public:
  // `chemin`: the file whose pictures the sink shows.
  explicit RelaisImages(QString chemin);
  QVideoSink* puits() { return &_puits; }
  // From any thread: the size its pictures are drawn at, in device pixels, which they come
  // reduced to (empty: their own). The picture shown is converted again when a larger size finds
  // it too small and the player brings no newer one.
  void fixerTailleMontree(QSize taille);

 signals:
  // A null image for an empty picture; `debut` in microseconds.
  void image(const QImage& image, qint64 debut);

 private:
  void _convertir();
  void _agrandir();
  void _emettre();

  QVideoSink _puits;
  ConvertisseurTrames _conversion;
  QVideoFrame _derniere;
  bool _prevu = false;
  // The picture last converted, while the sink shows it, and the size it was converted to.
  QVideoFrame _montree;
  QSize _convertie;
  QElapsedTimer _arrivee;
  std::atomic<int> _largeurMontree{0};
  std::atomic<int> _hauteurMontree{0};
};

// One Qt player, on its own thread. Made and told what to do from the
// window's thread; what the player reports comes back as signals, queued to the receiver's thread.
class PiloteMedia : public QObject {
  Q_OBJECT

 public:
  struct Parties;
  using Action = std::function<void(Parties&)>;

  // Pictures go to `relais`, which is deleted after the player.
  explicit PiloteMedia(RelaisImages* relais);
  ~PiloteMedia() override;

  // Runs `action` on the player's thread after every action sent before it; answers its number,
  // which the `place` reports made after it carry.
  quint64 envoyer(Action action);
  // A voice whose start the picture's start follows: it leaves `delaiNs` before the voice's first
  // frame is heard, once the mix has placed it.
  struct SonASuivre {
    std::shared_ptr<const VoixSon> voix;
    std::shared_ptr<const DepartVoix> depart;
    std::int64_t delaiNs;
  };
  // Starts the player, at once or as `son` says, unless another action is sent meanwhile;
  // `demarre` tells when its picture comes out, with `numero`.
  void lancer(quint64 numero, std::optional<SonASuivre> son = std::nullopt);
  // Starts the paused player once and puts it back where it stood, so that its start delay is
  // measured, then seeks it to `versMs`; `rode` tells where it was sent (seconds).
  void roder(qint64 versMs);
  // Its own start delay once measured, `sinon` until then.
  double delaiDemarrage(double sinon) const;
  bool delaiMesure() const { return _delai >= 0; }
  // Opens `chemin`; its pictures' end is known once the player reports the file loaded.
  void ouvrir(const QString& chemin);
  std::optional<double> finImages() const;
  // Lets the player and its thread go, without waiting for them; deletes this object.
  void finir();
  // At the application's end, while its holder still has it: ends the player and its thread,
  // keeping this object until finir().
  void demonter();

 signals:
  void statut(QMediaPlayer::MediaStatus statut);
  void erreur(QMediaPlayer::Error erreur);
  // Where the player stands (milliseconds) and whether it plays, after the action `numero`.
  void place(qint64 position, bool joue, quint64 numero);
  // The start `numero` of the caller's count came out, its picture from `depuis` seconds of the
  // file at `sortieNs` on the monotonic clock; or never will, `sortieNs` negative.
  void demarre(quint64 numero, double depuis, qint64 sortieNs);
  void rode(double secondes);

 private:
  void _signaler();
  void _detruireLecteur();

  RelaisImages* _relais;
  std::unique_ptr<Parties> _parties;  // made and destroyed on the player's thread
  quint64 _envoyees = 0;  // on the caller's thread
  quint64 _faites = 0;    // on the player's thread
  std::atomic<double> _delai;
  std::atomic<double> _finImages{-1};  // seconds; negative while unknown
};

struct FinirPilote {
  void operator()(PiloteMedia* pilote) const { pilote->finir(); }
};
using Pilote = std::unique_ptr<PiloteMedia, FinirPilote>;

// The player's place as last reported, carried on by the clock while it plays.
class PlaceSuivie {
 public:
  // Seconds.
  double maintenant() const;
  void fixer(double secondes, bool joue);
  void fixerVitesse(double vitesse) { _vitesse = vitesse; }
  double vitesse() const { return _vitesse; }
  bool joue() const { return _joue; }

 private:
  double _secondes = 0;
  bool _joue = false;
  double _vitesse = 1;
  QElapsedTimer _depuis;
};

class LecteurVideoQt : public LecteurVideo {
  Q_OBJECT

 public:
  LecteurVideoQt(QString chemin, std::shared_ptr<SynchroLecture> synchro);
  ~LecteurVideoQt() override;

  void initialiser() override;
  void fixerPlaceOuverture(double secondes) override;
  void presser() override { _presse = true; }
  void lire() override;
  void pause() override;
  bool enLecture() const override { return _veutLire; }
  void chercher(std::int64_t microsecondes) override;
  double position() const override { return _place.maintenant(); }
  double positionImage() const override { return _place.maintenant() - _retardImage * _place.vitesse(); }
  void fixerVolume(double volume) override;
  void fixerVitesse(double vitesse) override;
  void fixerFinSon(std::optional<double> secondes) override { _voix->fixerFin(secondes); }
  QImage image() override { return _image; }
  void fixerTailleMontree(QSize taille) override { _relais->fixerTailleMontree(taille); }
  double instantImage() const override { return _instantImage; }
  std::optional<double> dernierePlaceImage() const override;
  double delaiDemarrage() const override;
  std::optional<double> positionSon() const override;
  void recalerSon(double secondes) override;

 private:
  void _lancer();
  void _finirRecherche();
  void _annoncer(bool reussi);
  // What the picture's start takes: its own measure, else the last one of any player.
  double _delaiImage() const;
  void _noterDelaiImage();

  QString _chemin;
  std::shared_ptr<SynchroLecture> _synchro;
  RelaisImages* _relais;  // goes with the player, after it
  Pilote _pilote;
  std::shared_ptr<VoixSon> _voix;
  // A start is out once its sound is heard, or its picture for a file without sound. The sound
  // leaves with the picture and is heard when the picture is expected out, so that both start
  // together, but it never waits for a picture that comes late on a busy machine.
  quint64 _attenteSon = 0;  // the synchro's wait for the sound heard
  bool _imageSortie = false;
  // A player's first start takes longer than any later one: before it is ready, it is started
  // once unseen and put back, so that every start the user makes is timed by its own measure.
  bool _enRodage = false;
  int _rodages = 0;
  // A start waits for this player: once warmed, it is ready after the unseen start under way.
  bool _presse = false;
  qint64 _placeOuvertureMs = 0;
  // Starts and pauses asked for: only the report of the newest start counts.
  quint64 _departs = 0;
  QImage _image;
  double _instantImage = -1;
  qint64 _decalageImageUs = 0;  // from the pictures' stamps to the player's place
  // Seconds from a picture's place on the running player to its coming to the window, smoothed.
  double _retardImage = 0;
  PlaceSuivie _place;
  quint64 _derniereRecherche = 0;
  bool _annonce = false;
  // What was asked: at the end of its file the player stops by itself, which is not a pause.
  bool _veutLire = false;
  bool _lireApres = false;  // to start once the seek under way is done
  bool _pauseDue = false;   // asked for, sent at the end of this turn unless a start comes first
  std::optional<std::int64_t> _cible;  // microseconds of the seek under way
  QTimer _delaiRecherche;
  QTimer _delaiPret;
};

// A sound player is a voice of the preview's mix alone.
class LecteurSonVoix : public LecteurSon {
  Q_OBJECT

 public:
  LecteurSonVoix(const QString& chemin, std::shared_ptr<SynchroLecture> synchro);
  ~LecteurSonVoix() override;

  void preparer(bool boucle) override;
  void lire() override;
  void pause() override;
  bool enLecture() const override { return _voix->enLecture(); }
  void chercher(std::int64_t microsecondes) override;
  void fixerVolume(double volume) override;
  void fixerVitesse(double vitesse) override;
  void fixerFinSon(std::optional<double> secondes) override { _voix->fixerFin(secondes); }
  double delaiDemarrage() const override;
  std::optional<double> positionSon() const override;
  void recalerSon(double secondes) override;

 private:
  std::shared_ptr<SynchroLecture> _synchro;
  std::shared_ptr<VoixSon> _voix;
  quint64 _attente = 0;  // the synchro's wait for the sound heard
};

// Its players share `synchro`, the one that keeps them in step.
class FabriqueLecteursQt : public FabriqueLecteurs {
 public:
  explicit FabriqueLecteursQt(std::shared_ptr<SynchroLecture> synchro = std::make_shared<SynchroLecture>())
      : _synchro(std::move(synchro)) {}
  std::unique_ptr<LecteurVideo> video(const QString& chemin) override;
  std::unique_ptr<LecteurSon> son(const QString& chemin) override;

 private:
  std::shared_ptr<SynchroLecture> _synchro;
};

// Ticks every 16 ms on a precise timer: the playhead's frame, which moves it by the clock. The
// starts' waits are the synchro's poll, not this one.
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

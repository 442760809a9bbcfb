#include "lecteurs_qt.h"

#include <QUrl>

#include <algorithm>
#include <cstdlib>

namespace {
// A seek that shows no picture of its target within this while is taken as done.
constexpr int kDelaiRechercheMs = 500;
// A picture this close to the target ends a seek.
constexpr std::int64_t kProcheUs = 60'000;
// How often a start is looked at until it is heard, and for how long at most.
constexpr int kSondageDepartMs = 5;
constexpr int kLimiteDepartMs = 1500;
// What a start takes on the sound server's own sinks, until one was measured; a slower one
// is a busy moment, not the sink's own delay.
constexpr double kDelaiInitial = 0.15;
constexpr double kDelaiMax = 0.3;
}  // namespace

DepartSon::DepartSon(QMediaPlayer& lecteur, QAudioOutput& sortie)
    : _lecteur(lecteur), _sortie(sortie), _delai(kDelaiInitial) {
  _sondage.setInterval(kSondageDepartMs);
  connect(&_sondage, &QTimer::timeout, this, [this] {
    const qint64 position = _lecteur.position();
    if (_lecteur.playbackState() != QMediaPlayer::PlayingState || _depuis.elapsed() > kLimiteDepartMs) {
      _sondage.stop();
    } else if (position > _depart) {
      // The position moves once the sinks render; it has moved on since the sound came out.
      _sondage.stop();
      _delai = std::clamp((_depuis.elapsed() - (position - _depart)) / 1000.0, 0.0, kDelaiMax);
    }
  });
}

void DepartSon::lancer() {
  if (_lecteur.hasAudio()) {
    _lecteur.setAudioOutput(nullptr);
    _lecteur.setAudioOutput(&_sortie);
  }
  _depart = _lecteur.position();
  _depuis.start();
  _lecteur.play();
  _sondage.start();
}

LecteurVideoQt::LecteurVideoQt(QString chemin) : _chemin(std::move(chemin)), _depart(_lecteur, _sortie) {
  _lecteur.setAudioOutput(&_sortie);
  _lecteur.setVideoSink(&_puits);
  _sortie.setVolume(0);
  _delaiRecherche.setSingleShot(true);
  _delaiRecherche.setInterval(kDelaiRechercheMs);
  connect(&_delaiRecherche, &QTimer::timeout, this, &LecteurVideoQt::_finirRecherche);
  // A file without a picture the sink shows is ready all the same.
  _delaiPret.setSingleShot(true);
  _delaiPret.setInterval(1000);
  connect(&_delaiPret, &QTimer::timeout, this, [this] { _annoncer(true); });
  connect(&_puits, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& trame) {
    _trame = trame;
    _imageAJour = false;
    // Only a picture of the new place ends a seek: one still on its way from the old place does
    // not, and a second seek issued over the first one leaves the pipeline unusable.
    if (_cible && std::llabs(trame.startTime() - *_cible) <= kProcheUs) _finirRecherche();
    if (!_annonce && trame.isValid()) _annoncer(true);
    emit imageChangee();
  });
  connect(&_lecteur, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus statut) {
    if (_annonce) return;
    if (statut == QMediaPlayer::LoadedMedia) {
      // No picture reaches the sink before the player is paused or playing, and a seek asked for
      // before that first picture is dropped: the player is ready once it has shown one.
      _lecteur.pause();
      _delaiPret.start();
    } else if (statut == QMediaPlayer::InvalidMedia) {
      _annoncer(false);
    }
  });
  connect(&_lecteur, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error erreur, const QString&) {
    if (erreur == QMediaPlayer::NoError) return;
    if (!_annonce) _annoncer(false);
    if (_cible) _finirRecherche();
  });
}

void LecteurVideoQt::_annoncer(bool reussi) {
  if (_annonce) return;
  _annonce = true;
  _delaiPret.stop();
  emit initialise(reussi);
}

LecteurVideoQt::~LecteurVideoQt() {
  // The player reports while it is torn down; nothing of it may reach this half-destroyed object.
  disconnect(&_puits, nullptr, this, nullptr);
  disconnect(&_lecteur, nullptr, this, nullptr);
  _lecteur.stop();
}

void LecteurVideoQt::initialiser() { _lecteur.setSource(QUrl::fromLocalFile(_chemin)); }

void LecteurVideoQt::lire() {
  _veutLire = true;
  // A seek asked for while the start settles waits for it, holding up the whole interface: the
  // start comes once the seek under way has shown its picture.
  if (_cible) _lireApres = true;
  else _depart.lancer();
}

void LecteurVideoQt::pause() {
  _veutLire = false;
  _lireApres = false;
  _lecteur.pause();
}

void LecteurVideoQt::chercher(std::int64_t us) {
  _cible = us;
  _lecteur.setPosition(us / 1000);
  // A player stopped at the end of its file starts again from the new place.
  if (_veutLire && _lecteur.playbackState() != QMediaPlayer::PlayingState) _lireApres = true;
  _delaiRecherche.start();
}

void LecteurVideoQt::_finirRecherche() {
  _delaiRecherche.stop();
  if (!_cible) return;
  _cible.reset();
  emit rechercheFinie();
  // Unless the answer asked for another seek.
  if (_lireApres && !_cible && _veutLire) {
    _lireApres = false;
    _depart.lancer();
  }
}

double LecteurVideoQt::position() const { return _lecteur.position() / 1000.0; }

void LecteurVideoQt::fixerVolume(double volume) { _sortie.setVolume(static_cast<float>(volume)); }

void LecteurVideoQt::fixerVitesse(double vitesse) { _lecteur.setPlaybackRate(vitesse); }

QImage LecteurVideoQt::image() {
  if (!_imageAJour) {
    _image = _trame.isValid() ? _trame.toImage() : QImage();
    _imageAJour = true;
  }
  return _image;
}

LecteurSonQt::LecteurSonQt(QString chemin) : _chemin(std::move(chemin)), _depart(_lecteur, _sortie) {
  _lecteur.setAudioOutput(&_sortie);
  connect(&_lecteur, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus statut) {
    if (_annonce) return;
    if (statut == QMediaPlayer::LoadedMedia || statut == QMediaPlayer::InvalidMedia) {
      _annonce = true;
      emit pret(statut == QMediaPlayer::LoadedMedia);
    }
  });
  connect(&_lecteur, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error erreur, const QString&) {
    if (erreur == QMediaPlayer::NoError || _annonce) return;
    _annonce = true;
    emit pret(false);
  });
}

LecteurSonQt::~LecteurSonQt() {
  disconnect(&_lecteur, nullptr, this, nullptr);
  _lecteur.stop();
}

void LecteurSonQt::preparer(bool boucle) {
  _lecteur.setLoops(boucle ? QMediaPlayer::Infinite : 1);
  _lecteur.setSource(QUrl::fromLocalFile(_chemin));
}

void LecteurSonQt::lire() { _depart.lancer(); }
void LecteurSonQt::pause() { _lecteur.pause(); }
void LecteurSonQt::chercher(std::int64_t us) { _lecteur.setPosition(us / 1000); }
void LecteurSonQt::fixerVolume(double volume) { _sortie.setVolume(static_cast<float>(volume)); }
void LecteurSonQt::fixerVitesse(double vitesse) { _lecteur.setPlaybackRate(vitesse); }

std::unique_ptr<LecteurVideo> FabriqueLecteursQt::video(const QString& chemin) {
  return std::make_unique<LecteurVideoQt>(chemin);
}

std::unique_ptr<LecteurSon> FabriqueLecteursQt::son(const QString& chemin) {
  return std::make_unique<LecteurSonQt>(chemin);
}

CadenceurMinuterie::CadenceurMinuterie(Action action) : _action(std::move(action)) {
  _minuterie.setTimerType(Qt::PreciseTimer);
  _minuterie.setInterval(16);
  QObject::connect(&_minuterie, &QTimer::timeout, [this] {
    _action(std::chrono::microseconds(_depart.nsecsElapsed() / 1000));
  });
}

void CadenceurMinuterie::demarrer() {
  _depart.start();
  _minuterie.start();
  _action(std::chrono::microseconds(0));
}

void CadenceurMinuterie::arreter() { _minuterie.stop(); }

EnvironnementLecture EnvironnementLecture::reel() {
  static const QElapsedTimer horloge = [] {
    QElapsedTimer h;
    h.start();
    return h;
  }();
  return EnvironnementLecture{
      [](Cadenceur::Action action) { return std::make_unique<CadenceurMinuterie>(std::move(action)); },
      std::make_shared<FabriqueLecteursQt>(), [] { return horloge.elapsed(); }};
}

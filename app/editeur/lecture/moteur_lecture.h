#pragma once

// The editor's playback engine: a frame ticker advances the controller's playhead while playing,
// and at every playhead change, project change and player event the engine brings one video
// player per main-track clip on screen, one per overlay video and one sound player per sounding
// clip in step with the playhead. It paints nothing: the preview asks it for the ready player of
// a clip by its key.

#include <app/editeur/controleur/controleur_montage.h>
#include "lecteurs.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <set>
#include <vector>

class MoteurLecture : public QObject {
  Q_OBJECT

 public:
  // The playhead waits at most this long for the players due at its place to be heard.
  static constexpr std::int64_t kAttenteDepartMs = 2000;
  // A player due before the next tick is started up to this much ahead of its own start delay.
  static constexpr double kAnticipationMax = 0.05;

  explicit MoteurLecture(ControleurMontage& controleur,
                         EnvironnementLecture environnement = EnvironnementLecture::reel(),
                         QObject* parent = nullptr);
  ~MoteurLecture() override;

  void lire();
  void pause();
  void basculer();
  // Lets go of every player; from then on every operation returns at once.
  void liberer();

  // The ready video player under `cle`, none otherwise.
  LecteurVideo* video(const QString& cle) const;
  bool videoEnEchec(const QString& cle) const;
  // The key the last synchronisation gave this main-track clip.
  QString clePrincipal(const Element& element) const;
  static QString clePrincipale(const Element& element);
  static QString cleIncrustation(const Element& element);

  int revision() const { return _revision; }
  // Playing, the playhead stands while the players due at its place have not been heard yet.
  bool enAttenteDesLecteurs() const { return _debutTenue.has_value(); }
  // The keys of the video players and the ids of the sounds held now, in the order made.
  QStringList clesVideos() const;
  QStringList sonsTenus() const;

 signals:
  // A video player became ready or failed, or players were dropped.
  void revisionChangee();
  // A video player has a new picture.
  void imageVideo();

 private:
  struct Video;
  struct Son;

  void _tic(std::chrono::microseconds ecoule);
  void _surTete();
  void _synchroniser();
  // `place`: seconds in the file whose picture a new player shows once ready.
  Video& _assurer(const QString& cle, const QString& chemin, double place);
  // `finSon`: seconds in the file where the clip's sound stops.
  void _suivre(const QString& cle, const Element& clip, bool lecture, double t, std::optional<double> volume,
               double finSon);
  void _chercher(Video& slot, double x);
  // The start delay of the ready video player under `cle`, 0 otherwise.
  double _delai(const QString& cle);
  void _suivreSon(const Element& clip, bool lecture, double t);
  // Holds the playhead while a player due at its place has been started and not heard yet, or is
  // not ready yet, for at most kAttenteDepartMs; lets it go on otherwise.
  void _evaluerTenue();
  void _relacher(std::vector<std::unique_ptr<Video>> videos, std::vector<std::unique_ptr<Son>> sons);
  void _incrementer();

  ControleurMontage& _c;
  EnvironnementLecture _env;
  std::unique_ptr<Cadenceur> _ticker;
  // Insertion order kept beside the maps.
  std::vector<std::pair<QString, std::unique_ptr<Video>>> _videos;
  std::vector<std::pair<QString, std::unique_ptr<Son>>> _sons;
  QHash<QString, QString> _clesPrincipales;
  std::optional<std::chrono::microseconds> _dernierTic;
  double _pas = 0;  // seconds the playhead moved at the last tick, at most kAnticipationMax
  // What the last synchronisation found due at the playhead: video keys, sound ids.
  std::set<QString> _videosDues;
  std::set<QString> _sonsDus;
  // Since when the playhead stands; none while it moves.
  std::optional<std::int64_t> _debutTenue;
  bool _avance = false;
  bool _libere = false;
  bool _enSynchro = false;
  bool _resynchroniser = false;
  int _revision = 0;
};

#pragma once

// The one place that keeps the preview's sound, its pictures and the playhead in step: the sound
// clock as the server reads it, the start instant of every voice, what a picture's start takes, the
// tolerances, and every comparison of one with another. The engine's surroundings make one and its
// players share it; none of them compares or times a start on its own.

#include "depart_voix.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class VoixSon;

class SynchroLecture : public QObject {
 public:
  // A clip's sound heard further than this from its own picture is placed again; so is a sound
  // that a seek of its picture left this far from the new place.
  static constexpr double kEcartSonImageMax = 0.04;
  // Within this drift a playing picture, or a sound alone, runs on uncorrected from the playhead.
  static constexpr double kDeriveMax = 0.4;
  // Picture corrections come this far apart at least.
  static constexpr std::int64_t kEcartRecalagesMs = 1200;
  // A paused picture is moved only when further than this from its place.
  static constexpr double kToleranceArret = 0.015;
  // How often the starts waited for are looked at.
  static constexpr int kSondageMs = 2;
  // A start's sound is placed this much past what the mix's stream holds ahead: its next turn may
  // come a period late.
  static constexpr double kMargeMelange = 0.006;

  SynchroLecture();
  ~SynchroLecture() override;

  // A voice on `chemin`'s sound, mixed into the preview's stream while it is held, its start kept
  // here.
  std::shared_ptr<VoixSon> voix(const QString& chemin);
  // Keeps the start of a voice that something else mixes: the record to hand to its mix.
  std::shared_ptr<DepartVoix> suivre(const std::shared_ptr<VoixSon>& voix);

  // Starts `voix`, heard from `pasAvantNs` at the soonest, unless it plays already.
  void lancer(VoixSon& voix, std::int64_t pasAvantNs = 0);
  // The last start of `voix` is heard at `maintenantNs`, or never will be (no sound in the file,
  // its end passed, no output, not playing).
  bool entendue(const VoixSon& voix, std::int64_t maintenantNs) const;
  // When the last start's first frame is heard, once it is mixed.
  std::optional<std::int64_t> entendueA(const VoixSon& voix) const;
  // The record of `voix`'s start, for a thread that follows it without a lock; none for a voice
  // this synchro does not keep.
  std::shared_ptr<const DepartVoix> depart(const VoixSon& voix) const;
  // Seconds from a voice's start to its first sound heard, as the stream holds now; any thread.
  double avanceSon() const;

  // The sound clock: seconds in the file of what `voix` sounds now, as the server last told which
  // frame of the mix it plays; none before its start is heard or with no stream.
  std::optional<double> sonEntendu(const VoixSon& voix) const;
  // Places `voix` again so that `secondes` is heard now, by the same clock.
  void recaler(VoixSon& voix, double secondes) const;
  // Pauses `voix` where it is heard now, by the same clock.
  void arreter(VoixSon& voix) const;

  // The instant, on the voices' clock (nanosecondes()), before which a start asked now is not
  // heard: when its pictures, whose start takes `delaiImage` seconds, come out, and with a sound
  // (`avecSon`) not before the mix can place it past what its stream holds ahead. A picture that
  // would come out before its sound follows the sound's placing (DepartVoix) instead.
  std::int64_t departCommun(double delaiImage, bool avecSon = true) const;
  // Seconds from now to that instant.
  double delaiCommun(double delaiImage, bool avecSon = true) const;

  // What a picture's start took the last time any player measured it, in seconds: a player that
  // never started takes it as its own.
  double delaiImage() const { return _delaiImage.load(); }
  void noterDelaiImage(double secondes) { _delaiImage = secondes; }

  // The one poll of the players' starts: `condition` is looked at every kSondageMs on this thread
  // until it holds, then `suite` runs, while `contexte` lives. Answers a number for annuler(), never 0.
  quint64 attendre(QObject* contexte, std::function<bool()> condition, std::function<void()> suite);
  // None: nothing. A wait already over or cancelled: nothing.
  void annuler(quint64 numero);
  bool enAttente(quint64 numero) const;

  // The comparisons, each in seconds of the file.
  // The sound heard strays from the picture on screen.
  static bool sonLoinDeLImage(std::optional<double> son, double image);
  // A sound alone strays from the playhead's place in its file, round it when it loops (`tour`,
  // the file's length, positive).
  static bool sonLoinDeLaTete(std::optional<double> son, double tete, std::optional<double> tour);
  // A playing picture strays from the playhead.
  static bool imageLoinDeLaTete(double image, double tete);
  // A paused picture is not on its place.
  static bool imagePasEnPlace(double image, double place);

 private:
  struct Suivie {
    const VoixSon* voix;
    std::weak_ptr<VoixSon> tenue;
    std::shared_ptr<DepartVoix> depart;
  };
  struct Attente {
    quint64 numero;
    QPointer<QObject> contexte;
    std::function<bool()> condition;
    std::function<void()> suite;
  };

  std::shared_ptr<DepartVoix> _suivie(const VoixSon& voix) const;
  DepartVoix* _depart(const VoixSon& voix) const;
  void _sonder();

  std::vector<Suivie> _suivies;
  std::atomic<double> _delaiImage;
  std::vector<Attente> _attentes;
  quint64 _attentesFaites = 0;
  QTimer _sondage;
};

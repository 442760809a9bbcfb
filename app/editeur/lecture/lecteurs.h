#pragma once

// The players the playback engine drives, behind small interfaces so that the engine can be run
// on fakes; the real ones play local files through Qt Multimedia.

#include <QImage>
#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// A video player on one local file. Every operation answers at once; the results come later as
// signals on the same thread.
class LecteurVideo : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // Opens the file; `initialise` tells the outcome once.
  virtual void initialiser() = 0;
  // Before `initialiser`: the place in the file, in seconds, whose picture the player shows once
  // ready, so that a clip cut far into its file never shows its file's start.
  virtual void fixerPlaceOuverture(double secondes) { (void)secondes; }
  // Not ready yet, a start is waited for: the player makes itself ready as soon as it can start on
  // time, and leaves the rest of what it does ahead.
  virtual void presser() {}
  virtual void lire() = 0;
  virtual void pause() = 0;
  virtual bool enLecture() const = 0;
  // Seeks to `microsecondes`; `rechercheFinie` follows, whether it succeeded or not.
  virtual void chercher(std::int64_t microsecondes) = 0;
  // Seconds.
  virtual double position() const = 0;
  virtual void fixerVolume(double volume) = 0;
  virtual void fixerVitesse(double vitesse) = 0;
  // Seconds in the file where the clip's sound stops, wherever the player goes on to; none: the
  // file's end.
  virtual void fixerFinSon(std::optional<double> secondes) { (void)secondes; }
  // The picture shown now (null before the first one), converted once per frame.
  virtual QImage image() = 0;
  // The size that picture is drawn at, in device pixels: it may come no larger.
  virtual void fixerTailleMontree(QSize taille) { (void)taille; }
  // Where that picture stands in the file, in seconds; negative while unknown.
  virtual double instantImage() const { return -1; }
  // The last place in the file that shows a picture, in seconds, once the file is open: its sound
  // may outlast its pictures. None when the file does not tell.
  virtual std::optional<double> dernierePlaceImage() const { return std::nullopt; }
  // Seconds from a start to the first picture and sound out, as the player measured it.
  virtual double delaiDemarrage() const { return 0; }
  // Seconds in the file of the picture on screen now: behind `position` by what the pictures take
  // from the player to the window.
  virtual double positionImage() const { return position(); }
  // Seconds in the file of its sound heard now, as the sound server tells; none while none is.
  virtual std::optional<double> positionSon() const { return std::nullopt; }
  // Playing, its sound is placed again so that `secondes` is heard now.
  virtual void recalerSon(double secondes) { (void)secondes; }

 signals:
  void initialise(bool reussi);
  void rechercheFinie();
  // A new picture is to be shown.
  void imageChangee();
  // The last start asked for has come out, or never will (paused meanwhile, at the end, given up).
  void demarre();
};

// A sound player on one local file.
class LecteurSon : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // Sets the end behaviour and opens the file; `pret` tells the outcome once.
  virtual void preparer(bool boucle) = 0;
  virtual void lire() = 0;
  virtual void pause() = 0;
  // Started and not paused since, though its sound may have ended.
  virtual bool enLecture() const = 0;
  virtual void chercher(std::int64_t microsecondes) = 0;
  virtual void fixerVolume(double volume) = 0;
  virtual void fixerVitesse(double vitesse) = 0;
  // Seconds in the file where the clip's sound stops; none: the file's end.
  virtual void fixerFinSon(std::optional<double> secondes) { (void)secondes; }
  // Seconds from a start to the first sound out, as the player measured it.
  virtual double delaiDemarrage() const { return 0; }
  // Seconds in the file of its sound heard now, as the sound server tells; none while none is.
  virtual std::optional<double> positionSon() const { return std::nullopt; }
  // Playing, its sound is placed again so that `secondes` is heard now.
  virtual void recalerSon(double secondes) { (void)secondes; }

 signals:
  void pret(bool reussi);
  // The last start asked for is heard, or never will be.
  void demarre();
};

// Makes the players of the engine.
class FabriqueLecteurs {
 public:
  virtual ~FabriqueLecteurs() = default;
  virtual std::unique_ptr<LecteurVideo> video(const QString& chemin) = 0;
  virtual std::unique_ptr<LecteurSon> son(const QString& chemin) = 0;
};

// Calls its action at every frame while it runs, with the time since it was started.
class Cadenceur {
 public:
  using Action = std::function<void(std::chrono::microseconds)>;
  virtual ~Cadenceur() = default;
  virtual void demarrer() = 0;
  virtual void arreter() = 0;
  virtual bool actif() const = 0;
};

// What the engine needs of its surroundings; the real one by default.
struct EnvironnementLecture {
  std::function<std::unique_ptr<Cadenceur>(Cadenceur::Action)> cadenceur;
  std::shared_ptr<FabriqueLecteurs> fabrique;
  // A monotonic clock in milliseconds, for the spacing of corrective seeks.
  std::function<std::int64_t()> maintenantMs;

  static EnvironnementLecture reel();
};

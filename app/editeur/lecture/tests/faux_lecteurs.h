#pragma once

#include <app/editeur/controleur/controleur_montage.h>
#include <app/editeur/lecture/lecteurs.h>
#include <app/editeur/modele/tests/modele_test_support.h>

#include <QImage>
#include <QList>
#include <QPointer>

#include <memory>
#include <vector>

// A video player that does what the test says, when it says.
class FauxLecteurVideo : public LecteurVideo {
  Q_OBJECT

 public:
  FauxLecteurVideo(QString chemin, bool pretAuto, bool departAuto, QImage image)
      : chemin(std::move(chemin)), departAuto(departAuto), _pretAuto(pretAuto), _image(std::move(image)) {}

  void initialiser() override {
    if (_pretAuto) emit initialise(true);
  }
  void lire() override {
    joue = true;
    ++departs;
    if (departAuto) emit demarre();
  }
  void pause() override { joue = false; }
  void presser() override { ++presses; }
  bool enLecture() const override { return joue; }
  void chercher(std::int64_t us) override {
    recherches << us;
    pos = us / 1e6;
  }
  double position() const override { return pos; }
  void fixerVolume(double v) override { volumes << v; }
  void fixerVitesse(double v) override { vitesses << v; }
  void fixerFinSon(std::optional<double> s) override { finSon = s; }
  QImage image() override { return _image; }
  double instantImage() const override { return instant; }
  double delaiDemarrage() const override { return delai; }
  std::optional<double> positionSon() const override { return son; }
  void recalerSon(double s) override { recalages << s; }

  void repondre(bool reussi) { emit initialise(reussi); }
  void entendu() { emit demarre(); }
  void finirRecherche() { emit rechercheFinie(); }
  // Ends the seek under way and those queued behind it.
  void finirRecherches() {
    for (int i = 0; i < 4; ++i) finirRecherche();
  }

  QString chemin;
  // Heard as soon as started.
  bool departAuto;
  bool joue = false;
  int departs = 0;
  int presses = 0;  // told that a start waits for it
  double pos = 0;
  double delai = 0;
  double instant = -1;
  std::optional<double> son;  // the sound heard, when set
  QList<double> recalages;
  std::optional<double> finSon = -1;
  QList<std::int64_t> recherches;
  QList<double> volumes;
  QList<double> vitesses;

 private:
  bool _pretAuto;
  QImage _image;
};

class FauxLecteurSon : public LecteurSon {
  Q_OBJECT

 public:
  FauxLecteurSon(QString chemin, bool departAuto) : chemin(std::move(chemin)), departAuto(departAuto) {}
  void preparer(bool b) override {
    boucle = b;
    emit pret(true);
  }
  void lire() override {
    joue = true;
    if (departAuto) emit demarre();
  }
  void entendu() { emit demarre(); }
  void pause() override { joue = false; }
  bool enLecture() const override { return joue; }
  void chercher(std::int64_t us) override { recherches << us; }
  void fixerVolume(double v) override { volumes << v; }
  void fixerVitesse(double v) override { vitesses << v; }
  void fixerFinSon(std::optional<double> s) override { finSon = s; }
  double delaiDemarrage() const override { return delai; }
  std::optional<double> positionSon() const override { return son; }
  void recalerSon(double s) override { recalages << s; }

  QString chemin;
  bool departAuto;
  double delai = 0;
  std::optional<double> son;
  QList<double> recalages;
  std::optional<double> finSon = -1;
  bool boucle = false;
  bool joue = false;
  QList<std::int64_t> recherches;
  QList<double> volumes;
  QList<double> vitesses;
};

class FausseFabrique : public FabriqueLecteurs {
 public:
  std::unique_ptr<LecteurVideo> video(const QString& chemin) override;
  std::unique_ptr<LecteurSon> son(const QString& chemin) override;

  // The newest live player made on this file.
  FauxLecteurVideo* videoSur(const QString& chemin) const;
  FauxLecteurSon* sonSur(const QString& chemin) const;

  bool pretAuto = true;
  // Whether the players made from now on are heard as soon as started, or when the test says.
  bool departAuto = true;
  // The start delay every player made from now on reports, and the place of the picture it shows.
  double delai = 0;
  double instant = -1;
  // The picture each video player shows, by file.
  std::function<QImage(const QString&)> images = [](const QString&) { return QImage(); };
  std::vector<QPointer<FauxLecteurVideo>> videos;
  std::vector<QPointer<FauxLecteurSon>> sons;
};

class FauxCadenceur : public Cadenceur {
 public:
  explicit FauxCadenceur(Action a) : action(std::move(a)) {}
  void demarrer() override { _actif = true; }
  void arreter() override { _actif = false; }
  bool actif() const override { return _actif; }
  Action action;

 private:
  bool _actif = false;
};

// An engine's surroundings that the test drives: players, ticker and clock.
struct BancLecture {
  std::shared_ptr<FausseFabrique> fabrique = std::make_shared<FausseFabrique>();
  FauxCadenceur* cadenceur = nullptr;
  std::int64_t maintenant = 100'000;

  EnvironnementLecture environnement();
  // Advances the ticker by `ms` since its start.
  void tic(std::int64_t ms);
  std::int64_t ecoule = 0;
};

// A controller over `projet` that saves nowhere.
std::unique_ptr<ControleurMontage> controleurDe(Projet projet);

Element video(const QString& id, const QString& source, double duree, double entree = 0);

#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <app/editeur/modele/projet.h>
#include <app/editeur/rendu/rendu_montage.h>

class BoutonPanneau;
class ChipChoice;
class Hint;
class QLabel;
class QLineEdit;
class QProgressBar;
class QHBoxLayout;
class QStackedWidget;
class Segmented;
class Stat;

// The export's file name from a project's name: the characters a file name cannot hold become
// blanks, and the points and blanks it begins with are dropped; "Montage" when nothing is left.
QString nomPropre(const QString& nom);
// The user's Videos folder, the one takes go to ($XDG_VIDEOS_DIR, else ~/Videos), when it exists;
// else the home folder itself (the system's temporary folder without one).
QString dossierVideosParDefaut();
// The first free "<dossier>/<nom>.mp4", then " (2)", " (3)"…: neither an existing file nor one of
// the sources, so that an export never writes over the project's own media.
QString cheminSortieLibre(const QString& dossier, const QString& nom, const QStringList& sources = {});

// What the dialog uses of the world, which tests replace.
struct ServicesExport {
  std::function<QCoro::Task<ResultatRendu>(Projet, OptionsExport, RappelRendu, TacheFfmpeg&)> rendre;
  std::function<QCoro::Task<>(QString)> montrerDansLeDossier;  // the capture plugin's reveal by default
  std::function<void(QString)> lire;                           // the system's player by default
  std::function<QCoro::Task<std::optional<QString>>(QWidget*, QString)> choisirDossier;
};

// The export dialog: settings, the render with its progress, then the finished or failed view. It
// works on its own copy of the project and cannot be closed while the render runs.
class DialogueExport : public QDialog {
  Q_OBJECT

 public:
  enum class Phase { reglages, rendu, fini, erreur };

  DialogueExport(const Projet& projet, ServicesExport services = {}, QWidget* parent = nullptr);
  ~DialogueExport() override;

  Phase phase() const { return _phase; }
  QLineEdit* champNom() const { return _champNom; }
  BoutonPanneau* boutonExporter() const { return _exporter; }
  const QString& dossier() const { return _dossier; }
  void fixerDossier(QString dossier);
  const std::optional<ResultatRendu>& resultat() const { return _resultat; }
  const QString& message() const { return _message; }
  QString cheminSortie() const;
  OptionsExport options() const;

  QCoro::Task<> exporter();
  void annuler();
  void reessayer();

 signals:
  void phaseChangee(Phase phase);

 public slots:
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void _construireReglages();
  void _construireRendu();
  void _construireFini();
  void _construireErreur();
  void _majReglages();
  void _majRendu();
  void _fixerPhase(Phase phase);
  void _ajouterPied(QHBoxLayout* boutons);
  void _ajusterHauteur();

  Projet _projet;
  ServicesExport _services;
  QString _nom;
  QString _dossier;
  ResolutionExport _resolution = ResolutionExport::originale;
  int _cadence = 30;
  QualiteExport _qualite = QualiteExport::compacte;
  Phase _phase = Phase::reglages;
  double _progression = 0;
  std::optional<std::chrono::milliseconds> _reste;
  QString _message;
  std::optional<ResultatRendu> _resultat;
  std::unique_ptr<TacheFfmpeg> _tache;

  QWidget* _defilement;
  QStackedWidget* _pages;
  // Each view's buttons, under its scrolling content, so that they always show whole.
  QStackedWidget* _pieds;
  QLineEdit* _champNom;
  QLabel* _texteDossier;
  ChipChoice* _resolutions;
  Segmented* _cadences;
  ChipChoice* _qualites;
  Hint* _indiceCadence;
  Stat* _taille;
  Stat* _image;
  Stat* _duree;
  BoutonPanneau* _exporter;
  QProgressBar* _barre;
  QLabel* _ligneProgression;
  QLabel* _cheminFini;
  QWidget* _bandeauAvertissements;
  QLabel* _avertissementsFinis;
  Stat* _tailleFinie;
  Stat* _imageFinie;
  Stat* _cadenceFinie;
  QLabel* _texteErreur;
};

// Shows the export dialog for the project over `parent`; completes when it closes.
QCoro::Task<> ouvrirExport(QWidget* parent, const Projet& projet, ServicesExport services = {});

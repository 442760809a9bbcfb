#pragma once

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>

#include "disposition_editeur.h"
#include <app/editeur/apercu/images_apercu.h>
#include <app/editeur/lecture/moteur_lecture.h>
#include "environnement_montage.h"
#include <app/editeur/timeline/mesures_timeline.h>
#include <app/editeur/modele/projet.h>

class BarreHautMontage;
class BoutonPanneau;
class ElidedText;
class QAbstractButton;
class CoucheDecouverte;
class ControleurMontage;
class OutilsContextuels;
class QLabel;
class TimelineMontage;
class TransportMontage;

// The editor's screen for one open project: the top bar, the media library, the preview with its
// transport, the properties, the timeline, and the screen-wide behaviour (drops, import, messages,
// missing files, full screen, the guided tour, leaving).
class EditeurMontage : public QWidget {
  Q_OBJECT

 public:
  EditeurMontage(Projet projet, QStringList videos = {}, QHash<QString, QString> metadonnees = {},
                 EnvironnementMontage environnement = {}, QWidget* parent = nullptr);
  ~EditeurMontage() override;

  ControleurMontage& controleur() const { return *_c; }
  MoteurLecture& lecture() const { return *_lecture; }
  const DispositionEditeur& disposition() const { return _disposition; }
  std::optional<int> etape() const { return _etape; }
  bool pleinEcran() const { return _pleinEcran; }
  int importsEnCours() const { return _importsEnCours; }
  const QStringList& absents() const { return _absents; }
  QWidget* zoneTimeline() const { return _zoneTimeline; }
  TimelineMontage* timeline() const { return _timeline; }
  OutilsContextuels* outils() const { return _outils; }
  BarreHautMontage* barreHaut() const { return _barre; }
  TransportMontage* transport() const { return _transport; }
  CoucheDecouverte* decouverte() const { return _couche; }

  // Imports and places files (a window drop, the videos the editor opened with).
  QCoro::Task<> importer(QStringList chemins);
  // A new track of a kind, from the timeline's add button: the text track at once, the others with
  // the files chosen for them.
  QCoro::Task<> ajouterPiste(GenrePiste genre);
  // Leaves the editor: pause, the final save, then the page closes.
  QCoro::Task<> quitter();
  // Saves now unless a save already runs, in which case it waits for that one; answers whether the
  // project is saved.
  QCoro::Task<bool> enregistrer();
  // Ctrl+S: the message follows the save's outcome.
  QCoro::Task<> enregistrerEtDire();
  QCoro::Task<> renommer();
  QCoro::Task<> exporter();

  void basculerPleinEcran(std::optional<bool> valeur = std::nullopt);
  void basculerPanneauGauche();
  void basculerPanneauDroit();
  void demarrerDecouverte() { _fixerEtape(0); }
  bool traiterTouche(QKeyEvent& touche);

 signals:
  void importLance(QStringList chemins);
  void messageAffiche(QString texte);
  void enregistrementTermine(bool reussi);
  void fermetureTerminee();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* objet, QEvent* evenement) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  class Clavier;
  class Pastille;
  void _disposer();
  // Runs an action started by the user to its end; its failure is shown as a message.
  void _lancer(QCoro::Task<> tache);
  QCoro::Task<> _montrerEchec(QCoro::Task<> tache);
  void _depot(const QString& chemin, double temps, const Piste* piste, std::optional<int> indice);
  void _afficherMessage();
  void _ouvrirPanneauDroit();
  void _fixerEtape(std::optional<int> etape);
  void _finDecouverte();
  void _majBandeau();
  void _majPastilles();
  QWidget* _construirePanneauMedias();
  QWidget* _construirePanneauProprietes();
  void _apresProchaineImage(std::function<void()> fn);
  QCoro::Task<> _demarrer(QStringList videos);
  // Probes a file of the project's library so that its tile and row show its length.
  QCoro::Task<> _sonder(QString chemin);
  void _fermerAvantDeQuitter();

  EnvironnementMontage _env;
  std::unique_ptr<ControleurMontage> _c;
  std::unique_ptr<MoteurLecture> _lecture;
  std::unique_ptr<ImagesApercu> _images;
  std::unique_ptr<Clavier> _clavier;
  DispositionEditeur _disposition;
  std::optional<double> _hauteurTimeline;
  std::optional<bool> _panneauGauche;
  std::optional<bool> _panneauDroit;
  PanneauEditeur _dernierPanneau = PanneauEditeur::proprietes;  // the panel the user showed last
  std::optional<int> _etape;
  bool _pleinEcran = false;
  bool _survol = false;
  int _importsEnCours = 0;
  bool _enregistrementEnCours = false;
  bool _quitte = false;
  QStringList _absents;

  BarreHautMontage* _barre;
  QWidget* _bandeau;
  QLabel* _texteBandeau;
  ElidedText* _texteBandeauCoupe;
  QWidget* _rangee;
  QWidget* _medias;
  QWidget* _separateurMedias;
  QWidget* _zoneApercu;
  QWidget* _apercu;
  TransportMontage* _transport;
  QWidget* _separateurProprietes;
  QWidget* _proprietes;
  QWidget* _poignee;
  QWidget* _zoneTimeline;
  TimelineMontage* _timeline = nullptr;
  OutilsContextuels* _outils;
  QAbstractButton* _cleMedias;
  QWidget* _vuePleinEcran;
  QWidget* _apercuPlein;
  TransportMontage* _transportPlein;
  QWidget* _voileDepot;
  Pastille* _pastilleImport;
  Pastille* _pastilleEffets;
  QLabel* _message;
  QTimer _finMessage;
  CoucheDecouverte* _couche = nullptr;
};

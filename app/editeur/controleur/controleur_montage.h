#pragma once

#include "creation_elements.h"
#include <app/editeur/modele/element.h>
#include <app/editeur/modele/enumerations.h>
#include <app/editeur/modele/historique.h>
#include <app/musique/music_library.h>
#include "observable.h"
#include <app/editeur/modele/projet.h>
#include <app/editeur/modele/stockage_projets.h>

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// A request for the properties panel to show one of its settings. The counter makes a repeated
// request for the same setting a new value.
struct DemandeReglage {
  QString reglage;  // "vitesse", "volume", "animation", "transition", "effetsClic", "rotation", "texte"
  int compteur = 0;

  bool operator==(const DemandeReglage&) const = default;
};

// The controller of one open editor project. It owns the project, its undo history, the
// selection, the playhead and the view state the editor's views share; every change of the
// project goes through it, so that each one is recorded for undo, laid out, announced by `change`
// and saved 1200 ms after the last of a burst.
class ControleurMontage : public QObject {
  Q_OBJECT

 public:
  // Writes the project; it takes what it writes before its first suspension, so later edits belong
  // to the next save, and saves of one project are written in the order asked. Throws on failure.
  using Enregistreur = std::function<QCoro::Task<void>(Projet&)>;
  using Modification = std::function<void(Projet&)>;

  // Where the facts of media files and the built-in music's files come from; tests replace them.
  struct Sources {
    std::function<QCoro::Task<InfosMedia>(QString)> sonder;
    std::function<QCoro::Task<std::optional<QString>>(MusicPiece)> resoudreMusique;
    // (clicks, sidecar, recording, progress, mouse follow) → the render's path; throws ErreurMontage.
    std::function<QCoro::Task<QString>(bool, QString, QString, std::function<void(double)>, bool)> preparerEffets;
    // The probe cache of the run, the installed music library and the capture plugin's renders.
    static Sources parDefaut();
  };

  static constexpr std::chrono::milliseconds kDelaiSauvegarde{1200};
  static inline const QString kStatutModifie = QStringLiteral("Modifications non enregistrées");
  static inline const QString kStatutEnregistre = QStringLiteral("Enregistré");
  static inline const QString kStatutEchec = QStringLiteral("Échec de l'enregistrement");
  static inline const QString kMessageVerrou =
      QStringLiteral("Cette piste est verrouillée. Déverrouillez-la depuis son en-tête pour la modifier.");
  static inline const QString kMessageSansSon = QStringLiteral("Ce clip n'a pas de son à détacher.");
  static inline const QString kMessageDivision =
      QStringLiteral("Placez la tête de lecture à l'intérieur d'un élément pour le diviser.");
  static inline const QString kMessageInutilisable = QStringLiteral("Ce fichier ne contient rien d'utilisable.");
  static inline const QString kMessageFormat = QStringLiteral("Format non pris en charge : ");
  static inline const QString kMessagePiste = QStringLiteral("Aucun fichier utilisable pour cette piste.");
  static inline const QString kMessageMusique = QStringLiteral("Cette musique est introuvable.");

  ControleurMontage(Projet projet, Enregistreur enregistreur, QObject* parent = nullptr);
  // Saves into the editor's project store.
  ControleurMontage(Projet projet, StockageProjets stockage, QObject* parent = nullptr);
  // Saves pending edits of a controller that was never disposed.
  ~ControleurMontage() override;

  const Projet& projet() const { return _projet; }
  const Historique& historique() const { return _historique; }

  // Observed by the views. Only the playback engine writes `enLecture` (and advances `tete` while
  // playing); only the timeline writes `pixelsParSeconde` and `enScrub`; the editor screen clears
  // `messageUtilisateur` once shown.
  Observable<double> tete{0};
  Observable<bool> enLecture{false};
  Observable<double> pixelsParSeconde{60};
  Observable<QString> statutSauvegarde;
  Observable<std::optional<QString>> messageUtilisateur;
  Observable<std::optional<QString>> demandeEdition;  // a text clip to edit in the preview
  Observable<std::optional<DemandeReglage>> demandeReglage;
  Observable<bool> enScrub{false};
  Observable<std::optional<double>> progressionEffets;  // 0..1 while click effects are prepared

  // Recording path → its metadata file, for the recordings the editor was opened with.
  QHash<QString, QString> metadonneesConnues;

  // The one way to make an undoable change: the state before becomes an undo step (unless
  // `memoriser` is false), `fn` changes the project, which is then laid out.
  void modifier(const Modification& fn, bool memoriser = true);
  // Adjusts the selected clip. Consecutive adjustments with the same `fusion` key make one undo
  // step; nothing happens without a selected clip.
  void regler(const std::function<void(Projet&, Element&)>& fn, std::optional<QString> fusion = std::nullopt);
  void reglerSelection(const std::function<void(Element&)>& fn, std::optional<QString> fusion = std::nullopt);
  // Ends a run of merged adjustments: the next one is a new undo step.
  void finReglage();

  // A live drag: one undo step at its start, live updates without step or save, one layout and
  // one save at its end. An update or an end without a start opens the gesture first, so that no
  // change escapes undo. Clips are to be looked up by id in each update, never kept by pointer.
  void debutGeste();
  void pendantGeste(const Modification& fn);
  void finGeste(const Modification& fn = {});
  bool gesteOuvert() const { return _gesteOuvert; }

  // Ignored while a gesture is open.
  void annuler();
  void retablir();

  // Saves now. The status tells the outcome, until the editor is closed.
  QCoro::Task<void> enregistrer();
  // The final save when the editor closes; the status no longer changes afterwards.
  QCoro::Task<void> fermer();
  // Stops the autosave. Edits still waiting for it are saved all the same, from a copy, so that
  // closing the editor never loses them.
  void dispose();

  const std::optional<QString>& selection() const { return _selection; }
  void selectionner(std::optional<QString> id);
  const Element* elementSelectionne() const;

  // The playhead, kept within 0..the project's duration.
  void deplacerTete(double secondes);
  void ouvrirReglage(const QString& reglage);

  bool aimantation() const { return _aimantation; }
  void basculerAimantation();

  // Whether the clip's track is locked; false when no track holds it.
  bool verrouille(const QString& id) const;

  void supprimerSelection();
  void dupliquerSelection();
  void detacherAudioSelection();
  // Splits the selected clip when the playhead lies inside it, else the main-track clip under the
  // playhead.
  void diviser();
  void poserTransitionClip(const QString& id, TypeTransition type, double duree);

  // Clip creation. Each command is one undo step (an import that also fills the media list two);
  // a command that fails before its change leaves the project as it was and says why in
  // `messageUtilisateur`. The asynchronous ones act on the project current after their waits.

  // A new clip made from a media file, with the defaults of its kind; none for a file of unknown
  // kind or without anything usable. Probe failures (ErreurMontage) pass to the caller.
  QCoro::Task<std::optional<Element>> elementPour(QString chemin, bool superposition = false);
  // Onto the main track at `index` (its end when none), or, for a sound or when `superposer`, onto
  // a free track at `a` (the playhead when none). The new clip is selected.
  QCoro::Task<void> ajouterMedia(QString chemin, std::optional<double> a = std::nullopt,
                                 std::optional<int> index = std::nullopt, bool superposer = false);
  // Adds the readable media files to the project's list; answers the accepted paths.
  QCoro::Task<QStringList> importerDansMediatheque(QStringList chemins);
  // Imports, then lays the pictures at the end of the main track and the sounds at the playhead.
  QCoro::Task<void> importerEtPoser(QStringList chemins);
  // A new track of `type` holding the files that fit it, end to end from the playhead (the main
  // track takes them at its end); answers how many clips were added.
  QCoro::Task<int> ajouterSurNouvellePiste(TypePiste type, QStringList chemins);
  // A new overlay track at the top holding one text clip at the playhead, opened for editing.
  void ajouterPisteTexte();
  // A text clip at the playhead in the style `fabrique` makes (the first preset's when none).
  void ajouterTexte(StyleTexte (*fabrique)() = nullptr);
  // A looping piece of the built-in music from the playhead to the project's end.
  QCoro::Task<void> ajouterMusique(MusicPiece piece);
  // Renders the selected recording with its click rings and/or the mouse follow and makes the
  // render its source, or puts the recording back when neither is wanted. Nothing for a clip that
  // is no recording, or while a preparation runs.
  QCoro::Task<void> appliquerEffetsClic(bool effetsClic, bool suivreSouris);
  // The clips' source files that no longer exist, each once, in the order of the tracks.
  QStringList sourcesAbsentes() const;

  void fixerSources(Sources sources) { _sources = std::move(sources); }

  // The autosave's delay; tests shorten it.
  void fixerDelaiSauvegarde(std::chrono::milliseconds delai) { _minuterie.setInterval(delai); }
  std::chrono::milliseconds delaiSauvegarde() const { return _minuterie.intervalAsDuration(); }

 signals:
  // After every change of the project, the selection or the snapping switch.
  void change();

 private:
  void _modifier(const Modification& fn, bool memoriser);
  void _apresModification();
  void _programmerSauvegarde();
  // Runs a command that answers whether it changed the project (it changes nothing otherwise).
  bool _essayer(const std::function<bool(Projet&)>& fn);
  void _remplacer(Projet projet);
  void _oublierSelectionPerdue();
  bool _refuserSiVerrouille(const std::optional<QString>& id);
  void _notifier() { emit change(); }
  std::optional<QString> _metadonneesPour(const QString& chemin) const;

  Projet _projet;
  Historique _historique;
  std::shared_ptr<const Enregistreur> _enregistreur;
  Sources _sources = Sources::parDefaut();
  bool _aimantation = true;
  std::optional<QString> _selection;
  int _compteurDemandes = 0;
  QTimer _minuterie;
  bool _ferme = false;
  bool _dispose = false;
  bool _gesteOuvert = false;
  std::optional<QString> _derniereFusion;
  // Counts the changes, so that a save ending after a later change does not claim it.
  quint64 _generation = 0;
};

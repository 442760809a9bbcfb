#include "controleur_montage.h"

#include <app/editeur/modele/edition.h>

#include <QPointer>

#include <algorithm>
#include <utility>

namespace {

// A last save that outlives its controller: the copy and the writer live in the frame.
QCoro::Task<void> enregistrerCopie(std::shared_ptr<const ControleurMontage::Enregistreur> enregistreur,
                                   Projet copie) {
  try {
    co_await (*enregistreur)(copie);
  } catch (...) {
    // Nobody is left to show the failure; the project stays as it was last saved.
  }
}

}  // namespace

ControleurMontage::ControleurMontage(Projet projet, Enregistreur enregistreur, QObject* parent)
    : QObject(parent),
      _projet(std::move(projet)),
      _enregistreur(std::make_shared<const Enregistreur>(std::move(enregistreur))) {
  _minuterie.setSingleShot(true);
  _minuterie.setInterval(kDelaiSauvegarde);
  connect(&_minuterie, &QTimer::timeout, this, [this] { QCoro::connect(enregistrer(), this, [] {}); });
}

ControleurMontage::ControleurMontage(Projet projet, StockageProjets stockage, QObject* parent)
    : ControleurMontage(
          std::move(projet),
          [stockage = std::move(stockage)](Projet& p) { return stockage.enregistrer(p); }, parent) {}

ControleurMontage::~ControleurMontage() { dispose(); }

// --- Mutation protocol ----------------------------------------------------------------------

void ControleurMontage::modifier(const Modification& fn, bool memoriser) {
  // A plain edit ends any run of merged adjustments: the next adjustment is a step of its own.
  _derniereFusion.reset();
  _modifier(fn, memoriser);
}

void ControleurMontage::_modifier(const Modification& fn, bool memoriser) {
  if (memoriser) _historique.memoriser(_projet);
  fn(_projet);
  ranger(_projet);
  _oublierSelectionPerdue();
  _apresModification();
}

void ControleurMontage::regler(const std::function<void(Projet&, Element&)>& fn, std::optional<QString> fusion) {
  if (!_selection || !_projet.element(*_selection)) return;
  const bool memoriser = !fusion || fusion != _derniereFusion;
  _derniereFusion = std::move(fusion);
  const QString id = *_selection;
  _modifier(
      [&](Projet& projet) {
        if (Element* element = projet.element(id)) fn(projet, *element);
      },
      memoriser);
}

void ControleurMontage::reglerSelection(const std::function<void(Element&)>& fn, std::optional<QString> fusion) {
  regler([&fn](Projet&, Element& element) { fn(element); }, std::move(fusion));
}

void ControleurMontage::finReglage() { _derniereFusion.reset(); }

void ControleurMontage::debutGeste() {
  if (_gesteOuvert) return;
  _gesteOuvert = true;
  _derniereFusion.reset();
  _historique.memoriser(_projet);
}

void ControleurMontage::pendantGeste(const Modification& fn) {
  // A live update is always part of a gesture, so that it can be undone.
  debutGeste();
  fn(_projet);
  recalerPrincipale(_projet);
  _notifier();
}

void ControleurMontage::finGeste(const Modification& fn) {
  if (!_gesteOuvert && !fn) return;
  debutGeste();
  if (fn) fn(_projet);
  ranger(_projet);
  _gesteOuvert = false;
  _oublierSelectionPerdue();
  _apresModification();
}

void ControleurMontage::annuler() {
  // The open gesture's own step is on top of the stack: undoing now would drop the drag's origin.
  if (_gesteOuvert) return;
  if (std::optional<Projet> precedent = _historique.annuler(_projet)) _remplacer(std::move(*precedent));
}

void ControleurMontage::retablir() {
  if (_gesteOuvert) return;
  if (std::optional<Projet> suivant = _historique.retablir(_projet)) _remplacer(std::move(*suivant));
}

void ControleurMontage::_remplacer(Projet projet) {
  // A merged run does not reach across an undo or a redo: the next adjustment is a new step.
  _derniereFusion.reset();
  _projet = std::move(projet);
  _oublierSelectionPerdue();
  _apresModification();
}

void ControleurMontage::_oublierSelectionPerdue() {
  if (_selection && !_projet.element(*_selection)) _selection.reset();
}

void ControleurMontage::_apresModification() {
  ++_generation;
  const double duree = _projet.duree();
  if (tete.valeur() > duree) tete.fixer(duree);
  _notifier();
  _programmerSauvegarde();
}

void ControleurMontage::_programmerSauvegarde() {
  if (_dispose) return;
  if (!_ferme) statutSauvegarde.fixer(kStatutModifie);
  _minuterie.start();
}

// --- Saving ---------------------------------------------------------------------------------

QCoro::Task<void> ControleurMontage::enregistrer() {
  _minuterie.stop();
  QPointer<ControleurMontage> garde(this);
  const auto enregistreur = _enregistreur;
  const quint64 generation = _generation;
  bool reussi = true;
  try {
    co_await (*enregistreur)(_projet);
  } catch (...) {
    reussi = false;
  }
  if (!garde || _ferme) co_return;
  if (!reussi) statutSauvegarde.fixer(kStatutEchec);
  // A change made while this save was writing is not in it: the status keeps saying so.
  else if (generation == _generation) statutSauvegarde.fixer(kStatutEnregistre);
}

QCoro::Task<void> ControleurMontage::fermer() {
  _minuterie.stop();
  QPointer<ControleurMontage> garde(this);
  co_await enregistrer();
  if (garde) _ferme = true;
}

void ControleurMontage::dispose() {
  if (_dispose) return;
  _dispose = true;
  if (_minuterie.isActive()) {
    _minuterie.stop();
    enregistrerCopie(_enregistreur, _projet.copie());
  }
}

// --- Selection, playhead and view state -----------------------------------------------------

void ControleurMontage::selectionner(std::optional<QString> id) {
  if (id == _selection) return;
  _selection = std::move(id);
  _notifier();
}

const Element* ControleurMontage::elementSelectionne() const {
  return _selection ? _projet.element(*_selection) : nullptr;
}

void ControleurMontage::deplacerTete(double secondes) {
  const double fin = std::max(0.0, _projet.duree());
  // NaN reads as the start, so that the playhead always stays a real time.
  tete.fixer(secondes > 0 ? std::min(secondes, fin) : 0.0);
}

void ControleurMontage::ouvrirReglage(const QString& reglage) {
  ++_compteurDemandes;
  demandeReglage.fixer(DemandeReglage{reglage, _compteurDemandes});
}

void ControleurMontage::basculerAimantation() {
  _aimantation = !_aimantation;
  _notifier();
}

bool ControleurMontage::verrouille(const QString& id) const {
  const Piste* piste = _projet.pisteDe(id);
  return piste && piste->verrouillee;
}

bool ControleurMontage::_refuserSiVerrouille(const std::optional<QString>& id) {
  if (!id || !verrouille(*id)) return false;
  messageUtilisateur.fixer(kMessageVerrou);
  return true;
}

// --- Clip commands --------------------------------------------------------------------------

void ControleurMontage::supprimerSelection() {
  if (!_selection || _refuserSiVerrouille(_selection)) return;
  const QString id = *_selection;
  modifier([&id](Projet& projet) { supprimer(projet, id); });
  _selection.reset();
  _notifier();
}

void ControleurMontage::dupliquerSelection() {
  if (!_selection || _refuserSiVerrouille(_selection)) return;
  const QString id = *_selection;
  std::optional<QString> copie;
  modifier([&](Projet& projet) { copie = dupliquer(projet, id); });
  if (copie) selectionner(copie);
}

void ControleurMontage::detacherAudioSelection() {
  if (!_selection) return;
  const QString id = *_selection;
  if (!_essayer([&id](Projet& projet) { return detacherAudio(projet, id) != nullptr; }))
    messageUtilisateur.fixer(kMessageSansSon);
}

void ControleurMontage::diviser() {
  if (_refuserSiVerrouille(_selection)) return;
  const double t = tete.valeur();
  const Element* choisi = elementSelectionne();
  const bool dansLaSelection = choisi && choisi->debut < t && t < choisi->debut + choisi->duree;
  if (!dansLaSelection) {
    const Piste& principale = _projet.principale();
    if (principale.verrouillee) {
      // Without a selection the refusal names the main track only when it holds a clip; with a
      // selection elsewhere the main track's lock is honoured all the same.
      if (!principale.elements.empty()) _refuserSiVerrouille(principale.elements.front()->id);
      return;
    }
  }
  const std::optional<QString> selection = _selection;
  if (!_essayer([&](Projet& projet) { return diviserALaTete(projet, selection, t).has_value(); }))
    messageUtilisateur.fixer(kMessageDivision);
}

bool ControleurMontage::_essayer(const std::function<bool(Projet&)>& fn) {
  // The state before is kept as text and becomes an undo step only when the command did something,
  // so that a refused command leaves both stacks, the redo stack too, as they were.
  const QByteArray avant = _projet.texteJson();
  if (!fn(_projet)) return false;
  _historique.memoriser(avant);
  _derniereFusion.reset();
  ranger(_projet);
  _oublierSelectionPerdue();
  _apresModification();
  return true;
}

void ControleurMontage::poserTransitionClip(const QString& id, TypeTransition type, double duree) {
  modifier([&](Projet& projet) { poserTransition(projet, id, type, duree); });
}

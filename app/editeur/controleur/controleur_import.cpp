// The controller's commands that bring new clips into the project.

#include "controleur_montage.h"

#include <app/editeur/modele/edition.h>
#include <app/editeur/effets/effets_clic.h>
#include <app/editeur/ffmpeg/erreur_montage.h>
#include <app/editeur/ffmpeg/sondages.h>

#include <QFileInfo>
#include <QPointer>
#include <QSet>

#include <algorithm>

namespace {

// Sorts clips between tracks: in the commands below, a sound goes to a secondary or audio track
// and is never inserted in the main one.
bool estSon(const Element& e) { return e.type == TypeElement::audio; }

// Whether the probe found anything a clip can be made of.
bool utilisable(const InfosMedia& infos) { return infos.aVideo || infos.aAudio || infos.estImage; }

// Tests each path against the list as it grows, so a path given twice is added once and the order
// is kept.
void ajouterAuxMedias(Projet& projet, const QStringList& chemins) {
  for (const QString& chemin : chemins)
    if (!projet.medias.contains(chemin)) projet.medias.append(chemin);
}

}  // namespace

// The initializers go in the order of the fields: probing, finding a music piece's file, then
// rendering click effects.
ControleurMontage::Sources ControleurMontage::Sources::parDefaut() {
  return Sources{&Sondages::lire, &MusicLibrary::resolve, &preparerEffetsClic};
}

// An entry in metadonneesConnues wins; metadonneesDe is asked only when the path has none.
std::optional<QString> ControleurMontage::_metadonneesPour(const QString& chemin) const {
  if (const auto connue = metadonneesConnues.constFind(chemin); connue != metadonneesConnues.constEnd())
    return *connue;
  return metadonneesDe(chemin);
}

// Gives nullopt for an unknown kind, for a file with nothing usable, and also when the controller
// was destroyed during the probe, so callers check their own guard before they read nullopt as a
// refusal. An ErreurMontage from the probe passes through to them.
QCoro::Task<std::optional<Element>> ControleurMontage::elementPour(QString chemin, bool superposition) {
  const GenreFichier genre = genreDe(chemin);
  if (genre == GenreFichier::inconnu) co_return std::nullopt;
  QPointer<ControleurMontage> garde(this);
  // Copied into the coroutine, so the callable outlives the controller if that is destroyed during
  // the await.
  const auto sonder = _sources.sonder;
  const InfosMedia infos = co_await sonder(chemin);
  if (!garde) co_return std::nullopt;
  // The order of these tests decides the clip. A still image comes first; a file of the audio kind
  // never becomes a video clip, even if the probe finds a picture stream in it; a file of the
  // video kind with sound alone becomes a sound clip.
  if (genre == GenreFichier::image || infos.estImage) co_return elementImage(chemin, infos, superposition);
  if (genre != GenreFichier::audio && infos.aVideo)
    co_return elementVideo(chemin, infos, superposition, _metadonneesPour(chemin));
  if (infos.aAudio) co_return elementSon(chemin, infos);
  co_return std::nullopt;
}

QCoro::Task<void> ControleurMontage::ajouterMedia(QString chemin, std::optional<double> a, std::optional<int> index,
                                                  bool superposer) {
  QPointer<ControleurMontage> garde(this);
  std::optional<Element> element;
  try {
    element = co_await elementPour(chemin, superposer);
  } catch (const ErreurMontage& erreur) {
    if (garde) messageUtilisateur.fixer(erreur.message);
    co_return;
  }
  // Must precede the test of the element: a destroyed controller also yields nullopt, and the
  // message below would then touch a dead object.
  if (!garde) co_return;
  if (!element) {
    messageUtilisateur.fixer(kMessageInutilisable);
    co_return;
  }
  // Read now, because the element is moved into the project before the selection needs its id.
  const QString id = element->id;
  modifier([&](Projet& projet) {
    // The time `a` counts only for a secondary track, with the playhead as default; `index` counts
    // only for the main one.
    if (estSon(*element) || superposer) ajouterSecondaire(projet, std::move(*element), a.value_or(tete.valeur()));
    else insererPrincipale(projet, {std::move(*element)}, index);
  });
  selectionner(id);
}

// Returns every accepted path, including those already in the media list, so that importerEtPoser
// can place them again.
QCoro::Task<QStringList> ControleurMontage::importerDansMediatheque(QStringList chemins) {
  QPointer<ControleurMontage> garde(this);
  const auto sonder = _sources.sonder;
  QStringList acceptes;
  QStringList rejetes;
  for (const QString& chemin : chemins) {
    if (genreDe(chemin) == GenreFichier::inconnu) {
      rejetes.append(nomDeFichier(chemin));
      continue;
    }
    try {
      const InfosMedia infos = co_await sonder(chemin);
      if (!garde) co_return acceptes;
      // A file the probe reads nothing of cannot make a clip: it is refused like an unknown kind.
      if (utilisable(infos)) acceptes.append(chemin);
      else rejetes.append(nomDeFichier(chemin));
    } catch (const ErreurMontage& erreur) {
      if (!garde) co_return acceptes;
      // This path joins neither list: the error is its report, and the final message on refused
      // files does not name it.
      messageUtilisateur.fixer(erreur.message);
    } catch (...) {
      if (!garde) co_return acceptes;
      // Any other failure refuses this one file and lets the rest of the batch go on.
      rejetes.append(nomDeFichier(chemin));
    }
  }
  // Files already in the list add nothing, and no undo step that would change nothing.
  const bool nouveaux =
      std::any_of(acceptes.cbegin(), acceptes.cend(), [this](const QString& c) { return !_projet.medias.contains(c); });
  if (nouveaux) modifier([&acceptes](Projet& projet) { ajouterAuxMedias(projet, acceptes); });
  if (!rejetes.isEmpty()) messageUtilisateur.fixer(kMessageFormat + rejetes.join(QStringLiteral(", ")));
  co_return acceptes;
}

QCoro::Task<void> ControleurMontage::importerEtPoser(QStringList chemins) {
  QPointer<ControleurMontage> garde(this);
  // The media list is updated in this call, before any clip is placed; each accepted file is then
  // probed again to build its element.
  const QStringList acceptes = co_await importerDansMediatheque(chemins);
  if (!garde) co_return;
  std::vector<Element> elements;
  for (const QString& chemin : acceptes) {
    try {
      std::optional<Element> element = co_await elementPour(chemin);
      if (!garde) co_return;
      if (element) elements.push_back(std::move(*element));
    } catch (const ErreurMontage& erreur) {
      if (!garde) co_return;
      messageUtilisateur.fixer(erreur.message);
    }
  }
  if (elements.empty()) co_return;
  // One modification for the whole batch. Sounds all start at the playhead, while the other clips
  // go to the main track together, in the order given.
  modifier([&](Projet& projet) {
    std::vector<Element> images;
    for (Element& element : elements) {
      if (estSon(element)) ajouterSecondaire(projet, std::move(element), tete.valeur());
      else images.push_back(std::move(element));
    }
    insererPrincipale(projet, std::move(images));
  });
}

// Returns how many clips were placed, 0 when none suits the track; the project is then left
// unchanged, media list included.
QCoro::Task<int> ControleurMontage::ajouterSurNouvellePiste(TypePiste type, QStringList chemins) {
  QPointer<ControleurMontage> garde(this);
  std::vector<Element> gardes;
  QStringList medias;
  for (const QString& chemin : chemins) {
    try {
      std::optional<Element> element = co_await elementPour(chemin, type == TypePiste::superposition);
      if (!garde) co_return 0;
      if (!element) continue;
      // The media list takes the readable files, whether this track takes them or not.
      medias.append(chemin);
      // An audio track keeps only sounds, any other track only what is not a sound.
      if (estSon(*element) == (type == TypePiste::audio)) gardes.push_back(std::move(*element));
    } catch (const ErreurMontage& erreur) {
      if (!garde) co_return 0;
      messageUtilisateur.fixer(erreur.message);
    }
  }
  if (gardes.empty()) {
    if (!chemins.isEmpty()) messageUtilisateur.fixer(kMessagePiste);
    co_return 0;
  }
  // The id and the count are taken before the elements are moved away.
  const QString premier = gardes.front().id;
  const int nombre = int(gardes.size());
  modifier([&](Projet& projet) {
    ajouterAuxMedias(projet, medias);
    if (type == TypePiste::principale) {
      insererPrincipale(projet, std::move(gardes));
      return;
    }
    Piste& piste = ajouterPiste(projet, type);
    // Clips are laid end to end from the playhead: at 2 s, clips of 3 s and 1.5 s start at 2 and
    // 5.
    double a = tete.valeur();
    for (Element& element : gardes) {
      element.debut = a;
      a += element.duree;
      piste.elements.push_back(std::make_unique<Element>(std::move(element)));
    }
  });
  selectionner(premier);
  co_return nombre;
}

void ControleurMontage::ajouterPisteTexte() {
  Element texte = elementTexte(kStylesTexte.front().style(), tete.valeur());
  const QString id = texte.id;
  modifier([&](Projet& projet) {
    ajouterPiste(projet, TypePiste::superposition).elements.push_back(std::make_unique<Element>(std::move(texte)));
  });
  selectionner(id);
  demandeEdition.fixer(id);
}

void ControleurMontage::ajouterTexte(StyleTexte (*fabrique)()) {
  // A null `fabrique` means the first style of kStylesTexte.
  Element texte = elementTexte((fabrique ? fabrique : kStylesTexte.front().style)(), tete.valeur());
  const QString id = texte.id;
  modifier([&](Projet& projet) { ajouterSecondaire(projet, std::move(texte), tete.valeur()); });
  selectionner(id);
}

QCoro::Task<void> ControleurMontage::ajouterMusique(MusicPiece piece) {
  QPointer<ControleurMontage> garde(this);
  const auto resoudre = _sources.resoudreMusique;
  const std::optional<QString> chemin = co_await resoudre(piece);
  if (!garde) co_return;
  if (!chemin) {
    messageUtilisateur.fixer(kMessageMusique);
    co_return;
  }
  const double longueur = std::chrono::duration<double>(piece.duration).count();
  const double debut = tete.valeur();
  // With a 10 s project and the playhead at 4, 6 s remain and the music lasts 6 s; at 9.5 only 0.5
  // s remains, so it keeps its own length and runs past the end.
  const double reste = _projet.duree() - debut;
  // It ends with the project when the playhead is more than a second before its end.
  const double duree = std::max(limites::kDureeMin, reste > 1 ? reste : longueur);
  Element musique = elementMusique(piece.title, *chemin, longueur, debut, duree, reste > 3 ? 1.5 : 0);
  const QString id = musique.id;
  modifier([&](Projet& projet) { ajouterSecondaire(projet, std::move(musique), debut); });
  selectionner(id);
}

QCoro::Task<void> ControleurMontage::appliquerEffetsClic(bool effetsClic, bool suivreSouris) {
  const Element* choisi = elementSelectionne();
  // A progress value means a render is under way, even at 0.0, since the optional is tested and
  // not the number: a second call does nothing until it is cleared.
  if (!choisi || !choisi->metadonnees || !choisi->source || progressionEffets.valeur()) co_return;
  const QString id = choisi->id;
  // Rendering always starts from the original recording, so effects do not pile up on an earlier
  // render.
  const QString enregistrement = choisi->sourceOriginale.value_or(*choisi->source);
  if (!effetsClic && !suivreSouris) {
    // With no effect applied there is nothing to undo, so no modification is made.
    if (!choisi->sourceOriginale && !choisi->effetsClic && !choisi->suivreSouris) co_return;
    modifier([&](Projet& projet) {
      if (Element* e = projet.element(id)) {
        e->source = enregistrement;
        e->sourceOriginale.reset();
        e->effetsClic = false;
        e->suivreSouris = false;
      }
    });
    co_return;
  }
  QPointer<ControleurMontage> garde(this);
  const QString metadonnees = *choisi->metadonnees;
  const auto preparer = _sources.preparerEffets;
  progressionEffets.fixer(0.0);
  // Holds the guard and not `this`, as the render may report progress after the controller is
  // gone.
  auto progression = [garde](double fraction) {
    if (garde) garde->progressionEffets.fixer(fraction);
  };
  std::optional<QString> rendu;
  std::exception_ptr autre;
  try {
    rendu = co_await preparer(effetsClic, metadonnees, enregistrement, progression, suivreSouris);
  } catch (const ErreurMontage& erreur) {
    if (garde) messageUtilisateur.fixer(erreur.message);
  } catch (...) {
    // Kept and rethrown at the end, so that the progress is cleared first.
    autre = std::current_exception();
  }
  if (!garde) co_return;
  // The clip may have been deleted, or the project replaced by undo, during the render.
  if (rendu && _projet.element(id)) {
    modifier([&](Projet& projet) {
      if (Element* e = projet.element(id)) {
        e->sourceOriginale = enregistrement;
        e->source = *rendu;
        e->effetsClic = effetsClic;
        e->suivreSouris = suivreSouris;
      }
    });
  }
  // Cleared on success and on failure alike; left set, it would block every later call.
  progressionEffets.fixer(std::nullopt);
  if (autre) std::rethrow_exception(autre);
}

QStringList ControleurMontage::sourcesAbsentes() const {
  QStringList absentes;
  QSet<QString> vues;
  for (const Element* element : _projet.tousLesElements()) {
    // A source shared by several clips is looked up on disk once and listed at most once.
    if (!element->source || vues.contains(*element->source)) continue;
    vues.insert(*element->source);
    if (!QFileInfo::exists(*element->source)) absentes.append(*element->source);
  }
  return absentes;
}

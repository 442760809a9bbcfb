/*
 * Edits a project in place, mostly by finding a clip or track by id, adjusting it and restoring
 * the layout. Main-track starts are recomputed from durations and transition overlaps, while free
 * tracks keep the starts given to them and are only sorted. Clips added, moved or duplicated on
 * free tracks go through one placement routine that finds a track with room or creates one. Tracks
 * and clips are heap-allocated, so pointers to them survive insertions in the vectors, but not
 * removal of the object itself.
 */
#include "edition.h"

#include "identifiants.h"

#include <algorithm>
#include <cmath>

using namespace limites;

namespace {

bool estPrincipale(const Projet& projet, const Piste& piste) { return &projet.principale() == &piste; }

// A free track holds one kind: audio clips on audio tracks, pictures and texts on overlay tracks.
bool accepte(const Projet& projet, const Piste& piste, const Element& element) {
  if (estPrincipale(projet, piste)) return false;
  if (element.type == TypeElement::audio) return piste.type == TypePiste::audio;
  return piste.type == TypePiste::superposition;
}

int indiceDans(const Piste& piste, const QString& id) {
  for (std::size_t i = 0; i < piste.elements.size(); ++i)
    if (piste.elements[i]->id == id) return int(i);
  return -1;
}

// Hands ownership of the clip to the caller, or null when the id is absent. The track stays, even
// when empty, and nothing is laid out again.
std::unique_ptr<Element> retirer(Piste& piste, const QString& id) {
  const int i = indiceDans(piste, id);
  if (i < 0) return nullptr;
  auto element = std::move(piste.elements[std::size_t(i)]);
  piste.elements.erase(piste.elements.begin() + i);
  return element;
}

// A free track left without clips goes; the main track always stays.
void retirerSiVide(Projet& projet, Piste* piste) {
  // The erase below destroys the track, so the caller's pointer to it must not be used afterwards.
  if (!piste || estPrincipale(projet, *piste) || !piste->elements.empty()) return;
  std::erase_if(projet.pistes, [piste](const auto& p) { return p.get() == piste; });
}

// Fade to black is left out: it dims the two clips through fondusNoirs and leaves them end to end.
bool transitionChevauchante(TypeTransition t) {
  return t == TypeTransition::enchaine || t == TypeTransition::glissement;
}

}  // namespace

// Caps the wished length at half the shorter of the two clips joined: with clips of 4 s and 1 s
// and a wish of 0.8 s the result is 0.5 s. The first clip has nothing before it and gets 0.
double dureeTransitionEffective(const ElementsPrincipale& elements, int i) {
  if (i <= 0 || i >= int(elements.size())) return 0;
  const Element& e = *elements[std::size_t(i)];
  if (e.transition == TypeTransition::aucune) return 0;
  const double m = std::min(elements[std::size_t(i) - 1]->duree, e.duree);
  // Clips too short for even the smallest transition get none; this also keeps the lower bound of
  // the clamp below from exceeding its upper one.
  if (m / 2 < kTransitionEffectiveMin) return 0;
  return std::clamp(e.dureeTransition, kTransitionEffectiveMin, m / 2);
}

double chevauchement(const ElementsPrincipale& elements, int i) {
  if (i <= 0 || i >= int(elements.size())) return 0;
  if (!transitionChevauchante(elements[std::size_t(i)]->transition)) return 0;
  return dureeTransitionEffective(elements, i);
}

// Starts are derived from the list order, so whatever start a main-track clip held is overwritten.
// Clips of 4 s and 3 s joined by an effective 0.5 s cross-fade start at 0 and 3.5 s.
void recalerPrincipale(Projet& projet) {
  auto& elements = projet.principale().elements;
  double a = 0;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    a = std::max(0.0, a - chevauchement(elements, int(i)));
    elements[i]->debut = a;
    a += elements[i]->duree;
  }
}

void ranger(Projet& projet) {
  recalerPrincipale(projet);
  const Piste& principale = projet.principale();
  for (auto& piste : projet.pistes) {
    if (piste.get() == &principale) continue;
    std::stable_sort(piste->elements.begin(), piste->elements.end(),
                     [](const auto& a, const auto& b) { return a->debut < b->debut; });
  }
}

void insererPrincipale(Projet& projet, std::vector<Element> elements, std::optional<int> indice) {
  auto& liste = projet.principale().elements;
  const int n = int(liste.size());
  auto position = liste.begin() + std::clamp(indice.value_or(n), 0, n);
  for (Element& element : elements) {
    // insert may reallocate the vector, so the position is taken again from its result; stepping
    // past it keeps the new clips in their given order.
    position = liste.insert(position, std::make_unique<Element>(std::move(element)));
    ++position;
  }
  recalerPrincipale(projet);
}

// The index counts the clips left once this one is taken out, which is what indexDInsertion
// returns when given the same id as sauf.
void reordonnerPrincipale(Projet& projet, const QString& id, int indice) {
  Piste& principale = projet.principale();
  auto element = retirer(principale, id);
  if (!element) return;
  const int n = int(principale.elements.size());
  principale.elements.insert(principale.elements.begin() + std::clamp(indice, 0, n), std::move(element));
  recalerPrincipale(projet);
}

// Counts the clips whose middle lies at or before x. With clips over 0..4 and 4..6 s, x = 3 passes
// the middle at 2 but not the one at 5, giving index 1.
int indexDInsertion(const Projet& projet, double x, const QString& sauf) {
  int compte = 0;
  for (const auto& e : projet.principale().elements) {
    if (!sauf.isEmpty() && e->id == sauf) continue;
    if (e->debut + e->duree / 2 > x) break;
    ++compte;
  }
  return compte;
}

Piste& ajouterPiste(Projet& projet, TypePiste type) {
  auto piste = std::make_unique<Piste>(nouvelId(QStringLiteral("p")), type);
  Piste& nouvelle = *piste;
  if (type == TypePiste::audio) projet.pistes.push_back(std::move(piste));
  else projet.pistes.insert(projet.pistes.begin(), std::move(piste));
  return nouvelle;
}

bool supprimerPiste(Projet& projet, const QString& id) {
  Piste* piste = projet.piste(id);
  if (!piste || estPrincipale(projet, *piste)) return false;
  std::erase_if(projet.pistes, [piste](const auto& p) { return p.get() == piste; });
  return true;
}

bool chevauche(const Piste& piste, const Element& element) {
  for (const auto& autre : piste.elements) {
    if (autre->id == element.id) continue;
    // The ranges must overlap by more than the tolerance, so clips that merely touch, such as 0..2
    // and 2..5, do not count.
    if (element.debut < autre->debut + autre->duree - kTolerance &&
        autre->debut < element.debut + element.duree - kTolerance)
      return true;
  }
  return false;
}

// Tries the wanted track, or the clip's present one when the wanted id is unknown, then the first
// track in list order that fits, and last a new track. The main track never fits, so a clip taken
// from it ends up on a free one.
Piste* placer(Projet& projet, const QString& id, const QString& pisteVoulue) {
  Piste* ancienne = projet.pisteDe(id);
  if (!ancienne) return nullptr;
  auto element = retirer(*ancienne, id);
  element->debut = std::max(0.0, element->debut);

  auto convient = [&](const Piste& piste) { return accepte(projet, piste, *element) && !chevauche(piste, *element); };
  Piste* choisie = projet.piste(pisteVoulue);
  if (!choisie) choisie = ancienne;
  if (!convient(*choisie)) {
    choisie = nullptr;
    for (auto& piste : projet.pistes) {
      if (convient(*piste)) {
        choisie = piste.get();
        break;
      }
    }
  }
  if (!choisie)
    choisie = &ajouterPiste(projet, element->type == TypeElement::audio ? TypePiste::audio : TypePiste::superposition);
  choisie->elements.push_back(std::move(element));
  // Only now can the old track go: until the choice is made it is itself a candidate.
  if (choisie != ancienne) retirerSiVide(projet, ancienne);
  ranger(projet);
  return choisie;
}

Piste* deplacer(Projet& projet, const QString& id, const QString& pisteVoulue, double debut) {
  Element* element = projet.element(id);
  if (!element) return nullptr;
  // With 0.0 as first argument, std::max also turns a NaN start into 0.
  element->debut = std::max(0.0, debut);
  return placer(projet, id, pisteVoulue);
}

Piste& ajouterSecondaire(Projet& projet, Element element, double debut) {
  element.debut = std::max(0.0, debut);
  const TypePiste type = element.type == TypeElement::audio ? TypePiste::audio : TypePiste::superposition;
  Piste* cible = nullptr;
  for (auto& piste : projet.pistes) {
    if (piste->type == type && !estPrincipale(projet, *piste)) {
      cible = piste.get();
      break;
    }
  }
  if (!cible) cible = &ajouterPiste(projet, type);
  const QString id = element.id;
  cible->elements.push_back(std::make_unique<Element>(std::move(element)));
  // The clip may overlap others on cible for a moment; placer then moves it elsewhere, and deletes
  // cible if that leaves it empty.
  const QString pisteId = cible->id;
  return *placer(projet, id, pisteId);
}

bool supprimer(Projet& projet, const QString& id) {
  Piste* piste = projet.pisteDe(id);
  if (!piste) return false;
  std::erase_if(piste->elements, [&id](const auto& e) { return e->id == id; });
  retirerSiVide(projet, piste);
  ranger(projet);
  return true;
}

std::optional<QString> dupliquer(Projet& projet, const QString& id) {
  Piste* piste = projet.pisteDe(id);
  if (!piste) return std::nullopt;
  const int i = indiceDans(*piste, id);
  const Element& original = *piste->elements[std::size_t(i)];
  auto copie = std::make_unique<Element>(original.copie(nouvelId()));
  const QString idCopie = copie->id;
  if (estPrincipale(projet, *piste)) {
    piste->elements.insert(piste->elements.begin() + i + 1, std::move(copie));
    ranger(projet);
  } else {
    // The copy starts where the original ends, at 5 s for a clip at 2 s lasting 3 s; if that room
    // is taken, placer puts it on another track.
    copie->debut = original.debut + original.duree;
    piste->elements.push_back(std::move(copie));
    const QString pisteId = piste->id;
    placer(projet, idCopie, pisteId);
  }
  return idCopie;
}

Element* detacherAudio(Projet& projet, const QString& id) {
  Element* video = projet.element(id);
  if (!video || video->type != TypeElement::video || !video->sourceAAudio || video->audioDetache) return nullptr;
  Element son;
  son.id = nouvelId();
  son.type = TypeElement::audio;
  son.source = video->source;
  son.nom = QStringLiteral("Son de ") + video->nom;
  son.debut = video->debut;
  son.duree = video->duree;
  son.entree = video->entree;
  son.dureeSource = video->dureeSource;
  son.vitesse = video->vitesse;
  son.volume = video->volume;
  son.muet = video->muet;
  son.fonduEntree = video->fonduEntree;
  son.fonduSortie = video->fonduSortie;
  son.sourceAAudio = true;
  // From here sonActif is false for the video, which keeps the sound from being heard twice.
  video->audioDetache = true;
  const QString idSon = son.id;
  const double debut = video->debut;
  ajouterSecondaire(projet, std::move(son), debut);
  return projet.element(idSon);
}

// Cuts at project time t. A clip at 10 s lasting 6 s, read from 1 s at speed 2 and cut at 12 s,
// keeps 2 s; the second piece lasts 4 s from source time 1 + 2 × 2 = 5 s. A NaN t fails the range
// test and is refused.
std::optional<QString> diviser(Projet& projet, const QString& id, double t) {
  Piste* piste = projet.pisteDe(id);
  if (!piste) return std::nullopt;
  const int i = indiceDans(*piste, id);
  Element& premier = *piste->elements[std::size_t(i)];
  // Both pieces keep at least the shortest clip length.
  if (!(t > premier.debut + kDureeMin - kTolerance && t < premier.debut + premier.duree - kDureeMin + kTolerance))
    return std::nullopt;
  // Copied while premier still has its full length and exit settings, which the second piece
  // inherits.
  auto second = std::make_unique<Element>(premier.copie(nouvelId()));
  const double fin = premier.debut + premier.duree;
  second->debut = t;
  second->duree = fin - t;
  second->entree = premier.entree + premier.vitesse * (t - premier.debut);
  if (second->boucle && second->dureeSource > 0) second->entree = std::fmod(second->entree, second->dureeSource);
  // Neither piece fades or animates at the cut; the outer fades stay on the outer ends.
  second->fonduEntree = 0;
  second->animEntree = AnimationCalque::aucune;
  second->transition = TypeTransition::aucune;
  premier.duree = t - premier.debut;
  premier.fonduSortie = 0;
  premier.animSortie = AnimationCalque::aucune;
  const QString idSecond = second->id;
  piste->elements.insert(piste->elements.begin() + i + 1, std::move(second));
  ranger(projet);
  return idSecond;
}

// The given clip comes first when t lies strictly inside it, even if diviser then refuses a cut
// too near its edge; otherwise the first main-track clip around t is cut.
std::optional<QString> diviserALaTete(Projet& projet, const std::optional<QString>& id, double t) {
  if (id) {
    if (const Element* e = projet.element(*id); e && e->debut < t && t < e->debut + e->duree)
      return diviser(projet, *id, t);
  }
  for (const auto& e : projet.principale().elements) {
    if (e->debut < t && t < e->debut + e->duree) {
      const QString cible = e->id;
      return diviser(projet, cible, t);
    }
  }
  return std::nullopt;
}

void poserTransition(Projet& projet, const QString& id, TypeTransition type, double duree) {
  Element* e = projet.element(id);
  if (!e) return;
  e->transition = type;
  e->dureeTransition = std::isfinite(duree) ? std::clamp(duree, kTransitionMin, kTransitionMax) : kTransitionMin;
  recalerPrincipale(projet);
}

// A positive delta lengthens the clip; the delta left after the limits is returned. With 10 s of
// source read from 2 s at speed 2, the clip can last at most (10 − 2) / 2 = 4 s.
double rognerFin(Projet& projet, const QString& id, double delta) {
  Piste* piste = projet.pisteDe(id);
  if (!piste || !std::isfinite(delta)) return 0;
  Element& e = *piste->elements[std::size_t(indiceDans(*piste, id))];
  delta = std::max(delta, kDureeMin - e.duree);
  // Not past the end of the source.
  if (!e.dureeLibre()) delta = std::min(delta, (e.dureeSource - e.entree) / e.vitesse - e.duree);
  // On the main track later clips are pushed along by ranger; on a free track they stay put, so
  // the next one's start is a wall.
  if (!estPrincipale(projet, *piste)) {
    const double fin = e.debut + e.duree;
    for (const auto& autre : piste->elements)
      if (autre.get() != &e && autre->debut >= fin - kTolerance) delta = std::min(delta, autre->debut - fin);
  }
  // A clip whose source already ends before it still keeps the shortest length.
  delta = std::max(delta, kDureeMin - e.duree);
  // Rounding must not take the clip below the shortest length a project file keeps.
  e.duree = std::max(kDureeMin, e.duree + delta);
  ranger(projet);
  return delta;
}

// A positive delta shortens the clip from its start and moves the source in-point by delta times
// the speed: 0.5 s at speed 2 skips 1 s of source.
double rognerDebut(Projet& projet, const QString& id, double delta) {
  Piste* piste = projet.pisteDe(id);
  if (!piste || !std::isfinite(delta)) return 0;
  Element& e = *piste->elements[std::size_t(indiceDans(*piste, id))];
  delta = std::min(delta, e.duree - kDureeMin);
  // Not before the start of the source.
  if ((e.type == TypeElement::video || e.type == TypeElement::audio) && !e.boucle)
    delta = std::max(delta, -e.entree / e.vitesse);
  if (!estPrincipale(projet, *piste)) {
    double borne = -e.debut;  // not before time 0
    for (const auto& autre : piste->elements) {
      if (autre.get() == &e) continue;
      const double finAutre = autre->debut + autre->duree;
      if (finAutre <= e.debut + kTolerance) borne = std::max(borne, finAutre - e.debut);
    }
    delta = std::max(delta, borne);
    e.debut = std::max(0.0, e.debut + delta);
  }
  e.entree += e.vitesse * delta;
  if (e.boucle && e.dureeSource > 0) {
    // std::fmod keeps the sign of its dividend: with a 5 s source, an in-point of −1 s stays −1
    // and then becomes 4.
    e.entree = std::fmod(e.entree, e.dureeSource);
    if (e.entree < 0) e.entree += e.dureeSource;
  }
  // Rounding, or a picture that has no source start, must not leave a negative in-point.
  e.entree = std::max(0.0, e.entree);
  e.duree = std::max(kDureeMin, e.duree - delta);
  ranger(projet);
  return delta;
}

// Keeps the stretch of source played, so a 6 s video taken from speed 1 to 2 lasts 3 s; pictures
// and texts keep their length. Starts are untouched, so the project needs ranger afterwards.
void changerVitesse(Element& element, double vitesse) {
  if (!std::isfinite(vitesse)) return;
  const double nouvelle = std::clamp(vitesse, kVitesseMin, kVitesseMax);
  if (element.type == TypeElement::video || element.type == TypeElement::audio)
    element.duree = std::max(kDureeMin, element.duree * element.vitesse / nouvelle);
  element.vitesse = nouvelle;
}

// 0 and tete come first, so in aimanter a clip edge at the same distance wins over them.
std::vector<double> ciblesDAimantation(const Projet& projet, const QString& sauf, std::optional<double> tete) {
  std::vector<double> cibles{0};
  if (tete) cibles.push_back(*tete);
  for (const auto& piste : projet.pistes) {
    for (const auto& e : piste->elements) {
      if (!sauf.isEmpty() && e->id == sauf) continue;
      cibles.push_back(e->debut);
      cibles.push_back(e->debut + e->duree);
    }
  }
  return cibles;
}

// Returns the nearest target no farther than tolerance, or valeur itself. With targets 4 and 6,
// value 5 and tolerance 1, the result is 6.
double aimanter(const std::vector<double>& cibles, double valeur, double tolerance) {
  double meilleure = tolerance;
  double resultat = valeur;
  // Of equally near targets the later one wins.
  for (const double cible : cibles) {
    const double distance = std::abs(cible - valeur);
    if (distance <= meilleure) {
      resultat = cible;
      meilleure = distance;
    }
  }
  return resultat;
}

#pragma once

// The edit operations: functions that change a project in place. They never save, notify or
// record undo steps; the editor's controller wraps each call.
//
// After every operation that ends with `ranger`: the main track's clips lie end to end from 0 in
// list order (a clip with a cross-fade or slide starts earlier by its effective transition
// length); every other track keeps its clips' own starts, sorted, without overlap, and holds one
// kind of clip (audio on audio tracks, pictures and texts on overlay tracks).

#include "element.h"
#include "enumerations.h"
#include "piste.h"
#include "projet.h"

#include <QString>

#include <optional>
#include <vector>

namespace limites {
inline constexpr double kDureeMin = 0.1;      // shortest clip
inline constexpr double kTolerance = 1e-6;    // overlaps and boundaries
inline constexpr double kTransitionMin = 0.1;  // transition length chosen by the user
inline constexpr double kTransitionMax = 5;
inline constexpr double kTransitionEffectiveMin = 0.05;
inline constexpr double kVitesseMin = 0.25;
inline constexpr double kVitesseMax = 4;
}  // namespace limites

using ElementsPrincipale = std::vector<std::unique_ptr<Element>>;

// Main-track layout.
double dureeTransitionEffective(const ElementsPrincipale& elements, int indice);
double chevauchement(const ElementsPrincipale& elements, int indice);
void recalerPrincipale(Projet& projet);
void ranger(Projet& projet);

// The main track.
void insererPrincipale(Projet& projet, std::vector<Element> elements, std::optional<int> indice = std::nullopt);
void reordonnerPrincipale(Projet& projet, const QString& id, int indice);
int indexDInsertion(const Projet& projet, double x, const QString& sauf = {});

// Tracks.
Piste& ajouterPiste(Projet& projet, TypePiste type);
bool supprimerPiste(Projet& projet, const QString& id);

// Clips on the free tracks; the answer is the track that received the clip (none when the clip is
// not in the project).
Piste& ajouterSecondaire(Projet& projet, Element element, double debut);
Piste* placer(Projet& projet, const QString& id, const QString& pisteVoulue);
Piste* deplacer(Projet& projet, const QString& id, const QString& pisteVoulue, double debut);
bool chevauche(const Piste& piste, const Element& element);

// Clips anywhere.
bool supprimer(Projet& projet, const QString& id);
std::optional<QString> dupliquer(Projet& projet, const QString& id);
// The new audio clip, owned by the project; none when the clip has no sound to detach.
Element* detacherAudio(Projet& projet, const QString& id);
std::optional<QString> diviser(Projet& projet, const QString& id, double t);
std::optional<QString> diviserALaTete(Projet& projet, const std::optional<QString>& id, double t);
void poserTransition(Projet& projet, const QString& id, TypeTransition type, double duree);
double rognerDebut(Projet& projet, const QString& id, double delta);
double rognerFin(Projet& projet, const QString& id, double delta);
void changerVitesse(Element& element, double vitesse);

// Snapping.
std::vector<double> ciblesDAimantation(const Projet& projet, const QString& sauf = {},
                                       std::optional<double> tete = std::nullopt);
double aimanter(const std::vector<double>& cibles, double valeur, double tolerance);

#pragma once

// The entries of the timeline's clip, track and transition menus, as lists that the menus are
// built from; the track labels and the transition badge's tooltip.

#include "mesures_timeline.h"
#include <app/editeur/modele/projet.h>

#include <QString>

#include <optional>
#include <vector>

struct EntreeMenu {
  enum class Sorte { entree, entete, separateur };
  Sorte sorte = Sorte::entree;
  QString valeur;  // what the clip and track menus answer
  std::optional<TypeTransition> transition;  // what the transition menu answers
  std::optional<double> duree;
  QString icone;  // an icon name of the application's icon font
  QString texte;
  QString raccourci;
  bool actif = true;
  bool cochable = false;
  bool coche = false;
  int hauteur = 36;  // an entry's height; the transition menu's are 34

  bool operator==(const EntreeMenu&) const = default;
};

std::vector<EntreeMenu> entreesMenuClip(const Projet& projet, const Element& element, double tete);
std::vector<EntreeMenu> entreesMenuPiste(const Piste& piste);
std::vector<EntreeMenu> entreesMenuTransition(const Element& element);

// What the track menu's add entry offers for that kind of track.
GenrePiste genreAjoute(const Piste& piste);

// "Principale", "Audio 2", "Superposition 3" (overlay tracks count down in the project's order).
QString numero(const Projet& projet, const Piste& piste);

// A length as its shortest decimal, with at least one decimal and a comma: "0,5", "1,0", "0,35".
QString texteDuree(double secondes);
// "Transition : Fondu enchaîné (0,5 s)", or "Ajouter une transition".
QString infobulleTransition(const Element& element);

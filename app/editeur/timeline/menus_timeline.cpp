/*
 * Builds the timeline's menus as plain data, reading the project, track or clip without changing
 * it. Clip and track entries are told apart by their valeur string, transition entries by the
 * transition or duree field they carry. Order in each list is display order, and the labels follow
 * the current state, so a list must be rebuilt after the model changes. The same duration
 * formatting serves the transition menu and the badge's tooltip.
 */
#include "menus_timeline.h"

#include "peintres_timeline.h"

#include <cmath>

namespace {

EntreeMenu entree(QString valeur, QString icone, QString texte, QString raccourci = {}, bool actif = true) {
  EntreeMenu e;
  e.valeur = std::move(valeur);
  e.icone = std::move(icone);
  e.texte = std::move(texte);
  e.raccourci = std::move(raccourci);
  e.actif = actif;
  return e;
}

EntreeMenu separateur() {
  EntreeMenu e;
  e.sorte = EntreeMenu::Sorte::separateur;
  return e;
}

// A heading is inactive, so it is not offered as a choice even though it sits in the same list as
// the entries.
EntreeMenu entete(QString texte) {
  EntreeMenu e;
  e.sorte = EntreeMenu::Sorte::entete;
  e.texte = std::move(texte);
  e.actif = false;
  return e;
}

}  // namespace

// Two kinds of condition shape the list: entries that make no sense for the clip's type are left
// out, while those blocked for now stay visible but inactive. A locked track disables split,
// duplicate, delete and detach this way.
std::vector<EntreeMenu> entreesMenuClip(const Projet& projet, const Element& e, double tete) {
  const Piste* piste = projet.pisteDe(e.id);
  // A clip found on no track counts as modifiable, since there is no lock to respect.
  const bool modifiable = !piste || !piste->verrouillee;
  // Both bounds are strict because a split at an edge would leave an empty half: a clip starting
  // at 2 and lasting 3 can be split at 2.1 but not at 2 or 5.
  const bool dedans = e.debut < tete && tete < e.debut + e.duree;
  const bool son = aDuSon(e);
  const bool video = e.type == TypeElement::video;
  const bool audio = e.type == TypeElement::audio;
  const bool principale = piste && piste->type == TypePiste::principale;
  // The emptiness test must come before front(). The first main-track clip has no predecessor to
  // blend from, so it gets no transition entry.
  const bool premier = principale && !piste->elements.empty() && piste->elements.front()->id == e.id;

  std::vector<EntreeMenu> entrees;
  entrees.push_back(entree("diviser", "content_cut", "Diviser à la tête de lecture", "S", dedans && modifiable));
  entrees.push_back(entree("dupliquer", "content_copy", "Dupliquer", "Ctrl+D", modifiable));
  entrees.push_back(entree("supprimer", "delete", "Supprimer", "Suppr", modifiable));
  entrees.push_back(separateur());
  if (video || audio) entrees.push_back(entree("r:vitesse", "speed", "Vitesse…"));
  if (son) {
    entrees.push_back(entree("r:volume", "volume_up", "Volume…"));
    // Both labels share the value muet: the entry is a toggle, and only its icon and wording
    // depend on the state.
    entrees.push_back(e.muet ? entree("muet", "volume_up", "Rétablir le son")
                             : entree("muet", "volume_off", "Couper le son"));
  }
  if (!audio) entrees.push_back(entree("r:animation", "auto_awesome", "Animation…"));
  if (principale && !premier) entrees.push_back(entree("r:transition", "join_inner", "Transition…"));
  if (video)
    entrees.push_back(entree("r:effetsClic", "ads_click", "Effets de clic…", {}, e.metadonnees.has_value()));
  if (!audio) entrees.push_back(entree("r:rotation", "crop_rotate", "Position, taille et rotation…"));
  if (e.type == TypeElement::texte) entrees.push_back(entree("r:texte", "title", "Modifier le texte…"));
  if (video && e.sourceAAudio && !e.audioDetache)
    entrees.push_back(entree("detacher", "call_split", "Détacher l'audio", {}, modifiable));
  return entrees;
}

// The return after the switch covers a value outside the enumeration.
GenrePiste genreAjoute(const Piste& piste) {
  switch (piste.type) {
    case TypePiste::audio: return GenrePiste::audio;
    case TypePiste::superposition: return GenrePiste::incrustation;
    case TypePiste::principale: return GenrePiste::principale;
  }
  return GenrePiste::principale;
}

// Audio tracks have nothing to hide and overlay tracks get no mute entry, while the main track has
// both. The main track also has no delete entry, and its add entry appends a video instead of
// creating a track.
std::vector<EntreeMenu> entreesMenuPiste(const Piste& piste) {
  std::vector<EntreeMenu> entrees;
  if (piste.type != TypePiste::audio)
    entrees.push_back(piste.masquee ? entree("masquer", "visibility", "Afficher la piste")
                                    : entree("masquer", "visibility_off", "Masquer la piste"));
  if (piste.type == TypePiste::audio || piste.type == TypePiste::principale)
    entrees.push_back(piste.muette ? entree("muette", "volume_up", "Rétablir le son de la piste")
                                   : entree("muette", "volume_off", "Couper le son de la piste"));
  entrees.push_back(piste.verrouillee ? entree("verrou", "lock_open", "Déverrouiller la piste")
                                      : entree("verrou", "lock", "Verrouiller la piste"));
  entrees.push_back(separateur());
  switch (piste.type) {
    case TypePiste::audio: entrees.push_back(entree("ajouter", "add", "Ajouter une piste audio")); break;
    case TypePiste::superposition:
      entrees.push_back(entree("ajouter", "add", "Ajouter une piste de superposition"));
      break;
    case TypePiste::principale: entrees.push_back(entree("ajouter", "add", "Ajouter une vidéo à la fin")); break;
  }
  if (piste.type != TypePiste::principale) entrees.push_back(entree("supprimer", "delete", "Supprimer la piste"));
  return entrees;
}

QString texteDuree(double secondes) {
  QString texte = QString::number(secondes, 'g', QLocale::FloatingPointShortest);
  // A whole number such as 2 comes out without a point and gains ".0"; exponent notation is left
  // alone, as a suffix there would break the number. The point becomes a comma only afterwards.
  if (!texte.contains(u'.') && !texte.contains(u'e')) texte += QStringLiteral(".0");
  return texte.replace(u'.', u',');
}

std::vector<EntreeMenu> entreesMenuTransition(const Element& element) {
  std::vector<EntreeMenu> entrees;
  entrees.push_back(entete("Transition"));
  for (TypeTransition type : valeursDe<TypeTransition>()) {
    // The value stays empty because the type is read from the transition field.
    EntreeMenu e = entree({}, {}, etiquette(type));
    e.transition = type;
    e.hauteur = 34;
    e.cochable = true;
    e.coche = element.transition == type;
    entrees.push_back(e);
  }
  entrees.push_back(separateur());
  entrees.push_back(entete("Durée"));
  for (double duree : {0.3, 0.5, 1.0, 1.5, 2.0}) {
    EntreeMenu e = entree({}, {}, texteDuree(duree) + QStringLiteral(" s"));
    e.duree = duree;
    e.hauteur = 34;
    e.cochable = true;
    // The tolerance absorbs rounding in a stored duration. A length outside the presets, such as
    // 0.7, leaves every duration unchecked.
    e.coche = std::abs(element.dureeTransition - duree) <= 1e-6;
    e.actif = element.transition != TypeTransition::aucune;
    entrees.push_back(e);
  }
  return entrees;
}

// Counts only tracks of the same type. With three overlays, the first in the project has rang 1
// and becomes 3 - 1 + 1 = 3, and the last becomes 1. Matching by id as well as by address lets a
// copy of a track find its number.
QString numero(const Projet& projet, const Piste& piste) {
  if (piste.type == TypePiste::principale) return QStringLiteral("Principale");
  int rang = 0;
  int total = 0;
  for (const auto& p : projet.pistes) {
    if (p->type != piste.type) continue;
    ++total;
    if (p.get() == &piste || p->id == piste.id) rang = total;
  }
  if (piste.type == TypePiste::audio) return QStringLiteral("Audio %1").arg(rang);
  return QStringLiteral("Superposition %1").arg(total - rang + 1);
}

QString infobulleTransition(const Element& element) {
  if (element.transition == TypeTransition::aucune) return QStringLiteral("Ajouter une transition");
  return QStringLiteral("Transition : ") + etiquette(element.transition) + QStringLiteral(" (") +
         texteDuree(element.dureeTransition) + QStringLiteral(" s)");
}

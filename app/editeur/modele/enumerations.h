/*
 * Ties each enumeration to one compile-time table of value and name pairs, from which the
 * templates write, read and list values, so the three cannot drift apart. A new value needs an
 * enumerator and a table row at the same position, and the functions declared last, which are
 * switches, need a case of their own. A row's text is what JSON holds: renaming it makes the old
 * text unknown to valeurNommee.
 */
#pragma once

// The model's enumerations. Each value's JSON form is its name; values are listed in declaration
// order by valeursDe.

#include <QString>

#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

enum class TypePiste { principale, superposition, audio };
enum class TypeElement { video, image, texte, audio };
enum class AlignementTexte { gauche, centre, droite };
enum class FormatProjet { original, paysage, vertical, carre, portrait };
enum class AnimationCalque {
  aucune,
  fondu,
  glisserHaut,
  glisserBas,
  glisserGauche,
  glisserDroite,
  zoomAvant,
  zoomArriere,
  rebond,
  machine
};
enum class TypeTransition { aucune, noir, enchaine, glissement };

// Declared but not defined, so using the templates below on an enumeration without a table fails
// to compile.
template <class E>
struct NomsEnumeration;

// Variadic because the commas inside the braced pairs split the macro's arguments; __VA_ARGS__
// joins them again into the array's initializer.
#define ORVANE_NOMS(E, ...)                                                       \
  template <>                                                                     \
  struct NomsEnumeration<E> {                                                     \
    static constexpr std::pair<E, std::string_view> table[] = {__VA_ARGS__};     \
  };

ORVANE_NOMS(TypePiste, {TypePiste::principale, "principale"}, {TypePiste::superposition, "superposition"},
            {TypePiste::audio, "audio"})
ORVANE_NOMS(TypeElement, {TypeElement::video, "video"}, {TypeElement::image, "image"},
            {TypeElement::texte, "texte"}, {TypeElement::audio, "audio"})
ORVANE_NOMS(AlignementTexte, {AlignementTexte::gauche, "gauche"}, {AlignementTexte::centre, "centre"},
            {AlignementTexte::droite, "droite"})
ORVANE_NOMS(FormatProjet, {FormatProjet::original, "original"}, {FormatProjet::paysage, "paysage"},
            {FormatProjet::vertical, "vertical"}, {FormatProjet::carre, "carre"},
            {FormatProjet::portrait, "portrait"})
ORVANE_NOMS(AnimationCalque, {AnimationCalque::aucune, "aucune"}, {AnimationCalque::fondu, "fondu"},
            {AnimationCalque::glisserHaut, "glisserHaut"}, {AnimationCalque::glisserBas, "glisserBas"},
            {AnimationCalque::glisserGauche, "glisserGauche"}, {AnimationCalque::glisserDroite, "glisserDroite"},
            {AnimationCalque::zoomAvant, "zoomAvant"}, {AnimationCalque::zoomArriere, "zoomArriere"},
            {AnimationCalque::rebond, "rebond"}, {AnimationCalque::machine, "machine"})
ORVANE_NOMS(TypeTransition, {TypeTransition::aucune, "aucune"}, {TypeTransition::noir, "noir"},
            {TypeTransition::enchaine, "enchaine"}, {TypeTransition::glissement, "glissement"})
#undef ORVANE_NOMS

// The value's name, as written in JSON.
template <class E>
constexpr std::string_view nomDe(E valeur) {
  for (const auto& [v, nom] : NomsEnumeration<E>::table)
    if (v == valeur) return nom;
  // An empty name tells the caller that the value has no row.
  return {};
}

// The value whose name is exactly `nom`, or none.
template <class E>
std::optional<E> valeurNommee(std::string_view nom) {
  // The comparison is case-sensitive: "glisserHaut" is found, "glisserhaut" gives none, and the
  // fallback is left to the caller.
  for (const auto& [v, n] : NomsEnumeration<E>::table)
    if (n == nom) return v;
  return std::nullopt;
}

// Every value in declaration order.
template <class E>
constexpr auto valeursDe() {
  // The size comes from the table, so TypeTransition gives a std::array of 4. The order is that of
  // the rows, which must therefore follow the declaration.
  constexpr auto& table = NomsEnumeration<E>::table;
  std::array<E, std::size(table)> valeurs{};
  for (std::size_t i = 0; i < std::size(table); ++i) valeurs[i] = table[i].first;
  return valeurs;
}

// What each value of these enumerations carries.
QString etiquette(FormatProjet format);
int rapportLargeur(FormatProjet format);
int rapportHauteur(FormatProjet format);
QString etiquette(AnimationCalque animation);
QString etiquette(TypeTransition transition);

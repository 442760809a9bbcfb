#pragma once

// The read rules shared by every key of a project file: wrong types and unknown names fall back
// to defaults, numbers are made finite and kept within their field's range.

#include "enumerations.h"
#include "json_montage.h"

#include <QString>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace lecture {

// The longest time a project holds, in seconds: larger values would stall the timeline's
// arithmetic.
inline constexpr double kTempsMax = 1e6;

// Any JSON number, made finite and kept within [min, max]; anything else gives the default.
inline double reel(ValeurJson v, double defaut, double min = -std::numeric_limits<double>::max(),
                   double max = std::numeric_limits<double>::max()) {
  if (!v.estNombre()) return defaut;
  const double x = v.nombre();
  if (!std::isfinite(x)) return defaut;
  return x < min ? min : (x > max ? max : x);
}

// Any JSON number truncated toward zero; anything else gives the default.
inline std::int64_t entier(ValeurJson v, std::int64_t defaut) { return v.estNombre() ? v.entier() : defaut; }

inline int entierBorne(ValeurJson v, int defaut, int min, int max) {
  const std::int64_t x = entier(v, defaut);
  return int(x < min ? min : (x > max ? max : x));
}

// A colour is 32-bit ARGB.
inline std::int64_t couleur(ValeurJson v, std::int64_t defaut) { return entier(v, defaut) & 0xFFFFFFFFLL; }

// True only for JSON true.
inline bool booleen(ValeurJson v) { return v.estVrai(); }

template <class E>
E enumeration(ValeurJson v, E defaut) {
  if (!v.estTexte()) return defaut;
  if (const auto brut = v.texteBrut()) return valeurNommee<E>(*brut).value_or(defaut);
  const QByteArray nom = v.texte().toUtf8();
  return valeurNommee<E>(std::string_view(nom.constData(), std::size_t(nom.size()))).value_or(defaut);
}

// The text form of the value; the default when it is missing or null.
inline QString nom(ValeurJson v, const QString& defaut) {
  return v.estAbsente() || v.estNul() ? defaut : v.texteForme();
}

// A path: a text, or none for null or missing; any other value fails the whole read.
inline std::optional<QString> chemin(ValeurJson v, const char* cle) {
  if (v.estTexte()) return v.texte();
  if (v.estAbsente() || v.estNul()) return std::nullopt;
  throw ErreurLectureProjet(std::string("\"") + cle + "\" n'est ni un texte ni null");
}

// A list, or an empty one when missing; any other value, null included, fails the whole read.
inline std::vector<ValeurJson> liste(ValeurJson v, const char* cle) {
  if (v.estListe()) return v.elements();
  if (v.estAbsente()) return {};
  throw ErreurLectureProjet(std::string("\"") + cle + "\" n'est pas une liste");
}

}  // namespace lecture

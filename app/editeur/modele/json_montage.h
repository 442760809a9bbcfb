#pragma once

// The JSON form of projects: a compact writer that keeps keys in the order they are written, and a
// reader that parses a text once into a flat list of tokens and reads values straight from it.
// Qt's own JSON classes sort keys and are several times slower, which an undo step at every edit
// of a large project cannot afford.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A project, track or clip map whose shape makes the whole read fail.
class ErreurLectureProjet : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class EcrivainJson {
 public:
  void debutObjet();
  void finObjet();
  void debutListe();
  void finListe();
  // Keys are the model's own ASCII names: they are written as they stand.
  void cle(std::string_view nom);
  void texte(const QString& valeur);
  void texteOuNul(const QString* valeur);
  // The shortest form that reads back to the same double; a non-finite value has no JSON form and
  // is written as null, which reads back as the field's default.
  void nombre(double valeur);
  void entier(std::int64_t valeur);
  void booleen(bool valeur);
  void nul();

  QByteArray texteFinal() const { return QByteArray(_sortie.data(), qsizetype(_sortie.size())); }
  void reserver(std::size_t octets) { _sortie.reserve(octets); }

 private:
  void avantValeur();

  std::string _sortie;
  bool _premier = true;
  bool _apresCle = false;
};

class DocumentJson;

// One value of a parsed document, or a missing one (a key that is not in its object).
class ValeurJson {
 public:
  enum class Genre : std::uint8_t { absente, nul, faux, vrai, nombre, texte, liste, objet };

  ValeurJson() = default;
  Genre genre() const;
  bool estAbsente() const { return genre() == Genre::absente; }
  bool estNul() const { return genre() == Genre::nul; }
  bool estVrai() const { return genre() == Genre::vrai; }
  bool estNombre() const { return genre() == Genre::nombre; }
  bool estTexte() const { return genre() == Genre::texte; }
  bool estListe() const { return genre() == Genre::liste; }
  bool estObjet() const { return genre() == Genre::objet; }

  // A number written without fraction or exponent that fits 64 bits.
  bool estEntier() const;
  double nombre() const;
  std::int64_t entier() const;
  QString texte() const;
  // The text form of any value: a text as it is, a number in decimals, true, false, "null" for a
  // null or missing value, and a list or object as its compact JSON text.
  QString texteForme() const;

  // Elements of a list, in order.
  std::vector<ValeurJson> elements() const;

  // Whether this value is the object key `nom`.
  bool estCle(std::string_view nom) const;

 private:
  friend class DocumentJson;
  friend class ObjetLu;
  ValeurJson(const DocumentJson* document, std::uint32_t indice) : _document(document), _indice(indice) {}

  const DocumentJson* _document = nullptr;
  std::uint32_t _indice = 0;
};

// A parsed text. Its values stay valid as long as the document lives.
class DocumentJson {
 public:
  // Throws ErreurLectureProjet on a text that is not JSON or nests deeper than a project can.
  explicit DocumentJson(QByteArray texte);
  DocumentJson(const DocumentJson&) = delete;
  DocumentJson& operator=(const DocumentJson&) = delete;

  ValeurJson racine() const { return ValeurJson(this, 0); }

 private:
  friend class ValeurJson;
  friend class ObjetLu;
  friend class AnalyseurJson;

  struct Jeton {
    ValeurJson::Genre genre;
    bool entier;          // a number that is an exact 64-bit integer
    bool echappe;         // a text holding escapes
    std::uint32_t suite;  // index of the token after this value and all it holds
    std::uint32_t debut;  // a text's characters, a number's literal, a list or object's text
    std::uint32_t longueur;
    union {
      double reel;
      std::int64_t relatif;
    };
  };

  QByteArray _texte;
  std::vector<Jeton> _jetons;
};

// Reads the members of one object. Lookups in the order the members were written cost one step
// each; a key written twice answers its first value.
class ObjetLu {
 public:
  explicit ObjetLu(ValeurJson objet);
  ValeurJson operator[](std::string_view cle);

 private:
  const DocumentJson* _document;
  std::uint32_t _premier = 0;
  std::uint32_t _fin = 0;
  std::uint32_t _curseur = 0;
};

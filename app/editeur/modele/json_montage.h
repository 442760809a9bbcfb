#pragma once

// The JSON form of projects: a compact writer that keeps keys in the order they are written, and a
// reader that parses a text once into a flat list of tokens and reads values straight from it.
// Qt's own JSON classes sort keys and are several times slower, which an undo step at every edit
// of a large project cannot afford.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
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
  EcrivainJson();
  ~EcrivainJson();
  EcrivainJson(const EcrivainJson&) = delete;
  EcrivainJson& operator=(const EcrivainJson&) = delete;

  void debutObjet();
  void finObjet();
  void debutListe();
  void finListe();
  // Keys are the model's own ASCII names: they are written as they stand. Inline, so that each
  // key's length is known where it is written.
  void cle(std::string_view nom) {
    char* p = place(nom.size() + 4);
    if (!_premier) *p++ = ',';
    _premier = false;
    *p++ = '"';
    std::memcpy(p, nom.data(), nom.size());
    p += nom.size();
    *p++ = '"';
    *p++ = ':';
    _ecrit = std::size_t(p - _base);
    _apresCle = true;
  }
  void texte(const QString& valeur);
  // A text known to be plain ASCII that needs no escape, such as an enumeration's name.
  void texteAscii(std::string_view valeur);
  void texteOuNul(const QString* valeur);
  // The shortest form that reads back to the same double; a non-finite value has no JSON form and
  // is written as null, which reads back as the field's default.
  void nombre(double valeur);
  void entier(std::int64_t valeur);
  void booleen(bool valeur) {
    avantValeur();
    if (valeur) ajouter("true", 4);
    else ajouter("false", 5);
  }
  void nul() {
    avantValeur();
    ajouter("null", 4);
  }

  // The text written so far, in a byte array of its exact size; the writer is left empty.
  QByteArray texteFinal();

 private:
  void avantValeur() {
    if (_apresCle) {
      _apresCle = false;
      return;
    }
    if (!_premier) ajouter(",", 1);
    _premier = false;
  }
  // Room for n more bytes at _ecrit.
  char* place(std::size_t n) {
    if (_ecrit + n > _capacite) agrandir(n);
    return _base + _ecrit;
  }
  void agrandir(std::size_t n);
  void ajouter(const char* octets, std::size_t n) {
    std::memcpy(place(n), octets, n);
    _ecrit += n;
  }

  // The working buffer, kept from one writer to the next on a thread: a large text written into
  // fresh memory pays a page fault for every page it touches.
  struct Tampon {
    std::unique_ptr<char[]> octets;
    std::size_t capacite = 0;
  };
  static std::vector<Tampon>& reserveTampons();

  Tampon _tampon;
  char* _base = nullptr;  // _tampon's bytes
  std::size_t _ecrit = 0;
  std::size_t _capacite = 0;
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
  // A text's bytes as written, when it holds no escape; none otherwise.
  std::optional<std::string_view> texteBrut() const;
  // The text form of any value: a text as it is, a number in decimals, true, false, "null" for a
  // null or missing value, and a list or object as its compact JSON text.
  QString texteForme() const;

  // Elements of a list, in order.
  std::vector<ValeurJson> elements() const;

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
  ~DocumentJson();
  DocumentJson(const DocumentJson&) = delete;
  DocumentJson& operator=(const DocumentJson&) = delete;

  ValeurJson racine() const { return ValeurJson(this, 0); }

 private:
  friend class ValeurJson;
  friend class ObjetLu;
  friend class AnalyseurJson;

  // One per value; a member of an object is the token of its value, which holds its key. A
  // number's value is read from its literal when it is asked for.
  struct Jeton {
    std::uint32_t debut;  // a text's characters, a number's literal, a list or object's text
    std::uint32_t longueur;
    std::uint32_t suite;  // index of the token after this value and all it holds
    std::uint32_t cle;    // a member's key characters
    std::uint32_t longueurCle;
    ValeurJson::Genre genre;
    bool entier;       // a number literal without fraction or exponent
    bool echappe;      // a text holding escapes
    bool cleEchappee;  // a key holding escapes
  };

  static std::vector<std::vector<Jeton>>& reserveJetons();

  QByteArray _texte;
  std::vector<Jeton> _jetons;
};

inline ValeurJson::Genre ValeurJson::genre() const {
  return _document ? _document->_jetons[_indice].genre : Genre::absente;
}

// Reads the members of one object; a key written twice answers its first value. Lookups in the
// order the members were written cost one step each, made inline.
class ObjetLu {
 public:
  explicit ObjetLu(ValeurJson objet);
  ValeurJson operator[](std::string_view cle) {
    // While keys are asked in the order they are written, each member before the cursor answered
    // another key, so the one at the cursor is its key's first.
    if (_enOrdre && _curseur < _fin) {
      const DocumentJson::Jeton& membre = _document->_jetons[_curseur];
      if (!membre.cleEchappee && membre.longueurCle == cle.size() &&
          memesOctets(_document->_texte.constData() + membre.cle, cle.data(), cle.size())) {
        const ValeurJson valeur(_document, _curseur);
        _curseur = membre.suite;
        return valeur;
      }
    }
    return chercher(cle);
  }

 private:
  // From the first member. A key found elsewhere than at the cursor ends the in-order reading.
  ValeurJson chercher(std::string_view cle);
  // Keys are a few bytes long: compared a word at a time, without a call to memcmp.
  static bool memesOctets(const char* a, const char* b, std::size_t n) {
    for (; n >= 8; a += 8, b += 8, n -= 8) {
      std::uint64_t x, y;
      std::memcpy(&x, a, 8);
      std::memcpy(&y, b, 8);
      if (x != y) return false;
    }
    if (n >= 4) {
      std::uint32_t x1, y1, x2, y2;
      std::memcpy(&x1, a, 4);
      std::memcpy(&y1, b, 4);
      std::memcpy(&x2, a + n - 4, 4);
      std::memcpy(&y2, b + n - 4, 4);
      return x1 == y1 && x2 == y2;
    }
    for (; n > 0; ++a, ++b, --n)
      if (*a != *b) return false;
    return true;
  }

  const DocumentJson* _document;
  std::uint32_t _premier = 0;
  std::uint32_t _fin = 0;
  std::uint32_t _curseur = 0;
  bool _enOrdre = true;
};

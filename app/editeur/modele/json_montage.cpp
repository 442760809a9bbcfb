#include "json_montage.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// A project nests six levels deep; anything far beyond that is not a project and must not
// exhaust the stack.
constexpr int kProfondeurMax = 64;

void ajouterUtf8(std::string& sortie, char32_t point) {
  if (point < 0x80) {
    sortie.push_back(char(point));
  } else if (point < 0x800) {
    sortie.push_back(char(0xC0 | (point >> 6)));
    sortie.push_back(char(0x80 | (point & 0x3F)));
  } else if (point < 0x10000) {
    sortie.push_back(char(0xE0 | (point >> 12)));
    sortie.push_back(char(0x80 | ((point >> 6) & 0x3F)));
    sortie.push_back(char(0x80 | (point & 0x3F)));
  } else {
    sortie.push_back(char(0xF0 | (point >> 18)));
    sortie.push_back(char(0x80 | ((point >> 12) & 0x3F)));
    sortie.push_back(char(0x80 | ((point >> 6) & 0x3F)));
    sortie.push_back(char(0x80 | (point & 0x3F)));
  }
}

void ajouterEchappe(std::string& sortie, char16_t unite) {
  static const char chiffres[] = "0123456789abcdef";
  char code[6] = {'\\', 'u', chiffres[(unite >> 12) & 0xF], chiffres[(unite >> 8) & 0xF], chiffres[(unite >> 4) & 0xF],
                  chiffres[unite & 0xF]};
  sortie.append(code, 6);
}

}  // namespace

// ---- writer ----

void EcrivainJson::avantValeur() {
  if (_apresCle) {
    _apresCle = false;
    return;
  }
  if (!_premier) _sortie.push_back(',');
  _premier = false;
}

void EcrivainJson::debutObjet() {
  avantValeur();
  _sortie.push_back('{');
  _premier = true;
}

void EcrivainJson::finObjet() {
  _sortie.push_back('}');
  _premier = false;
}

void EcrivainJson::debutListe() {
  avantValeur();
  _sortie.push_back('[');
  _premier = true;
}

void EcrivainJson::finListe() {
  _sortie.push_back(']');
  _premier = false;
}

void EcrivainJson::cle(std::string_view nom) {
  if (!_premier) _sortie.push_back(',');
  _premier = false;
  _sortie.push_back('"');
  _sortie.append(nom);
  _sortie.append("\":", 2);
  _apresCle = true;
}

void EcrivainJson::texte(const QString& valeur) {
  avantValeur();
  _sortie.push_back('"');
  const char16_t* unites = reinterpret_cast<const char16_t*>(valeur.utf16());
  const qsizetype n = valeur.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t u = unites[i];
    if (u < 0x80) {
      switch (u) {
        case '"': _sortie.append("\\\"", 2); break;
        case '\\': _sortie.append("\\\\", 2); break;
        case '\n': _sortie.append("\\n", 2); break;
        case '\r': _sortie.append("\\r", 2); break;
        case '\t': _sortie.append("\\t", 2); break;
        case '\b': _sortie.append("\\b", 2); break;
        case '\f': _sortie.append("\\f", 2); break;
        default:
          if (u < 0x20) ajouterEchappe(_sortie, u);
          else _sortie.push_back(char(u));
      }
    } else if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && unites[i + 1] >= 0xDC00 && unites[i + 1] <= 0xDFFF) {
      ajouterUtf8(_sortie, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(unites[i + 1]) - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      // A lone surrogate has no UTF-8 form; escaped, it reads back as the same unit.
      ajouterEchappe(_sortie, u);
    } else {
      ajouterUtf8(_sortie, u);
    }
  }
  _sortie.push_back('"');
}

void EcrivainJson::texteOuNul(const QString* valeur) {
  if (valeur) texte(*valeur);
  else nul();
}

void EcrivainJson::nombre(double valeur) {
  avantValeur();
  if (!std::isfinite(valeur)) {
    _sortie.append("null", 4);
    return;
  }
  char tampon[32];
  const auto resultat = std::to_chars(tampon, tampon + sizeof tampon, valeur);
  _sortie.append(tampon, resultat.ptr);
}

void EcrivainJson::entier(std::int64_t valeur) {
  avantValeur();
  char tampon[24];
  const auto resultat = std::to_chars(tampon, tampon + sizeof tampon, valeur);
  _sortie.append(tampon, resultat.ptr);
}

void EcrivainJson::booleen(bool valeur) {
  avantValeur();
  if (valeur) _sortie.append("true", 4);
  else _sortie.append("false", 5);
}

void EcrivainJson::nul() {
  avantValeur();
  _sortie.append("null", 4);
}

// ---- reader ----

class AnalyseurJson {
 public:
  AnalyseurJson(const QByteArray& texte, std::vector<DocumentJson::Jeton>& jetons)
      : _debut(texte.constData()), _p(texte.constData()), _fin(texte.constData() + texte.size()), _jetons(jetons) {}

  void analyser() {
    if (std::size_t(_fin - _debut) >= std::numeric_limits<std::uint32_t>::max()) echec();
    blancs();
    valeur(0);
    blancs();
    if (_p != _fin) echec();
  }

 private:
  using Genre = ValeurJson::Genre;

  [[noreturn]] void echec() { throw ErreurLectureProjet("texte JSON invalide"); }

  void blancs() {
    while (_p != _fin && (*_p == ' ' || *_p == '\n' || *_p == '\r' || *_p == '\t')) ++_p;
  }

  std::uint32_t nouveau(Genre genre) {
    DocumentJson::Jeton jeton{};
    jeton.genre = genre;
    jeton.debut = std::uint32_t(_p - _debut);
    _jetons.push_back(jeton);
    return std::uint32_t(_jetons.size() - 1);
  }

  void fermer(std::uint32_t indice) {
    _jetons[indice].suite = std::uint32_t(_jetons.size());
    _jetons[indice].longueur = std::uint32_t(_p - _debut) - _jetons[indice].debut;
  }

  bool mot(const char* attendu, std::size_t n) {
    if (std::size_t(_fin - _p) < n || std::memcmp(_p, attendu, n) != 0) return false;
    _p += n;
    return true;
  }

  void valeur(int profondeur) {
    if (_p == _fin) echec();
    switch (*_p) {
      case '{': objet(profondeur + 1); return;
      case '[': liste(profondeur + 1); return;
      case '"': chaine(); return;
      case 't':
        if (!mot("true", 4)) echec();
        fermer(nouveauAvant(Genre::vrai, 4));
        return;
      case 'f':
        if (!mot("false", 5)) echec();
        fermer(nouveauAvant(Genre::faux, 5));
        return;
      case 'n':
        if (!mot("null", 4)) echec();
        fermer(nouveauAvant(Genre::nul, 4));
        return;
      default: nombre();
    }
  }

  // A token for the literal that was just passed over.
  std::uint32_t nouveauAvant(Genre genre, std::size_t n) {
    _p -= n;
    const std::uint32_t indice = nouveau(genre);
    _p += n;
    return indice;
  }

  void objet(int profondeur) {
    if (profondeur > kProfondeurMax) echec();
    const std::uint32_t indice = nouveau(Genre::objet);
    ++_p;
    blancs();
    if (_p != _fin && *_p == '}') {
      ++_p;
      fermer(indice);
      return;
    }
    while (true) {
      blancs();
      if (_p == _fin || *_p != '"') echec();
      chaine();
      blancs();
      if (_p == _fin || *_p != ':') echec();
      ++_p;
      blancs();
      valeur(profondeur);
      blancs();
      if (_p == _fin) echec();
      if (*_p == ',') {
        ++_p;
        continue;
      }
      if (*_p != '}') echec();
      ++_p;
      break;
    }
    fermer(indice);
  }

  void liste(int profondeur) {
    if (profondeur > kProfondeurMax) echec();
    const std::uint32_t indice = nouveau(Genre::liste);
    ++_p;
    blancs();
    if (_p != _fin && *_p == ']') {
      ++_p;
      fermer(indice);
      return;
    }
    while (true) {
      blancs();
      valeur(profondeur);
      blancs();
      if (_p == _fin) echec();
      if (*_p == ',') {
        ++_p;
        continue;
      }
      if (*_p != ']') echec();
      ++_p;
      break;
    }
    fermer(indice);
  }

  void chaine() {
    ++_p;
    const std::uint32_t indice = nouveau(Genre::texte);
    bool echappe = false;
    while (true) {
      if (_p == _fin) echec();
      const unsigned char c = static_cast<unsigned char>(*_p);
      if (c == '"') break;
      if (c < 0x20) echec();
      if (c == '\\') {
        echappe = true;
        ++_p;
        if (_p == _fin) echec();
        switch (*_p) {
          case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't': ++_p; break;
          case 'u':
            ++_p;
            for (int i = 0; i < 4; ++i, ++_p) {
              if (_p == _fin || !std::isxdigit(static_cast<unsigned char>(*_p))) echec();
            }
            break;
          default: echec();
        }
        continue;
      }
      ++_p;
    }
    fermer(indice);
    _jetons[indice].echappe = echappe;
    ++_p;
  }

  void nombre() {
    const char* debut = _p;
    const std::uint32_t indice = nouveau(Genre::nombre);
    bool entier = true;
    if (_p != _fin && *_p == '-') ++_p;
    if (_p == _fin || !chiffre(*_p)) echec();
    if (*_p == '0') ++_p;
    else
      while (_p != _fin && chiffre(*_p)) ++_p;
    if (_p != _fin && *_p == '.') {
      entier = false;
      ++_p;
      if (_p == _fin || !chiffre(*_p)) echec();
      while (_p != _fin && chiffre(*_p)) ++_p;
    }
    if (_p != _fin && (*_p == 'e' || *_p == 'E')) {
      entier = false;
      ++_p;
      if (_p != _fin && (*_p == '+' || *_p == '-')) ++_p;
      if (_p == _fin || !chiffre(*_p)) echec();
      while (_p != _fin && chiffre(*_p)) ++_p;
    }
    fermer(indice);
    DocumentJson::Jeton& jeton = _jetons[indice];
    if (entier) {
      const auto r = std::from_chars(debut, _p, jeton.relatif);
      if (r.ec == std::errc()) {
        jeton.entier = true;
        return;
      }
    }
    const auto r = std::from_chars(debut, _p, jeton.reel);
    if (r.ec == std::errc::result_out_of_range) jeton.reel = horsLimites(debut, _p);
  }

  // A literal beyond the range of a double: infinity when it is too large, zero when too small.
  static double horsLimites(const char* p, const char* fin) {
    const bool negatif = *p == '-';
    if (negatif) ++p;
    long ordre = 0;  // the power of ten of the first significant digit
    bool trouve = false;
    for (; p != fin && chiffre(*p); ++p) {
      if (*p != '0' || trouve) {
        if (trouve) ++ordre;
        trouve = true;
      }
    }
    if (p != fin && *p == '.') {
      for (++p; p != fin && chiffre(*p); ++p) {
        if (!trouve) {
          --ordre;
          if (*p != '0') trouve = true;
        }
      }
    }
    long exposant = 0;
    if (p != fin && (*p == 'e' || *p == 'E')) {
      ++p;
      const bool moins = p != fin && *p == '-';
      if (p != fin && (*p == '+' || *p == '-')) ++p;
      for (; p != fin && chiffre(*p); ++p) exposant = std::min(exposant * 10 + (*p - '0'), 100000L);
      if (moins) exposant = -exposant;
    }
    const double grandeur = (ordre + exposant) > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return negatif ? -grandeur : grandeur;
  }

  static bool chiffre(char c) { return c >= '0' && c <= '9'; }

  const char* _debut;
  const char* _p;
  const char* _fin;
  std::vector<DocumentJson::Jeton>& _jetons;
};

DocumentJson::DocumentJson(QByteArray texte) : _texte(std::move(texte)) {
  // About one token per eight bytes of a compact project.
  _jetons.reserve(std::size_t(_texte.size() / 8 + 4));
  AnalyseurJson(_texte, _jetons).analyser();
}

ValeurJson::Genre ValeurJson::genre() const {
  return _document ? _document->_jetons[_indice].genre : Genre::absente;
}

bool ValeurJson::estEntier() const { return estNombre() && _document->_jetons[_indice].entier; }

double ValeurJson::nombre() const {
  if (!estNombre()) return 0;
  const auto& jeton = _document->_jetons[_indice];
  return jeton.entier ? double(jeton.relatif) : jeton.reel;
}

std::int64_t ValeurJson::entier() const {
  if (!estNombre()) return 0;
  const auto& jeton = _document->_jetons[_indice];
  if (jeton.entier) return jeton.relatif;
  // Truncation toward zero, held within 64 bits.
  const double x = std::trunc(jeton.reel);
  if (std::isnan(x)) return 0;
  if (x >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
  if (x <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
  return std::int64_t(x);
}

QString ValeurJson::texte() const {
  if (!estTexte()) return {};
  const auto& jeton = _document->_jetons[_indice];
  const char* p = _document->_texte.constData() + jeton.debut;
  if (!jeton.echappe) return QString::fromUtf8(p, qsizetype(jeton.longueur));
  const char* fin = p + jeton.longueur;
  QString sortie;
  sortie.reserve(qsizetype(jeton.longueur));
  while (p < fin) {
    const char* morceau = p;
    while (p < fin && *p != '\\') ++p;
    if (p > morceau) sortie += QString::fromUtf8(morceau, qsizetype(p - morceau));
    if (p >= fin) break;
    ++p;  // the backslash
    switch (*p++) {
      case '"': sortie += u'"'; break;
      case '\\': sortie += u'\\'; break;
      case '/': sortie += u'/'; break;
      case 'b': sortie += u'\b'; break;
      case 'f': sortie += u'\f'; break;
      case 'n': sortie += u'\n'; break;
      case 'r': sortie += u'\r'; break;
      case 't': sortie += u'\t'; break;
      default: {  // 'u': four hexadecimal digits, checked by the parser
        char16_t unite = 0;
        for (int i = 0; i < 4; ++i, ++p) {
          const char c = *p;
          unite = char16_t(unite * 16 + (c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10));
        }
        sortie += QChar(unite);
      }
    }
  }
  return sortie;
}

QString ValeurJson::texteForme() const {
  switch (genre()) {
    case Genre::absente:
    case Genre::nul: return QStringLiteral("null");
    case Genre::vrai: return QStringLiteral("true");
    case Genre::faux: return QStringLiteral("false");
    case Genre::texte: return texte();
    case Genre::nombre: {
      const auto& jeton = _document->_jetons[_indice];
      if (jeton.entier) return QString::number(jeton.relatif);
      char tampon[32];
      const auto r = std::to_chars(tampon, tampon + sizeof tampon, jeton.reel);
      return QString::fromLatin1(tampon, qsizetype(r.ptr - tampon));
    }
    case Genre::liste:
    case Genre::objet: {
      const auto& jeton = _document->_jetons[_indice];
      return QString::fromUtf8(_document->_texte.constData() + jeton.debut, qsizetype(jeton.longueur));
    }
  }
  return {};
}

std::vector<ValeurJson> ValeurJson::elements() const {
  std::vector<ValeurJson> sortie;
  if (!estListe()) return sortie;
  const auto& jetons = _document->_jetons;
  const std::uint32_t fin = jetons[_indice].suite;
  for (std::uint32_t i = _indice + 1; i < fin; i = jetons[i].suite) sortie.push_back(ValeurJson(_document, i));
  return sortie;
}

bool ValeurJson::estCle(std::string_view nom) const {
  if (!estTexte()) return false;
  const auto& jeton = _document->_jetons[_indice];
  if (jeton.echappe) return texte() == QLatin1StringView(nom.data(), qsizetype(nom.size()));
  return jeton.longueur == nom.size() && std::memcmp(_document->_texte.constData() + jeton.debut, nom.data(), nom.size()) == 0;
}

ObjetLu::ObjetLu(ValeurJson objet) : _document(objet._document) {
  if (!objet.estObjet()) {
    _document = nullptr;
    return;
  }
  _premier = objet._indice + 1;
  _fin = _document->_jetons[objet._indice].suite;
  _curseur = _premier;
}

ValeurJson ObjetLu::operator[](std::string_view cle) {
  if (!_document) return {};
  const auto& jetons = _document->_jetons;
  // From the cursor to the end, then from the start up to the cursor.
  for (int tour = 0; tour < 2; ++tour) {
    const std::uint32_t debut = tour == 0 ? _curseur : _premier;
    const std::uint32_t fin = tour == 0 ? _fin : _curseur;
    for (std::uint32_t i = debut; i < fin;) {
      const std::uint32_t valeur = jetons[i].suite;
      if (ValeurJson(_document, i).estCle(cle)) {
        _curseur = jetons[valeur].suite;
        return ValeurJson(_document, valeur);
      }
      i = jetons[valeur].suite;
    }
  }
  return {};
}

#include "json_montage.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace {

// A project nests six levels deep; anything far beyond that is not a project and must not
// exhaust the stack.
constexpr int kProfondeurMax = 64;

char* ecrireEchappe(char* p, char16_t unite) {
  static const char chiffres[] = "0123456789abcdef";
  *p++ = '\\';
  *p++ = 'u';
  *p++ = chiffres[(unite >> 12) & 0xF];
  *p++ = chiffres[(unite >> 8) & 0xF];
  *p++ = chiffres[(unite >> 4) & 0xF];
  *p++ = chiffres[unite & 0xF];
  return p;
}

bool estChiffre(char c) { return c >= '0' && c <= '9'; }

  // A literal beyond the range of a double: infinity when it is too large, zero when too small.
double horsLimites(const char* p, const char* fin) {
  const bool negatif = *p == '-';
  if (negatif) ++p;
  long ordre = 0;  // the power of ten of the first significant digit
  bool trouve = false;
  for (; p != fin && estChiffre(*p); ++p) {
    if (*p != '0' || trouve) {
      if (trouve) ++ordre;
      trouve = true;
    }
  }
  if (p != fin && *p == '.') {
    for (++p; p != fin && estChiffre(*p); ++p) {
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
    for (; p != fin && estChiffre(*p); ++p) exposant = std::min(exposant * 10 + (*p - '0'), 100000L);
    if (moins) exposant = -exposant;
  }
  const double grandeur = (ordre + exposant) > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  return negatif ? -grandeur : grandeur;
}

// A number token's value.
double valeurDe(const char* debut, const char* fin) {
  // A plain decimal of at most 15 digits is exact as an integer over a power of ten, and one
  // division rounds it correctly.
  static constexpr double puissances[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  {
    const char* p = debut;
    const bool negatif = p != fin && *p == '-';
    if (negatif) ++p;
    const char* chiffres = p;
    std::uint64_t mantisse = 0;  // wraps beyond 19 digits, where it is not used
    while (p != fin && estChiffre(*p)) mantisse = mantisse * 10 + std::uint64_t(*p++ - '0');
    long decimales = 0;
    if (p != fin && *p == '.') {
      const char* fraction = ++p;
      while (p != fin && estChiffre(*p)) mantisse = mantisse * 10 + std::uint64_t(*p++ - '0');
      decimales = p - fraction;
    }
    const long nombreDeChiffres = (p - chiffres) - (decimales > 0 ? 1 : 0);
    if (p == fin && nombreDeChiffres <= 15 && decimales <= 15) {
      const double x = double(mantisse) / puissances[decimales];
      return negatif ? -x : x;
    }
  }
  double x = 0;
  const auto r = std::from_chars(debut, fin, x);
  if (r.ec == std::errc::result_out_of_range) return horsLimites(debut, fin);
  return x;
}

// A number token's value as a 64-bit integer, when its literal is one.
std::optional<std::int64_t> entierDe(const char* debut, const char* fin) {
  std::int64_t x = 0;
  if (std::from_chars(debut, fin, x).ec != std::errc()) return std::nullopt;
  return x;
}

}  // namespace

// ---- writer ----

// A buffer above this size is not kept for the next writer: one very large project must not hold
// its memory for the rest of the session.
constexpr std::size_t kTamponGardeMax = std::size_t(32) << 20;

std::vector<EcrivainJson::Tampon>& EcrivainJson::reserveTampons() {
  thread_local std::vector<Tampon> reserve;
  return reserve;
}

EcrivainJson::EcrivainJson() {
  auto& reserve = reserveTampons();
  if (!reserve.empty()) {
    _tampon = std::move(reserve.back());
    reserve.pop_back();
  }
  _base = _tampon.octets.get();
  _capacite = _tampon.capacite;
}

EcrivainJson::~EcrivainJson() {
  auto& reserve = reserveTampons();
  if (reserve.size() < 2 && _tampon.capacite > 0 && _tampon.capacite <= kTamponGardeMax)
    reserve.push_back(std::move(_tampon));
}

void EcrivainJson::agrandir(std::size_t n) {
  const std::size_t capacite = std::max(2 * (_ecrit + n), std::size_t(4096));
  auto octets = std::make_unique_for_overwrite<char[]>(capacite);
  if (_ecrit > 0) std::memcpy(octets.get(), _base, _ecrit);
  _tampon.octets = std::move(octets);
  _tampon.capacite = _capacite = capacite;
  _base = _tampon.octets.get();
}

QByteArray EcrivainJson::texteFinal() {
  QByteArray texte(_base, qsizetype(_ecrit));
  _ecrit = 0;
  _premier = true;
  _apresCle = false;
  return texte;
}

void EcrivainJson::debutObjet() {
  avantValeur();
  ajouter("{", 1);
  _premier = true;
}

void EcrivainJson::finObjet() {
  ajouter("}", 1);
  _premier = false;
}

void EcrivainJson::debutListe() {
  avantValeur();
  ajouter("[", 1);
  _premier = true;
}

void EcrivainJson::finListe() {
  ajouter("]", 1);
  _premier = false;
}

void EcrivainJson::texteAscii(std::string_view valeur) {
  avantValeur();
  char* p = place(valeur.size() + 2);
  *p++ = '"';
  std::memcpy(p, valeur.data(), valeur.size());
  p += valeur.size();
  *p++ = '"';
  _ecrit = std::size_t(p - _base);
}

void EcrivainJson::texte(const QString& valeur) {
  avantValeur();
  const char16_t* unites = reinterpret_cast<const char16_t*>(valeur.constData());
  const std::size_t n = std::size_t(valeur.size());
  // At most six bytes per UTF-16 unit (an escape), and the quotes.
  char* p = place(6 * n + 2);
  *p++ = '"';
  for (std::size_t i = 0; i < n; ++i) {
#if defined(__SSE2__)
    // Eight plain ASCII units at a time: none below 0x20 or above 0x7F, no quote, no backslash.
    while (i + 8 <= n) {
      const __m128i bloc = _mm_loadu_si128(reinterpret_cast<const __m128i*>(unites + i));
      const __m128i hors = _mm_or_si128(_mm_cmplt_epi16(bloc, _mm_set1_epi16(0x20)),
                                        _mm_cmpgt_epi16(bloc, _mm_set1_epi16(0x7F)));
      const __m128i speciaux = _mm_or_si128(_mm_cmpeq_epi16(bloc, _mm_set1_epi16('"')),
                                            _mm_cmpeq_epi16(bloc, _mm_set1_epi16('\\')));
      if (_mm_movemask_epi8(_mm_or_si128(hors, speciaux)) != 0) break;
      _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(bloc, bloc));
      p += 8;
      i += 8;
    }
    if (i >= n) break;
#endif
    const char16_t u = unites[i];
    if (u >= 0x20 && u < 0x80 && u != '"' && u != '\\') {
      *p++ = char(u);
    } else if (u < 0x80) {
      *p++ = '\\';
      switch (u) {
        case '"': *p++ = '"'; break;
        case '\\': *p++ = '\\'; break;
        case '\n': *p++ = 'n'; break;
        case '\r': *p++ = 'r'; break;
        case '\t': *p++ = 't'; break;
        case '\b': *p++ = 'b'; break;
        case '\f': *p++ = 'f'; break;
        default: p = ecrireEchappe(p - 1, u);
      }
    } else if (u < 0x800) {
      *p++ = char(0xC0 | (u >> 6));
      *p++ = char(0x80 | (u & 0x3F));
    } else if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && unites[i + 1] >= 0xDC00 && unites[i + 1] <= 0xDFFF) {
      const char32_t point = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(unites[i + 1]) - 0xDC00);
      *p++ = char(0xF0 | (point >> 18));
      *p++ = char(0x80 | ((point >> 12) & 0x3F));
      *p++ = char(0x80 | ((point >> 6) & 0x3F));
      *p++ = char(0x80 | (point & 0x3F));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      // A lone surrogate has no UTF-8 form; escaped, it reads back as the same unit.
      p = ecrireEchappe(p, u);
    } else {
      *p++ = char(0xE0 | (u >> 12));
      *p++ = char(0x80 | ((u >> 6) & 0x3F));
      *p++ = char(0x80 | (u & 0x3F));
    }
  }
  *p++ = '"';
  _ecrit = std::size_t(p - _base);
}

void EcrivainJson::texteOuNul(const QString* valeur) {
  if (valeur) texte(*valeur);
  else nul();
}

void EcrivainJson::nombre(double valeur) {
  avantValeur();
  if (!std::isfinite(valeur)) {
    ajouter("null", 4);
    return;
  }
  char* p = place(32);
  // The values fields hold most often.
  if (valeur == 0 && !std::signbit(valeur)) {
    *p = '0';
    _ecrit += 1;
    return;
  }
  if (valeur == 1) {
    *p = '1';
    _ecrit += 1;
    return;
  }
  // Most other values of a project have at most three decimals (0, 1, 0.5, 2.25): their decimal text,
  // exact to the double, is the shortest one, and it is cheaper to write than the general form.
  // From 1e5 on the general form may be an exponent, so those go through it.
  if (valeur > -1e5 && valeur < 1e5) {
    const double milliemes = valeur * 1000;
    const auto k = static_cast<std::int64_t>(milliemes);
    if (double(k) == milliemes && double(k) / 1000 == valeur && !(k == 0 && std::signbit(valeur))) {
      std::int64_t entiere = k / 1000;
      std::int64_t fraction = k % 1000;
      if (k < 0) {
        *p++ = '-';
        entiere = -entiere;
        fraction = -fraction;
      }
      p = std::to_chars(p, p + 24, entiere).ptr;
      if (fraction != 0) {
        *p++ = '.';
        *p++ = char('0' + fraction / 100);
        if (fraction % 100 != 0) {
          *p++ = char('0' + fraction / 10 % 10);
          if (fraction % 10 != 0) *p++ = char('0' + fraction % 10);
        }
      }
      _ecrit = std::size_t(p - _base);
      return;
    }
  }
  _ecrit = std::size_t(std::to_chars(p, p + 32, valeur).ptr - _base);
}

void EcrivainJson::entier(std::int64_t valeur) {
  avantValeur();
  char* p = place(24);
  _ecrit = std::size_t(std::to_chars(p, p + 24, valeur).ptr - _base);
}

// ---- reader ----

class AnalyseurJson {
 public:
  AnalyseurJson(const QByteArray& texte, std::vector<DocumentJson::Jeton>& jetons)
      : _debut(texte.constData()), _p(texte.constData()), _fin(texte.constData() + texte.size()), _jetons(jetons) {}

  void analyser() {
    if (std::size_t(_fin - _debut) >= std::numeric_limits<std::uint32_t>::max()) echec();
    blancs();
    valeur(0, {});
    blancs();
    if (_p != _fin) echec();
  }

 private:
  using Genre = ValeurJson::Genre;

  [[noreturn]] void echec() { throw ErreurLectureProjet("texte JSON invalide"); }

  void blancs() {
    if (_p != _fin && static_cast<unsigned char>(*_p) > ' ') return;
    while (_p != _fin && (*_p == ' ' || *_p == '\n' || *_p == '\r' || *_p == '\t')) ++_p;
  }

  // A quoted text's characters; all zero for a value that is no member's.
  struct Chaine {
    std::uint32_t debut;
    std::uint32_t longueur;
    bool echappe;
  };

  // The token of a value, with the key of the member it is, if any. Filled in place: a token
  // assembled aside and copied in stalls the processor on every value.
  std::uint32_t nouveau(Genre genre, const Chaine& cle) {
    DocumentJson::Jeton& jeton = _jetons.emplace_back();
    jeton.genre = genre;
    jeton.debut = std::uint32_t(_p - _debut);
    jeton.cle = cle.debut;
    jeton.longueurCle = cle.longueur;
    jeton.cleEchappee = cle.echappe;
    return _compte++;
  }

  void fermer(std::uint32_t indice) {
    DocumentJson::Jeton& jeton = _jetons[indice];
    jeton.suite = _compte;
    jeton.longueur = std::uint32_t(_p - _debut) - jeton.debut;
  }

  bool mot(const char* attendu, std::size_t n) {
    if (std::size_t(_fin - _p) < n || std::memcmp(_p, attendu, n) != 0) return false;
    _p += n;
    return true;
  }

  // A value; in an object, `cle` is its member's key. Inline in the loops of objects and lists, so
  // that only a nested object or list costs a call; the key goes to those by value, in registers:
  // staged in memory it was read back in other widths than it was written, which stalls.
  [[gnu::always_inline]] void valeur(int profondeur, const Chaine& cle) {
    if (_p != _fin && *_p == '{') objet(profondeur + 1, cle);
    else if (_p != _fin && *_p == '[') liste(profondeur + 1, cle);
    else scalaire(cle);
  }

  [[gnu::always_inline]] void scalaire(const Chaine& cle) {
    if (_p == _fin) echec();
    switch (*_p) {
      case '"': texte(cle); return;
      case 't':
        if (!mot("true", 4)) echec();
        fermer(nouveauAvant(Genre::vrai, 4, cle));
        return;
      case 'f':
        if (!mot("false", 5)) echec();
        fermer(nouveauAvant(Genre::faux, 5, cle));
        return;
      case 'n':
        if (!mot("null", 4)) echec();
        fermer(nouveauAvant(Genre::nul, 4, cle));
        return;
      default: nombre(cle);
    }
  }

  // A token for the literal that was just passed over.
  std::uint32_t nouveauAvant(Genre genre, std::size_t n, const Chaine& cle) {
    _p -= n;
    const std::uint32_t indice = nouveau(genre, cle);
    _p += n;
    return indice;
  }

  void objet(int profondeur, Chaine sienne) {
    if (profondeur > kProfondeurMax) echec();
    const std::uint32_t indice = nouveau(Genre::objet, sienne);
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
      std::uint32_t debut, longueur;
      const bool echappee = chaine(debut, longueur);
      blancs();
      if (_p == _fin || *_p != ':') echec();
      ++_p;
      blancs();
      valeur(profondeur, Chaine{debut, longueur, echappee});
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

  void liste(int profondeur, Chaine sienne) {
    if (profondeur > kProfondeurMax) echec();
    const std::uint32_t indice = nouveau(Genre::liste, sienne);
    ++_p;
    blancs();
    if (_p != _fin && *_p == ']') {
      ++_p;
      fermer(indice);
      return;
    }
    while (true) {
      blancs();
      valeur(profondeur, {});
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

  void texte(const Chaine& cle) {
    const std::uint32_t indice = nouveau(Genre::texte, cle);
    std::uint32_t debut, longueur;
    const bool echappe = chaine(debut, longueur);
    DocumentJson::Jeton& jeton = _jetons[indice];
    jeton.debut = debut;
    jeton.longueur = longueur;
    jeton.suite = indice + 1;
    jeton.echappe = echappe;
  }

  // Passes over a quoted text, from its opening quote to after its closing one, and tells where its
  // characters are and whether they hold escapes. The scans move a local cursor: the compiler must
  // assume a byte read through _p may be _p itself, and would store it back before every read.
  bool chaine(std::uint32_t& debutLu, std::uint32_t& longueurLue) {
    const char* p = _p + 1;
    const char* debut = p;
    bool echappe = false;
    while (true) {
      // The plain run up to the next quote, backslash or control character, sixteen bytes at a time
      // where the processor allows.
#if defined(__SSE2__)
      while (_fin - p >= 16) {
        const __m128i octets = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i guillemet = _mm_cmpeq_epi8(octets, _mm_set1_epi8('"'));
        const __m128i barre = _mm_cmpeq_epi8(octets, _mm_set1_epi8('\\'));
        const __m128i controle = _mm_cmplt_epi8(_mm_xor_si128(octets, _mm_set1_epi8(char(0x80))),
                                                _mm_set1_epi8(char(0x20 ^ 0x80)));
        const int masque = _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(guillemet, barre), controle));
        if (masque != 0) {
          p += __builtin_ctz(unsigned(masque));
          break;
        }
        p += 16;
      }
#endif
      while (p != _fin && static_cast<unsigned char>(*p) >= 0x20 && *p != '"' && *p != '\\') ++p;
      if (p == _fin) echec();
      const unsigned char c = static_cast<unsigned char>(*p);
      if (c == '"') break;
      if (c < 0x20) echec();
      echappe = true;
      ++p;
      if (p == _fin) echec();
      switch (*p) {
        case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't': ++p; break;
        case 'u':
          ++p;
          for (int i = 0; i < 4; ++i, ++p) {
            if (p == _fin || !std::isxdigit(static_cast<unsigned char>(*p))) echec();
          }
          break;
        default: echec();
      }
    }
    _p = p + 1;
    debutLu = std::uint32_t(debut - _debut);
    longueurLue = std::uint32_t(p - debut);
    return echappe;
  }

  void nombre(const Chaine& cle) {
    const std::uint32_t indice = nouveau(Genre::nombre, cle);
    const char* p = _p;
    bool entier = true;
    if (p != _fin && *p == '-') ++p;
    if (p == _fin || !chiffre(*p)) echec();
    if (*p == '0') ++p;
    else
      while (p != _fin && chiffre(*p)) ++p;
    if (p != _fin && *p == '.') {
      entier = false;
      ++p;
      if (p == _fin || !chiffre(*p)) echec();
      while (p != _fin && chiffre(*p)) ++p;
    }
    if (p != _fin && (*p == 'e' || *p == 'E')) {
      entier = false;
      ++p;
      if (p != _fin && (*p == '+' || *p == '-')) ++p;
      if (p == _fin || !chiffre(*p)) echec();
      while (p != _fin && chiffre(*p)) ++p;
    }
    _p = p;
    fermer(indice);
    _jetons[indice].entier = entier;
  }

  static bool chiffre(char c) { return c >= '0' && c <= '9'; }

  const char* _debut;
  const char* _p;
  const char* _fin;
  std::vector<DocumentJson::Jeton>& _jetons;
  std::uint32_t _compte = 0;  // _jetons.size(), kept apart: the division by a token's size is not free
};

// Token lists are kept for the next document: a large one costs more to allocate and touch anew
// than to parse.
std::vector<std::vector<DocumentJson::Jeton>>& DocumentJson::reserveJetons() {
  thread_local std::vector<std::vector<Jeton>> reserve;
  return reserve;
}

DocumentJson::DocumentJson(QByteArray texte) : _texte(std::move(texte)) {
  auto& reserve = reserveJetons();
  if (!reserve.empty()) {
    _jetons = std::move(reserve.back());
    reserve.pop_back();
  }
  // A compact project has about one value per eighteen bytes.
  _jetons.reserve(std::size_t(_texte.size() / 12 + 4));
  AnalyseurJson(_texte, _jetons).analyser();
}

DocumentJson::~DocumentJson() {
  auto& reserve = reserveJetons();
  if (reserve.size() < 2 && _jetons.capacity() > 0) {
    _jetons.clear();
    reserve.push_back(std::move(_jetons));
  }
}


bool ValeurJson::estEntier() const {
  if (!estNombre() || !_document->_jetons[_indice].entier) return false;
  const auto& jeton = _document->_jetons[_indice];
  const char* p = _document->_texte.constData() + jeton.debut;
  return entierDe(p, p + jeton.longueur).has_value();
}

double ValeurJson::nombre() const {
  if (!estNombre()) return 0;
  const auto& jeton = _document->_jetons[_indice];
  const char* p = _document->_texte.constData() + jeton.debut;
  return valeurDe(p, p + jeton.longueur);
}

std::int64_t ValeurJson::entier() const {
  if (!estNombre()) return 0;
  const auto& jeton = _document->_jetons[_indice];
  const char* p = _document->_texte.constData() + jeton.debut;
  if (jeton.entier)
    if (const auto x = entierDe(p, p + jeton.longueur)) return *x;
  // Truncation toward zero, held within 64 bits.
  const double x = std::trunc(valeurDe(p, p + jeton.longueur));
  if (std::isnan(x)) return 0;
  if (x >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
  if (x <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
  return std::int64_t(x);
}

namespace {

// The characters of a quoted text, its escapes checked by the parser.
QString texteDe(const char* p, std::uint32_t longueur, bool echappe) {
  if (!echappe) return QString::fromUtf8(p, qsizetype(longueur));
  const char* fin = p + longueur;
  QString sortie;
  sortie.reserve(qsizetype(longueur));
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
      default: {  // 'u': four hexadecimal digits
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

}  // namespace

QString ValeurJson::texte() const {
  if (!estTexte()) return {};
  const auto& jeton = _document->_jetons[_indice];
  return texteDe(_document->_texte.constData() + jeton.debut, jeton.longueur, jeton.echappe);
}

std::optional<std::string_view> ValeurJson::texteBrut() const {
  if (!estTexte()) return std::nullopt;
  const auto& jeton = _document->_jetons[_indice];
  if (jeton.echappe) return std::nullopt;
  return std::string_view(_document->_texte.constData() + jeton.debut, jeton.longueur);
}

QString ValeurJson::texteForme() const {
  switch (genre()) {
    case Genre::absente:
    case Genre::nul: return QStringLiteral("null");
    case Genre::vrai: return QStringLiteral("true");
    case Genre::faux: return QStringLiteral("false");
    case Genre::texte: return texte();
    case Genre::nombre: {
      if (estEntier()) return QString::number(entier());
      char tampon[32];
      const auto r = std::to_chars(tampon, tampon + sizeof tampon, nombre());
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

ObjetLu::ObjetLu(ValeurJson objet) : _document(objet._document) {
  if (!objet.estObjet()) {
    _document = nullptr;
    return;
  }
  _premier = objet._indice + 1;
  _fin = _document->_jetons[objet._indice].suite;
  _curseur = _premier;
}

ValeurJson ObjetLu::chercher(std::string_view cle) {
  if (!_document) return {};
  const auto& jetons = _document->_jetons;
  const char* texte = _document->_texte.constData();
  for (std::uint32_t i = _premier; i < _fin; i = jetons[i].suite) {
    const DocumentJson::Jeton& membre = jetons[i];
    const bool egal = membre.cleEchappee
                          ? texteDe(texte + membre.cle, membre.longueurCle, true) ==
                                QLatin1StringView(cle.data(), qsizetype(cle.size()))
                          : membre.longueurCle == cle.size() && memesOctets(texte + membre.cle, cle.data(), cle.size());
    if (egal) {
      _enOrdre = false;
      return ValeurJson(_document, i);
    }
  }
  return {};
}

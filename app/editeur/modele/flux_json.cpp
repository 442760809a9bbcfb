/*
 * Reads JSON as a cursor over a refillable window: octet looks at the current byte, avancer steps
 * past it, and remplir loads the next block once the window is used up. The caller drives the walk
 * by opening an object or list, asking for each member or element, and consuming its value before
 * asking again. The stack of levels remembers whether a comma is due. While a copy is running,
 * whatever the cursor passes is also appended to the target, so checking and copying share one
 * path.
 */
#include "flux_json.h"

#include <QIODevice>

#include <algorithm>
#include <cctype>

namespace {

constexpr std::size_t kFenetre = 64 * 1024;
// As deep as `DocumentJson` reads.
constexpr std::size_t kProfondeurMax = 64;
// The model's keys are ASCII names of a few letters; a longer key can be none of them.
constexpr std::size_t kCleMax = 32;

bool estChiffre(int c) { return c >= '0' && c <= '9'; }

}  // namespace

// The window is left uninitialised; bytes are read only below _fin, which starts at 0, so the
// first octet triggers a read.
FluxJson::FluxJson(QIODevice& entree) : _entree(entree), _tampon(std::make_unique_for_overwrite<char[]>(kFenetre)) {
  _retenuMax = kFenetre;
}

FluxJson::~FluxJson() = default;

void FluxJson::echec() const { throw ErreurLectureProjet("texte JSON invalide"); }

bool FluxJson::remplir() {
  // The end is remembered so that later looks at the current byte do not read the device again.
  if (_epuise) return false;
  const qint64 lus = _entree.read(_tampon.get(), qint64(kFenetre));
  if (lus < 0) throw ErreurLectureProjet("lecture impossible");
  if (lus == 0) {
    _epuise = true;
    return false;
  }
  _p = 0;
  _fin = std::size_t(lus);
  return true;
}

void FluxJson::blancs() {
  for (int c = octet(); c == ' ' || c == '\n' || c == '\r' || c == '\t'; c = octet()) avancer();
}

void FluxJson::attendre(char c) {
  if (octet() != static_cast<unsigned char>(c)) echec();
  avancer();
}

// Skips white space but consumes nothing of the value, so it can be called again before the value
// is read.
ValeurJson::Genre FluxJson::genreSuivant() {
  using Genre = ValeurJson::Genre;
  blancs();
  switch (octet()) {
    case '{': return Genre::objet;
    case '[': return Genre::liste;
    case '"': return Genre::texte;
    case 't': return Genre::vrai;
    case 'f': return Genre::faux;
    case 'n': return Genre::nul;
    // echec does not return, so the end of the input cannot fall through to the number case.
    case -1: echec();
    // Any other character counts as a number here; nombre then rejects it if it is neither a minus
    // sign nor a digit.
    default: return Genre::nombre;
  }
}

void FluxJson::ouvrir(bool objet) {
  blancs();
  attendre(objet ? '{' : '[');
  // 64 levels may be open at once and the next one fails, which also bounds the recursion of
  // passer.
  if (_niveaux.size() >= kProfondeurMax) echec();
  _niveaux.push_back({objet, true});
}

void FluxJson::ouvrirObjet() { ouvrir(true); }
void FluxJson::ouvrirListe() { ouvrir(false); }

// Needs an open object whose previous value has been fully consumed. The closing brace is tested
// before the comma, so {} ends at once, while {"a":1,} fails because a quote must follow the
// comma.
bool FluxJson::membreSuivant(std::string& cle) {
  Niveau& niveau = _niveaux.back();
  blancs();
  if (octet() == '}') {
    avancer();
    _niveaux.pop_back();
    return false;
  }
  if (!niveau.premier) {
    attendre(',');
    blancs();
  }
  niveau.premier = false;
  if (octet() != '"') echec();
  cle.clear();
  texte(&cle);
  blancs();
  attendre(':');
  return true;
}

bool FluxJson::elementSuivant() {
  Niveau& niveau = _niveaux.back();
  blancs();
  if (octet() == ']') {
    avancer();
    _niveaux.pop_back();
    return false;
  }
  // After a trailing comma, as in [1,], this still answers true; the error comes when the caller
  // reads the value and finds the bracket.
  if (!niveau.premier) attendre(',');
  niveau.premier = false;
  return true;
}

void FluxJson::passer() {
  using Genre = ValeurJson::Genre;
  switch (genreSuivant()) {
    case Genre::objet: {
      ouvrirObjet();
      std::string cle;
      while (membreSuivant(cle)) passer();
      return;
    }
    case Genre::liste:
      ouvrirListe();
      while (elementSuivant()) passer();
      return;
    case Genre::texte: texte(nullptr); return;
    case Genre::vrai: mot("true"); return;
    case Genre::faux: mot("false"); return;
    case Genre::nul: mot("null"); return;
    default: nombre();
  }
}

void FluxJson::copier(QByteArray& cible) {
  // Skips the white space before copying is switched on, so the copied text starts at the value's
  // first character.
  genreSuivant();
  QByteArray* avant = _copie;
  _copie = &cible;
  passer();
  _copie = avant;
  // cible may already hold earlier values, and its whole size is counted along with the window.
  _retenuMax = std::max(_retenuMax, kFenetre + std::size_t(cible.size()));
}

void FluxJson::terminer() {
  blancs();
  if (octet() != -1) echec();
}

void FluxJson::mot(const char* attendu) {
  for (; *attendu != '\0'; ++attendu) attendre(*attendu);
}

// A quoted text, checked as `DocumentJson` checks it; a key's characters go to `cle`, their
// escapes decoded.
void FluxJson::texte(std::string* cle) {
  attendre('"');
  bool tropLongue = false;
  const auto garder = [&](char c) {
    if (!cle || tropLongue) return;
    if (cle->size() == kCleMax) {
      tropLongue = true;
      // The 33rd character replaces the key with one byte that no ASCII name contains, so a long
      // key cannot match by its first 32 characters.
      cle->assign(1, '\xff');
      return;
    }
    cle->push_back(c);
  };
  while (true) {
    // The plain run up to the next quote, backslash or control character within the window.
    if (_p == _fin && !remplir()) echec();
    const std::size_t debut = _p;
    while (_p != _fin) {
      const unsigned char c = static_cast<unsigned char>(_tampon[_p]);
      if (c < 0x20 || c == '"' || c == '\\') break;
      ++_p;
    }
    // The run was scanned without avancer, so it has to be copied here; quotes and escapes go
    // through avancer, which copies them itself.
    if (_copie) _copie->append(_tampon.get() + debut, qsizetype(_p - debut));
    if (cle)
      for (std::size_t i = debut; i < _p; ++i) garder(_tampon[i]);
    // The window ended inside the text: loop to refill it before looking at the next byte.
    if (_p == _fin) continue;
    const unsigned char c = static_cast<unsigned char>(_tampon[_p]);
    if (c == '"') {
      avancer();
      return;
    }
    if (c < 0x20) echec();
    avancer();  // the backslash
    const int code = octet();
    switch (code) {
      case '"': case '\\': case '/': garder(char(code)); avancer(); break;
      case 'b': garder('\b'); avancer(); break;
      case 'f': garder('\f'); avancer(); break;
      case 'n': garder('\n'); avancer(); break;
      case 'r': garder('\r'); avancer(); break;
      case 't': garder('\t'); avancer(); break;
      case 'u': {
        avancer();
        unsigned unite = 0;
        for (int i = 0; i < 4; ++i) {
          const int h = octet();
          if (h < 0 || !std::isxdigit(h)) echec();
          unite = unite * 16 + unsigned(h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
          avancer();
        }
        // Only an ASCII unit can be part of one of the model's keys.
        garder(unite < 0x80 ? char(unite) : '\xff');
        break;
      }
      default: echec();
    }
  }
}

void FluxJson::nombre() {
  if (octet() == '-') avancer();
  if (!estChiffre(octet())) echec();
  // A leading zero stands alone: in 012 the number ends after 0, and the 1 then fails where a
  // comma, a closing bracket or the end is expected.
  if (octet() == '0') avancer();
  else
    while (estChiffre(octet())) avancer();
  if (octet() == '.') {
    avancer();
    if (!estChiffre(octet())) echec();
    while (estChiffre(octet())) avancer();
  }
  if (octet() == 'e' || octet() == 'E') {
    avancer();
    if (octet() == '+' || octet() == '-') avancer();
    if (!estChiffre(octet())) echec();
    while (estChiffre(octet())) avancer();
  }
}

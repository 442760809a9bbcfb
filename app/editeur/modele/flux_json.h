#pragma once

// A JSON reader that walks a file from start to end through a small window of it, for readings
// that need a few values of a large document: it builds nothing, and what it keeps of the text is
// only the values its caller takes. It accepts exactly the texts `DocumentJson` accepts and fails
// with the same error.

#include "json_montage.h"

#include <QByteArray>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class QIODevice;

class FluxJson {
 public:
  explicit FluxJson(QIODevice& entree);
  ~FluxJson();
  FluxJson(const FluxJson&) = delete;
  FluxJson& operator=(const FluxJson&) = delete;

  // The kind of the next value, from its first character; the value itself is checked when it is
  // read or passed.
  ValeurJson::Genre genreSuivant();
  void ouvrirObjet();
  // Moves to the next member of the object just opened and gives its key, whose value must then
  // be read or passed; false at the object's end. A key longer than any of the model's keys is
  // given as a text that matches none of them.
  bool membreSuivant(std::string& cle);
  void ouvrirListe();
  // Moves to the next element of the list just opened, which must then be read or passed; false
  // at the list's end.
  bool elementSuivant();
  // Checks the next value and drops it.
  void passer();
  // Checks the next value and appends its text as written to `cible`.
  void copier(QByteArray& cible);
  // Checks that nothing but white space follows the document.
  void terminer();

  // The most bytes of the file held at once: the window and the values being copied.
  std::size_t retenuMax() const { return _retenuMax; }

 private:
  [[noreturn]] void echec() const;
  // The current byte, or -1 at the end of the file.
  int octet() {
    if (_p == _fin && !remplir()) return -1;
    return static_cast<unsigned char>(_tampon[_p]);
  }
  void avancer() {
    if (_copie) _copie->append(_tampon[_p]);
    ++_p;
  }
  bool remplir();
  void blancs();
  void attendre(char c);
  void ouvrir(bool objet);
  void texte(std::string* cle);
  void nombre();
  void mot(const char* attendu);

  struct Niveau {
    bool objet;
    bool premier;
  };

  QIODevice& _entree;
  std::unique_ptr<char[]> _tampon;
  std::size_t _p = 0;
  std::size_t _fin = 0;
  bool _epuise = false;
  std::vector<Niveau> _niveaux;
  QByteArray* _copie = nullptr;
  std::size_t _retenuMax = 0;
};

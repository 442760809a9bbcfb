#include "file_travaux.h"

FileTravaux& FileTravaux::commune() {
  static FileTravaux file;
  return file;
}

void FileTravaux::ajouter(Travail travail) {
  _taches.push_back(std::move(travail));
  _pomper();
}

QCoro::Task<void> FileTravaux::_pomper() {
  if (_enMarche) co_return;
  _enMarche = true;
  while (!_taches.empty()) {
    Travail travail = std::move(_taches.front());
    _taches.pop_front();
    try {
      co_await travail();
    } catch (...) {
      // A vanished file or a program that would not start: that job is over, the queue goes on.
    }
  }
  _enMarche = false;
}

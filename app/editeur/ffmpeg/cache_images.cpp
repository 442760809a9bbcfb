/*
 * Keeps images in a list ordered by last use, with a hash of iterators into it; moving an entry by
 * splice leaves its iterator valid.
 */
#include "cache_images.h"

std::optional<QImage> CacheImages::prendre(const QString& cle) {
  const auto trouve = _index.constFind(cle);
  if (trouve == _index.constEnd()) return std::nullopt;
  _ordre.splice(_ordre.end(), _ordre, *trouve);
  (*trouve)->tour = _tour;
  return (*trouve)->image;
}

bool CacheImages::poser(const QString& cle, QImage image) {
  if (const auto trouve = _index.constFind(cle); trouve != _index.constEnd()) {
    _ordre.erase(*trouve);
    _index.erase(trouve);
  }
  // Stops at the first entry of the current round, since those behind it were used later and
  // belong to that round too.
  while (_ordre.size() >= _capacite && !_ordre.empty() && _ordre.front().tour != _tour) {
    _index.remove(_ordre.front().cle);
    _ordre.pop_front();
  }
  if (_ordre.size() >= _plafond) return false;
  _ordre.push_back(Entree{cle, std::move(image), _tour});
  _index.insert(cle, std::prev(_ordre.end()));
  return true;
}

void CacheImages::vider() {
  _ordre.clear();
  _index.clear();
}

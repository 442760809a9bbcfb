/*
 * Keeps a list in order of use and a hash of iterators into it, so lookup, refresh and eviction
 * need no walk; both must change together.
 */
#include "cache_images.h"

std::optional<QImage> CacheImages::prendre(const QString& cle) {
  const auto trouve = _index.constFind(cle);
  if (trouve == _index.constEnd()) return std::nullopt;
  // splice relinks the node, so the iterator held in the hash stays valid.
  _ordre.splice(_ordre.end(), _ordre, *trouve);
  return (*trouve)->second;
}

void CacheImages::poser(const QString& cle, QImage image) {
  if (const auto trouve = _index.constFind(cle); trouve != _index.constEnd()) {
    _ordre.erase(*trouve);
    _index.erase(trouve);
  }
  _ordre.emplace_back(cle, std::move(image));
  _index.insert(cle, std::prev(_ordre.end()));
  while (_ordre.size() > _capacite) {
    _index.remove(_ordre.front().first);
    _ordre.pop_front();
  }
}

void CacheImages::vider() {
  _ordre.clear();
  _index.clear();
}

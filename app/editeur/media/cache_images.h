#pragma once

#include <QHash>
#include <QImage>
#include <QString>
#include <list>
#include <optional>
#include <utility>

// Decoded images by key, at most `capacite` of them: the one least recently used goes first.
class CacheImages {
 public:
  explicit CacheImages(std::size_t capacite) : _capacite(capacite) {}

  // Counts as a use.
  std::optional<QImage> prendre(const QString& cle);
  bool contient(const QString& cle) const { return _index.contains(cle); }
  void poser(const QString& cle, QImage image);
  void vider();
  std::size_t taille() const { return _ordre.size(); }

 private:
  using Entree = std::pair<QString, QImage>;
  std::size_t _capacite;
  std::list<Entree> _ordre;  // the most recent last
  QHash<QString, std::list<Entree>::iterator> _index;
};

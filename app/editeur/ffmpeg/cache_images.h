#pragma once

#include <QHash>
#include <QImage>
#include <QString>
#include <algorithm>
#include <list>
#include <optional>
#include <utility>

// Decoded images by key, about `capacite` of them: the one least recently used goes first. Images
// used during the current round (one repaint of the views that ask) are never let go of for a new
// one, since the view would ask for them again at once; the cache then grows, up to `plafond`.
class CacheImages {
 public:
  explicit CacheImages(std::size_t capacite, std::size_t plafond = 0)
      : _capacite(capacite), _plafond(std::max(capacite, plafond)) {}

  // Counts as a use during the current round.
  std::optional<QImage> prendre(const QString& cle);
  bool contient(const QString& cle) const { return _index.contains(cle); }
  // False when the images of the current round fill the cache up to its ceiling: the image is not kept.
  bool poser(const QString& cle, QImage image);
  void nouveauTour() { ++_tour; }
  void vider();
  std::size_t taille() const { return _ordre.size(); }

 private:
  struct Entree {
    QString cle;
    QImage image;
    unsigned tour;
  };
  std::size_t _capacite;
  std::size_t _plafond;
  unsigned _tour = 0;
  std::list<Entree> _ordre;  // the most recent last
  QHash<QString, std::list<Entree>::iterator> _index;
};

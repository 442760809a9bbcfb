/*
 * Gives a picture's size or pixels the right way up, swapping width and height wherever the reader
 * itself still counts in the file's stored orientation.
 */
#include "image_droite.h"

#include <QImageReader>

namespace {

// The reader decodes at a size given the file's way up, and turns the picture after.
bool couchee(const QImageReader& lecteur) {
  // The 270-degree turn and the mirrored quarter turns include this bit too, so one test covers
  // each case that swaps the sides.
  return lecteur.transformation().testFlag(QImageIOHandler::TransformationRotate90);
}

}  // namespace

QSize tailleImageDroite(const QString& chemin) {
  QImageReader lecteur(chemin);
  lecteur.setAutoTransform(true);
  const QSize taille = lecteur.size();
  return taille.isValid() && couchee(lecteur) ? taille.transposed() : taille;
}

QImage lireImageDroite(const QString& chemin, const std::function<std::optional<QSize>(QSize)>& cible) {
  QImageReader lecteur(chemin);
  lecteur.setAutoTransform(true);
  const QSize stockee = lecteur.size();
  if (stockee.isValid()) {
    const bool tournee = couchee(lecteur);
    if (const auto voulue = cible(tournee ? stockee.transposed() : stockee)) {
      // For a photo stored 4000x3000 and shown turned, `cible` sees 3000x4000 and may answer
      // 81x108; the reader must then be given 108x81.
      lecteur.setScaledSize(tournee ? voulue->transposed() : *voulue);
    }
  }
  return lecteur.read();
}

/*
 * Answers picture requests from memory without waiting: a miss starts a coroutine and returns a
 * null image, and the arrival raises the revision and signals, so that the picture can be asked
 * for again. Halved copies live in a second cache, derived from the first. After liberer(), both
 * are empty and no decoding starts.
 */
#include "images_apercu.h"

#include <app/editeur/rendu/peintre_calques.h>

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>

ImagesApercu::ImagesApercu(Decodeur decodeur, QObject* parent)
    : QObject(parent), _decodeur(decodeur ? std::move(decodeur) : Decodeur(chargerImage)) {}

ImagesApercu::~ImagesApercu() { *_vivant = false; }

QString ImagesApercu::_empreinte(const QString& chemin) {
  // Size and modification time are part of the key, so a failed file that is rewritten gets a new
  // one and another try.
  const QFileInfo info(chemin);
  return chemin + QLatin1Char('|') + QString::number(info.size()) + QLatin1Char('|') +
         QString::number(info.lastModified().toMSecsSinceEpoch());
}

QImage ImagesApercu::de(const QString& chemin) {
  if (_tourAOuvrir) {
    _tourAOuvrir = false;
    _decodees.nouveauTour();
    _reduites.nouveauTour();
  }
  if (const auto image = _decodees.prendre(chemin)) return *image;
  if (_libere || _enCours.contains(chemin) || _echecs.contains(_empreinte(chemin))) return {};
  _enCours.insert(chemin);
  _decoder(chemin);
  return {};
}

QImage ImagesApercu::reduite(const QString& chemin, double largeur) {
  QImage image = de(chemin);
  if (image.isNull()) return image;
  // Each halving from the one before, each kept: a zoom passes through them all.
  const QString base = QString::number(image.cacheKey()) + QLatin1Char('/');
  // For 2048 pixels and a width of 300, this goes to 1024, then 512, and stops because 256 would
  // be too narrow. The height test keeps a flat picture from reaching zero rows.
  for (int fois = 1; image.width() / 2 >= std::max(largeur, 1.0) && image.height() >= 2; ++fois) {
    const QString cle = base + QString::number(fois);
    if (const auto deja = _reduites.prendre(cle)) {
      image = *deja;
      continue;
    }
    image = image.scaled(image.width() / 2, image.height() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    _reduites.poser(cle, image);
  }
  return image;
}

QCoro::Task<void> ImagesApercu::_decoder(QString chemin) {
  const auto vivant = _vivant;
  QImage image;
  bool reussi = false;
  try {
    image = co_await _decodeur(chemin, kLargeurMax);
    reussi = !image.isNull();
  } catch (...) {
    reussi = false;
  }
  // The object may have been destroyed during the wait: only the local copy of the flag can be
  // read before this test.
  if (!*vivant) co_return;
  _enCours.remove(chemin);
  if (_libere) co_return;
  if (!reussi) {
    _echecs.insert(_empreinte(chemin));
    co_return;
  }
  // Not kept means the screen already shows all the cache can hold: a repaint would only ask again.
  if (!_decodees.poser(chemin, std::move(image))) co_return;
  _tourAOuvrir = true;
  ++_revision;
  emit revisionChangee();
}

void ImagesApercu::liberer() {
  _libere = true;
  _decodees.vider();
  _reduites.vider();
}

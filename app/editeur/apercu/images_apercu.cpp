#include "images_apercu.h"

#include <app/editeur/rendu/peintre_calques.h>

#include <QDateTime>
#include <QFileInfo>

ImagesApercu::ImagesApercu(Decodeur decodeur, QObject* parent)
    : QObject(parent), _decodeur(decodeur ? std::move(decodeur) : Decodeur(chargerImage)) {}

ImagesApercu::~ImagesApercu() { *_vivant = false; }

QString ImagesApercu::_empreinte(const QString& chemin) {
  const QFileInfo info(chemin);
  return chemin + QLatin1Char('|') + QString::number(info.size()) + QLatin1Char('|') +
         QString::number(info.lastModified().toMSecsSinceEpoch());
}

QImage ImagesApercu::de(const QString& chemin) {
  if (_tourAOuvrir) {
    _tourAOuvrir = false;
    _decodees.nouveauTour();
  }
  if (const auto image = _decodees.prendre(chemin)) return *image;
  if (_libere || _enCours.contains(chemin) || _echecs.contains(_empreinte(chemin))) return {};
  _enCours.insert(chemin);
  _decoder(chemin);
  return {};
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
}

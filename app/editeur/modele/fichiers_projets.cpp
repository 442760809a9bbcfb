#include "fichiers_projets.h"

#include <QSaveFile>

QString ecrireParRemplacement(const QString& chemin, const QByteArray& texte,
                              const std::function<void()>& avantRemplacement) {
  // QSaveFile writes a temporary file beside the target, syncs it and renames it over the target;
  // it never deletes the old file first.
  QSaveFile fichier(chemin);
  fichier.setDirectWriteFallback(false);
  if (!fichier.open(QIODevice::WriteOnly)) return fichier.errorString();
  if (fichier.write(texte) != texte.size()) {
    const QString erreur = fichier.errorString();
    fichier.cancelWriting();
    return erreur;
  }
  if (avantRemplacement) avantRemplacement();
  if (!fichier.commit()) return fichier.errorString();
  return {};
}

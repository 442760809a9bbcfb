#include "effets_clic.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

#include <app/editeur/ffmpeg/dossiers_montage.h>
#include <app/editeur/ffmpeg/erreur_montage.h>
#include <orvane_capture/orvane_capture.h>
#include <app/editeur/ffmpeg/tache_ffmpeg.h>
#include <app/travaux/travaux_en_cours.h>

namespace {

const QString kExtensionPartielle = QStringLiteral(".partiel.mp4");

QString booleen(bool valeur) { return valeur ? QStringLiteral("true") : QStringLiteral("false"); }

ErreurMontage erreurDe(const CaptureError& erreur) {
  if (erreur.kind() == CaptureError::Kind::notImplemented) {
    return ErreurMontage(QStringLiteral("Les effets de clic ne sont pas disponibles sur cette plateforme."));
  }
  const QString& code = erreur.code();
  if (code == QLatin1String("already_exporting")) {
    return ErreurMontage(QStringLiteral("Un export est déjà en cours. Réessayez quand il sera terminé."));
  }
  if (code == QLatin1String("master_not_found")) return ErreurMontage(QStringLiteral("La vidéo d'origine est introuvable."));
  if (code == QLatin1String("export_cancelled")) return ErreurMontage(QStringLiteral("Préparation des effets annulée."));
  // An answer the client could not read is told the same way: it must reach the user as a sentence.
  return ErreurMontage(QStringLiteral("Les effets de clic n'ont pas pu être préparés : ") +
                       (erreur.message().isEmpty() ? code : erreur.message()));
}

}  // namespace

std::optional<QString> metadonneesDe(const QString& video) {
  // The extension is found as for the partial file of a render: a "." after the last "/" that
  // does not open the file's name.
  const QString base = sortiePartielle(video).chopped(kExtensionPartielle.size());
  if (base == video) return std::nullopt;
  const QString chemin = base + QStringLiteral(".orvane.json");
  if (!QFileInfo(chemin).isFile()) return std::nullopt;
  return chemin;
}

QString cleEffetsClic(const QString& video, const QString& metadonnees, bool clics, bool suivreSouris) {
  const QFileInfo enregistrement(video);
  // Mouse-follow renders made before the plugin zoomed landscape exports show the recording as it
  // is: they are made again.
  const QString version = suivreSouris ? QStringLiteral("v2") : QStringLiteral("v1");
  const QString texte = QStringList{video, QString::number(enregistrement.size()),
                                    QString::number(enregistrement.lastModified().toMSecsSinceEpoch()),
                                    QString::number(QFileInfo(metadonnees).size()), booleen(clics),
                                    booleen(suivreSouris), version}
                            .join(QLatin1Char('|'));
  return QString::fromLatin1(QCryptographicHash::hash(texte.toUtf8(), QCryptographicHash::Md5).toHex());
}

QCoro::Task<QString> preparerEffetsClic(bool clics, QString metadonnees, QString video,
                                        std::function<void(double)> progression, bool suivreSouris) {
  if (!QFileInfo(video).isFile()) throw ErreurMontage(QStringLiteral("La vidéo d'origine est introuvable : ") + video);
  if (!QFileInfo(metadonnees).isFile()) {
    throw ErreurMontage(QStringLiteral("Le fichier des clics de cette prise est introuvable."));
  }
  // Arguments of an awaited call are named locals: g++ 12 destroys temporaries of a co_await too early.
  const QString sousDossier = QStringLiteral("cache/effets");
  const QString dossier = co_await DossiersMontage::sous(sousDossier);
  const QString cache =
      QDir(dossier).filePath(cleEffetsClic(video, metadonnees, clics, suivreSouris) + QStringLiteral(".mp4"));
  // An empty file is what an interrupted render may leave: it is made again.
  if (QFileInfo(cache).size() > 0) co_return cache;

  // An update waits until the plugin's render has ended, whichever way it ends.
  const TravailEnCours enCours(QStringLiteral("la préparation des effets de clic en cours"));

  OrvaneCapture capture;
  // Connected for this render only: the subscription ends with the client, whatever happens.
  QObject::connect(&capture, &OrvaneCapture::exportProgressStream, &capture, [&progression](double fraction) {
    if (progression) progression(fraction);
  });
  ExportResult resultat;
  // Named: g++ 12 destroys a brace-initialised temporary of a co_await twice. The mouse follow
  // needs its flag: the plugin's landscape exports use the zoom only when told to follow.
  OrvaneExportOptions options;
  options.followCursor = suivreSouris;
  const double zoom = suivreSouris ? 1.5 : 1.0;
  const std::optional<QString> sortie = cache;
  try {
    resultat = co_await capture.exportTake(video, metadonnees, clics, OrvaneQuality::maximum, zoom, options, sortie);
  } catch (const CaptureError& erreur) {
    QObject::disconnect(&capture, &OrvaneCapture::exportProgressStream, nullptr, nullptr);
    throw erreurDe(erreur);
  }
  QObject::disconnect(&capture, &OrvaneCapture::exportProgressStream, nullptr, nullptr);
  if (resultat.videoPath != cache && QFileInfo(resultat.videoPath).isFile()) {
    // Put in place in one step, as the plugin would have done.
    if (std::rename(QFile::encodeName(resultat.videoPath).constData(), QFile::encodeName(cache).constData()) != 0 &&
        !(QFile::copy(resultat.videoPath, cache) && QFile::remove(resultat.videoPath))) {
      throw ErreurMontage(QStringLiteral("Les effets de clic n'ont pas pu être préparés : la vidéo n'a pas pu être "
                                         "rangée dans le cache."));
    }
  }
  co_return cache;
}

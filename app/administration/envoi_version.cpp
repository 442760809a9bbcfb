/*
 * Sends an installer to the server in two passes over one open file. The first pass hashes it and
 * counts its bytes, then version_debut announces the description and size and returns the upload's
 * identifier; the second sends the chunks under that identifier while hashing them again, and
 * version_fin closes the upload with the digest of the first pass. A failure leaves as an
 * exception, so the file handle and the running-work marker are released on the way out. Progress,
 * cancelling and waiting come from the caller's optional callbacks.
 */
#include "envoi_version.h"

#include <QCoro/QCoroTimer>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <app/services/api_orvane.h>
#include "formats_admin.h"
#include <app/travaux/travaux_en_cours.h>

namespace {

using namespace std::chrono_literals;

constexpr qint64 kBlocEmpreinte = 1024 * 1024;
// Counts the first attempt, so a chunk is resent at most twice.
constexpr int kEssais = 3;

ErreurOrvane erreurLecture(const QFile& fichier) {
  return ErreurOrvane(QStringLiteral("Lecture du fichier impossible : ") + fichier.errorString(), QStringLiteral("fichier"));
}

ErreurOrvane fichierChange() {
  return ErreurOrvane(QStringLiteral("Le fichier a changé pendant l'envoi. Recommencez la publication."),
                      QStringLiteral("fichier"));
}

}  // namespace

QCoro::Task<> publierVersion(ApiOrvane& api, DemandePublication demande, SuiviPublication suivi) {
  const auto etape = [&suivi](double progression, const QString& statut) {
    if (suivi.etape) suivi.etape(progression, statut);
  };
  // The captures live in this named lambda, not in the coroutine it starts, so the lambda must
  // outlast each await on it.
  const auto patienter = [&suivi](std::chrono::milliseconds duree) -> QCoro::Task<> {
    if (suivi.patienter) {
      co_await suivi.patienter(duree);
    } else {
      co_await QCoro::sleepFor(duree);
    }
  };
  // An update waits until the publication has ended, whichever way it ends.
  const TravailEnCours enCours(QStringLiteral("l'envoi de la version en cours"));

  // One handle from the digest to the last chunk, its size read now: what is hashed is what is sent.
  QFile fichier(demande.chemin);
  if (!fichier.open(QIODevice::ReadOnly)) throw erreurLecture(fichier);
  const qint64 taille = fichier.size();

  etape(0, QStringLiteral("Calcul de l'empreinte…"));
  QCryptographicHash empreinte(QCryptographicHash::Sha256);
  qint64 lus = 0;
  while (true) {
    const QByteArray bloc = fichier.read(kBlocEmpreinte);
    if (bloc.isEmpty()) {
      if (fichier.error() != QFileDevice::NoError) throw erreurLecture(fichier);
      break;
    }
    empreinte.addData(bloc);
    lus += bloc.size();
    // Lets the window breathe between blocks of a large installer.
    co_await QCoro::sleepFor(0ms);
  }
  // The size read at opening is what version_debut announces and what bounds the chunk loop, so a
  // length that no longer matches after hashing stops here, before the server hears of the upload.
  if (lus != taille) throw fichierChange();
  const QString sha256 = QString::fromLatin1(empreinte.result().toHex());

  const CorpsOrvane ouverture{{QStringLiteral("plateforme"), demande.plateforme},
                              {QStringLiteral("version"), demande.version},
                              {QStringLiteral("build"), demande.build},
                              {QStringLiteral("nom_fichier"), QFileInfo(demande.chemin).fileName()},
                              {QStringLiteral("taille"), taille},
                              {QStringLiteral("notes"), demande.notes}};
  // Arguments of an awaited call are named locals: g++ 12 destroys temporaries of a co_await too early.
  const QString fichierAdmin = QStringLiteral("admin.php");
  const QString actionDebut = QStringLiteral("version_debut");
  const QJsonObject debut = co_await api.appeler(fichierAdmin, actionDebut, ouverture);
  const QString envoiId = texteJson(debut.value(QStringLiteral("envoi_id")));

  // Hashing left the position at the end; without going back, the first read would be empty and
  // pass for a changed file.
  if (!fichier.seek(0)) throw erreurLecture(fichier);
  QCryptographicHash envoye(QCryptographicHash::Sha256);
  qint64 compte = 0;
  int index = 0;
  while (compte < taille) {
    if (suivi.annule && suivi.annule()) throw ErreurOrvane(QStringLiteral("Envoi annulé."), QStringLiteral("inconnue"));
    // The last chunk is whatever remains: 10 MiB go out as 4, 4 and 2, with indexes 0, 1 and 2.
    const QByteArray morceau = fichier.read(std::min(kTailleMorceau, taille - compte));
    if (morceau.isEmpty()) {
      if (fichier.error() != QFileDevice::NoError) throw erreurLecture(fichier);
      throw fichierChange();
    }
    const QString statut =
        QStringLiteral("Envoi : %1 / %2 Mo").arg(administration::mebioctets(compte), administration::mebioctets(taille));
    etape(static_cast<double>(compte) / static_cast<double>(taille), statut);
    // Built once per chunk, outside the retry loop, so a resend carries the same index.
    const ChampsOrvane champs{{QStringLiteral("envoi_id"), envoiId}, {QStringLiteral("index"), QString::number(index)}};
    for (int essai = 1;; ++essai) {
      // The error is kept aside because a co_await is not allowed inside a catch block, and the
      // wait comes after it.
      std::optional<ErreurOrvane> echec;
      try {
        co_await api.envoyerMorceau(champs, morceau);
      } catch (const ErreurOrvane& erreur) {
        echec = erreur;
      }
      if (!echec) break;
      // Only a network error is retried. Failed attempts 1 and 2 wait 2 s and 4 s; a third failure
      // is thrown on.
      if (echec->code != QLatin1String("reseau") || essai >= kEssais) throw *echec;
      co_await patienter(std::chrono::seconds(2 * essai));
    }
    envoye.addData(morceau);
    compte += morceau.size();
    ++index;
    etape(static_cast<double>(compte) / static_cast<double>(taille), statut);
  }
  // A file that grew, or whose bytes changed after the digest, would be published under a wrong digest.
  if (!fichier.read(1).isEmpty() || envoye.result().toHex() != sha256.toLatin1()) throw fichierChange();
  fichier.close();

  etape(1, QStringLiteral("Vérification sur le serveur…"));
  const CorpsOrvane fin{{QStringLiteral("envoi_id"), envoiId}, {QStringLiteral("sha256"), sha256}};
  const QString actionFin = QStringLiteral("version_fin");
  co_await api.appeler(fichierAdmin, actionFin, fin, std::chrono::seconds(180));
}

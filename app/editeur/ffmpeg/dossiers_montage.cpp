/*
 * Finds the editor's root folder once, keeps it for later calls and creates subfolders under it on
 * demand. The coroutine forms run the same blocking code and never suspend; their failures are
 * thrown where the task is awaited.
 */
#include "dossiers_montage.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <cerrno>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <optional>

#include "erreur_montage.h"

namespace {

// Returned by reference so that callers can fill or reset the one kept value.
std::optional<QString>& racineGardee() {
  static std::optional<QString> racine;
  return racine;
}

[[noreturn]] void echec(const QString& dossier) {
  throw ErreurMontage(QStringLiteral("Impossible de créer le dossier ") + dossier + QStringLiteral("."));
}

// A folder of this user's alone under the shared temporary folder; an entry of that name planted
// by someone else is refused.
QString dossierTemporairePrive() {
  const QString chemin = QDir(QDir::tempPath()).filePath(QStringLiteral("orvane-%1").arg(::geteuid()));
  const QByteArray natif = QFile::encodeName(chemin);
  // An existing entry is no failure yet: it may be the folder of an earlier run, and the checks
  // below decide.
  if (::mkdir(natif.constData(), 0700) != 0 && errno != EEXIST) echec(chemin);
  struct stat faits {};
  // `lstat` does not follow links, so a link to a folder is refused. The mask rejects any right
  // given to group or others: 0700 passes, 0750 does not.
  if (::lstat(natif.constData(), &faits) != 0 || !S_ISDIR(faits.st_mode) || faits.st_uid != ::geteuid() ||
      (faits.st_mode & 077) != 0) {
    echec(chemin);
  }
  return chemin;
}

}  // namespace

QString DossiersMontage::racineMaintenant() {
  if (racineGardee()) return *racineGardee();
  QString donnees = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  if (donnees.isEmpty()) donnees = dossierTemporairePrive();
  const QString racine = QDir(donnees).filePath(QStringLiteral("montage"));
  if (!QDir().mkpath(racine)) echec(racine);
  // Kept only once the folder exists, so a failed attempt is tried again at the next call.
  racineGardee() = racine;
  return racine;
}

QString DossiersMontage::sousMaintenant(const QString& relatif) {
  const QStringList parties = relatif.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  for (const QString& partie : parties) {
    if (partie == QLatin1String(".") || partie == QLatin1String("..")) echec(relatif);
  }
  // Dropping empty parts makes "cache//effets" equal "cache/effets" but also hides a leading
  // slash, hence the test on the original text.
  if (QDir::isAbsolutePath(relatif) || parties.isEmpty()) echec(relatif);
  const QString dossier = QDir(racineMaintenant()).filePath(parties.join(QLatin1Char('/')));
  if (!QDir().mkpath(dossier)) echec(dossier);
  return dossier;
}

QCoro::Task<QString> DossiersMontage::racine() { co_return racineMaintenant(); }

QCoro::Task<QString> DossiersMontage::sous(QString relatif) { co_return sousMaintenant(relatif); }

QString DossiersMontage::empreinte(const QString& source) {
  const QFileInfo info(source);
  QString taille = QStringLiteral("null");
  QString date = QStringLiteral("null");
  if (info.exists()) {
    taille = QString::number(info.size());
    date = QString::number(info.lastModified().toMSecsSinceEpoch());
  }
  const QString texte = source + QLatin1Char('|') + taille + QLatin1Char('|') + date;
  return QString::fromLatin1(QCryptographicHash::hash(texte.toUtf8(), QCryptographicHash::Md5).toHex());
}

void DossiersMontage::oublier() { racineGardee().reset(); }

#include "ffmpeg.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <cerrno>

#include "erreur_montage.h"
#include "processus_ffmpeg.h"

using namespace std::chrono_literals;

namespace {

const QString kNomProgramme = QStringLiteral("ffmpeg");

bool estProgramme(const QString& chemin) {
  const QFileInfo info(chemin);
  return info.isFile() && info.isExecutable();
}

QStringList candidats() {
  QStringList liste;
  if (QCoreApplication::instance()) {
    liste << QDir(QCoreApplication::applicationDirPath()).filePath(kNomProgramme);
  }
  const QStringList dossiers = qEnvironmentVariable("PATH").split(QLatin1Char(':'));
  for (const QString& brut : dossiers) {
    const QString dossier = brut.trimmed();
    // An empty or relative entry would mean the working folder.
    if (dossier.isEmpty() || !QDir::isAbsolutePath(dossier)) continue;
    liste << QDir(dossier).filePath(kNomProgramme);
  }
  return liste;
}

}  // namespace

std::optional<QString>& Ffmpeg::_chemin() {
  static std::optional<QString> chemin;
  return chemin;
}

std::optional<EncodeurH264>& Ffmpeg::_encodeur() {
  static std::optional<EncodeurH264> encodeur;
  return encodeur;
}

void Ffmpeg::oublier() {
  _chemin().reset();
  _encodeur().reset();
}

std::optional<QString> Ffmpeg::localiser() {
  if (_chemin() && estProgramme(*_chemin())) return _chemin();
  for (const QString& candidat : candidats()) {
    if (estProgramme(candidat)) {
      _chemin() = candidat;
      return candidat;
    }
  }
  return std::nullopt;
}

QString Ffmpeg::exiger() {
  if (const auto chemin = localiser()) return *chemin;
  throw ErreurMontage(QStringLiteral(
      "Le moteur de montage (ffmpeg) est introuvable. Réinstallez Orvane ; sur Linux, installez-le avec "
      "le paquet du système : ffmpeg."));
}

int Ffmpeg::fils() { return fils(QThread::idealThreadCount()); }

int Ffmpeg::fils(int processeurs) { return std::max(1, processeurs - 1); }

EncodeurH264 Ffmpeg::encodeurDansListe(const QString& liste) {
  if (liste.contains(QLatin1String(" libx264 "))) return EncodeurH264::libx264;
  if (liste.contains(QLatin1String(" h264_videotoolbox "))) return EncodeurH264::videotoolbox;
  if (liste.contains(QLatin1String(" h264_mf "))) return EncodeurH264::mediaFoundation;
  return EncodeurH264::aucun;
}

QCoro::Task<EncodeurH264> Ffmpeg::encodeur() {
  if (_encodeur()) co_return *_encodeur();
  QByteArray liste;
  ExecutionProcessus execution;
  execution.programme = exiger();
  execution.arguments = {QStringLiteral("-hide_banner"), QStringLiteral("-encoders")};
  execution.surSortie = [&liste](const QByteArray& morceau) { liste += morceau; };
  execution.limite = 20s;
  const IssueProcessus issue = co_await executerProcessus(std::move(execution));
  const EncodeurH264 trouve = encodeurDansListe(QString::fromUtf8(liste));
  // A run that never got to list its encoders says nothing about them: asked again next time.
  if (issue.demarre && !issue.coupe) _encodeur() = trouve;
  co_return trouve;
}

void Ffmpeg::baisserPriorite(QProcess& processus) {
  processus.setChildProcessModifier([] {
    // Runs in the child between fork and exec: system calls only. Ten steps below the
    // application, as far as the system allows; a refusal leaves the child as it is.
    errno = 0;
    const int actuelle = ::getpriority(PRIO_PROCESS, 0);
    if (errno != 0) return;
    ::setpriority(PRIO_PROCESS, 0, std::min(actuelle + 10, 19));
  });
}

bool Ffmpeg::estFichierLocal(const QString& chemin) {
  if (chemin.isEmpty()) return false;
  struct stat faits {};
  // Followed through links, as FFmpeg will open it; a pipe, a device or a folder is refused.
  return ::stat(QFile::encodeName(QFileInfo(chemin).absoluteFilePath()).constData(), &faits) == 0 &&
         S_ISREG(faits.st_mode);
}

std::optional<QStringList> Ffmpeg::entree(const QString& chemin) {
  if (!estFichierLocal(chemin)) return std::nullopt;
  return QStringList{QStringLiteral("-protocol_whitelist"), QStringLiteral("file"), QStringLiteral("-i"),
                     QStringLiteral("file:") + QFileInfo(chemin).absoluteFilePath()};
}

/*
 * Helps tests wait for asynchronous work by running the Qt event loop, and lets them use either a
 * scripted ffmpeg or the installed one. The scripted one lasts as long as its object, which
 * changes PATH for the whole process and restores it when destroyed.
 */
#include "media_test_support.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include "ffmpeg.h"

namespace detail {

// fini is a reference that handlers run by processEvents can set, so it is read again after them;
// at the deadline the function returns even if it is still false.
void tournerJusqua(const bool& fini, std::chrono::milliseconds limite) {
  const QDeadlineTimer fin(limite);
  while (!fini && !fin.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!fini) QThread::msleep(1);
  }
}

}  // namespace detail

bool attendreQue(const std::function<bool()>& condition, std::chrono::milliseconds limite) {
  const QDeadlineTimer fin(limite);
  // The condition is tested before the deadline, so it gets one try even with a zero limit.
  while (!condition()) {
    if (fin.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(1);
  }
  return true;
}

FauxFfmpeg::FauxFfmpeg(const QString& corps) : _path(qgetenv("PATH")) {
  QFile script(programme());
  if (script.open(QIODevice::WriteOnly)) {
    script.write("#!/bin/sh\n" + corps.toUtf8() + "\n");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
  // The script's directory comes first, so its ffmpeg is found before an installed one, while the
  // usual shell tools stay reachable.
  qputenv("PATH", QFile::encodeName(_dossier.path()) + ":/usr/bin:/bin");
  Ffmpeg::oublier();
}

FauxFfmpeg::~FauxFfmpeg() {
  qputenv("PATH", _path);
  Ffmpeg::oublier();
}

QString FauxFfmpeg::programme() const { return _dossier.filePath(QStringLiteral("ffmpeg")); }

bool ffmpegReel(const QStringList& arguments) {
  QProcess ffmpeg;
  ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"),
                                                     QStringLiteral("-loglevel"), QStringLiteral("error"),
                                                     QStringLiteral("-y")} +
                                             arguments);
  return ffmpeg.waitForFinished(120'000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

QString rapportReel(const QString& chemin) {
  QProcess ffmpeg;
  // With no output file ffmpeg ends with an error after describing the input on its error stream,
  // so the exit code is ignored.
  ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-hide_banner"), QStringLiteral("-i"), chemin});
  ffmpeg.waitForFinished(60'000);
  return QString::fromUtf8(ffmpeg.readAllStandardError());
}

bool fabriquerClip(const QString& chemin, double secondes, bool sansSon, const QStringList& options) {
  const QString duree = QString::number(secondes, 'f', 3);
  QStringList arguments{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("testsrc2=s=320x180:r=30:d=") + duree};
  if (!sansSon) {
    arguments << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
              << QStringLiteral("sine=f=440:d=") + duree << QStringLiteral("-c:a") << QStringLiteral("aac");
  }
  // The caller's options follow the defaults, so they can override them for the output file.
  arguments << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
            << QStringLiteral("ultrafast") << options << chemin;
  return ffmpegReel(arguments) && QFileInfo(chemin).size() > 0;
}

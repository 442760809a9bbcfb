/*
 * Gives the media tests their tools: waiting on the Qt event loop, putting a shell script in place
 * of ffmpeg, and making small clips and JPEG files. The waits process events by hand up to a time
 * limit, so queued work moves on while the test function is still running. The clip makers build
 * argument lists and hand them to ffmpegReel(), which starts the ffmpeg that PATH leads to; during
 * the life of a FauxFfmpeg that is its script.
 */
#include "media_test_support.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <app/editeur/ffmpeg/ffmpeg.h>

namespace detail {

// `fini` is a reference because the awaited task sets it from inside processEvents. Nothing tells
// the caller that the limit passed: attendre() then returns an Issue with no value, no error and
// `annule` false.
void tournerJusqua(const bool& fini, std::chrono::milliseconds limite) {
  const QDeadlineTimer fin(limite);
  while (!fini && !fin.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // processEvents returns at once when nothing is pending, so the pause keeps the loop from
    // using a whole processor.
    if (!fini) QThread::msleep(1);
  }
}

}  // namespace detail

bool attendreQue(const std::function<bool()>& condition, std::chrono::milliseconds limite) {
  const QDeadlineTimer fin(limite);
  // The condition is tested before the deadline, so one that became true in the last pass still
  // counts. It is called again on each pass, and any request it makes is repeated.
  while (!condition()) {
    if (fin.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(1);
  }
  return true;
}

// PATH is saved in the initialiser list, before the body replaces it.
FauxFfmpeg::FauxFfmpeg(const QString& corps) : _path(qgetenv("PATH")) {
  QFile script(programme());
  if (script.open(QIODevice::WriteOnly)) {
    script.write("#!/bin/sh\n" + corps.toUtf8() + "\n");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
  // The script's folder comes first, ahead of any ffmpeg in the system folders, which stay so that
  // the script can call tools such as touch and dirname.
  qputenv("PATH", QFile::encodeName(_dossier.path()) + ":/usr/bin:/bin");
  Ffmpeg::oublier();
}

// The script is deleted with `_dossier` just after this body, so a remembered path to it must be
// dropped. Objects that overlap must end in reverse order for the first PATH to come back.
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
  // The exit code means something only after a normal exit, so a crash is ruled out first. A
  // program that did not start or ran past two minutes also gives false.
  return ffmpeg.waitForFinished(120'000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

QString rapportReel(const QString& chemin) {
  QProcess ffmpeg;
  // With an input and no output, ffmpeg describes the file on its error channel and exits with an
  // error, so the exit code is not looked at.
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
  // Output options come after both inputs and before the output path; `options` comes after the
  // defaults.
  arguments << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
            << QStringLiteral("ultrafast") << options << chemin;
  return ffmpegReel(arguments) && QFileInfo(chemin).size() > 0;
}

bool fabriquerCouleursPures(const QString& chemin, QSize taille, bool bt709) {
  QString graphe;
  QString suite;
  for (int i = 0; i < 3; ++i) {
    // The mask drops the alpha byte and the padding keeps six digits: 0xFF0000FF becomes 0000ff.
    graphe += QStringLiteral("color=c=0x%1:s=%2x%3:r=30:d=1,format=rgb24[c%4];")
                  .arg(kCouleursPures[i] & 0xFFFFFF, 6, 16, QLatin1Char('0'))
                  .arg(taille.width())
                  .arg(taille.height())
                  .arg(i);
    suite += QStringLiteral("[c%1]").arg(i);
  }
  graphe += suite + QStringLiteral("concat=n=3,");
  graphe += bt709 ? QStringLiteral("scale=out_color_matrix=bt709:out_range=tv,format=yuv420p") : QStringLiteral("format=yuv420p");
  // At 30 fps, -g 30 puts keyframes at most one second apart.
  QStringList arguments{QStringLiteral("-filter_complex"), graphe, QStringLiteral("-c:v"), QStringLiteral("libx264"),
                        QStringLiteral("-g"), QStringLiteral("30")};
  // These options only label the stream; the scale filter above did the conversion.
  if (bt709) {
    arguments << QStringList{QStringLiteral("-colorspace"),      QStringLiteral("bt709"), QStringLiteral("-color_primaries"),
                             QStringLiteral("bt709"),            QStringLiteral("-color_trc"), QStringLiteral("bt709"),
                             QStringLiteral("-color_range"),     QStringLiteral("tv")};
  }
  return ffmpegReel(arguments << chemin);
}

bool orienterJpeg(const QString& chemin, int orientation) {
  QFile fichier(chemin);
  if (!fichier.open(QIODevice::ReadOnly)) return false;
  QByteArray jpeg = fichier.readAll();
  fichier.close();
  if (!jpeg.startsWith("\xFF\xD8")) return false;
  // APP1 "Exif": a big-endian TIFF header and one IFD entry, Orientation (0x0112), a SHORT.
  QByteArray exif("Exif\0\0MM\0\x2A\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\0\0\0\0\0\0\0", 32);
  // The value starts at byte 24 as a big-endian SHORT, so its low byte is byte 25: orientation 6
  // is stored as 00 06.
  exif[25] = char(orientation);
  QByteArray segment("\xFF\xE1");
  // The segment length counts its own two bytes but not the marker: 32 + 2 = 34, written 00 22.
  segment.append(char((exif.size() + 2) >> 8)).append(char((exif.size() + 2) & 0xFF)).append(exif);
  // The segment goes right after the two-byte start-of-image marker checked above.
  jpeg.insert(2, segment);
  return fichier.open(QIODevice::WriteOnly | QIODevice::Truncate) && fichier.write(jpeg) == jpeg.size();
}

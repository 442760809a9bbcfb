/*
 * Measures rendered files with ffprobe, ffmpeg and GStreamer, and makes the small media that tests
 * render from. Most measurements run a tool through sortieDe, which waits for it to end, and then
 * parse what it printed. A tool that fails gives an empty or negative result and not a test
 * failure, so callers have to check for it. The clip makers go through ffmpegReel and report
 * success as a bool.
 */
#include "rendu_media_support.h"

#include <QFile>
#include <QJsonArray>
#include <QtEndian>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <cstdlib>

#include <app/editeur/ffmpeg/tests/media_test_support.h>
#include <orvane_capture/native/test_support/player_durations.h>

namespace {

// Blocks for up to two minutes. A program that can't start, runs too long or exits with an error
// gives nullopt, which differs from an empty output.
std::optional<QByteArray> sortieDe(const QString& programme, const QStringList& arguments, bool erreurs = false) {
  QProcess processus;
  processus.start(programme, arguments);
  if (!processus.waitForFinished(120'000) || processus.exitCode() != 0) return std::nullopt;
  return erreurs ? processus.readAllStandardError() : processus.readAllStandardOutput();
}

}  // namespace

// If ffprobe fails, the facts keep their defaults.
FaitsVideo lireFaits(const QString& chemin) {
  FaitsVideo faits;
  const auto json = sortieDe(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"),
                                                          QStringLiteral("-show_format"), QStringLiteral("-show_streams"),
                                                          QStringLiteral("-of"), QStringLiteral("json"), chemin});
  if (!json) return faits;
  const QJsonObject racine = QJsonDocument::fromJson(*json).object();
  // ffprobe writes durations as JSON strings, so they go through toString first; reading them
  // directly as numbers would give 0.
  faits.duree = racine.value(QStringLiteral("format")).toObject().value(QStringLiteral("duration")).toString().toDouble();
  for (const QJsonValue& valeur : racine.value(QStringLiteral("streams")).toArray()) {
    const QJsonObject flux = valeur.toObject();
    const QString genre = flux.value(QStringLiteral("codec_type")).toString();
    // Kinds are listed in stream order, sound included. The picture fields below are overwritten
    // by each video stream, so the last one counts.
    faits.flux << genre;
    if (genre == QLatin1String("video")) {
      // The picture's own length, which can differ from that of the container when the sound runs
      // longer.
      faits.dureeImage = flux.value(QStringLiteral("duration")).toString().toDouble();
      faits.largeur = flux.value(QStringLiteral("width")).toInt();
      faits.hauteur = flux.value(QStringLiteral("height")).toInt();
      faits.matrice = flux.value(QStringLiteral("color_space")).toString();
      faits.primaires = flux.value(QStringLiteral("color_primaries")).toString();
      faits.transfert = flux.value(QStringLiteral("color_transfer")).toString();
      faits.plage = flux.value(QStringLiteral("color_range")).toString();
    }
  }
  return faits;
}

// Asks two independent readers for the end of picture and sound. An end that isn't found leaves
// its field at its default.
FinsDesFlux finsDesFlux(const QString& chemin) {
  namespace mt = orvane::media_test;
  FinsDesFlux fins;
  const std::string fichier = chemin.toStdString();
  if (const auto image = mt::FfprobeStreamSpan(fichier, "v:0")) fins.imageFfprobe = image->end;
  if (const auto son = mt::FfprobeStreamSpan(fichier, "a:0")) fins.sonFfprobe = son->end;
  if (const auto gst = mt::GstreamerStreamEnds(fichier)) {
    fins.imageGst = gst->video;
    fins.sonGst = gst->audio;
  }
  return fins;
}

// Walks the top level of an MP4 by jumping from box to box without entering them. After a 32-byte
// box at 0, for instance, the next header is read at 32. A file that can't be opened gives an
// empty list.
QStringList boitesDeTete(const QString& chemin) {
  QStringList types;
  QFile fichier(chemin);
  if (!fichier.open(QIODevice::ReadOnly)) return types;
  for (qint64 position = 0; position + 8 <= fichier.size();) {
    fichier.seek(position);
    const QByteArray entete = fichier.read(8);
    if (entete.size() < 8) break;
    // A header is a big-endian 32-bit size, then a four-letter type. Size 1 means that the real
    // size follows in the next 8 bytes, where the file now stands.
    quint64 taille = qFromBigEndian<quint32>(entete.constData());
    if (taille == 1) taille = qFromBigEndian<quint64>(fichier.read(8).constData());
    types << QString::fromLatin1(entete.mid(4, 4));
    // Size 0 marks a box that runs to the end of the file. It is already listed, and going on
    // would read the same place forever.
    if (taille < 8) break;
    position += qint64(taille);
  }
  return types;
}

// Turns "0:01:02.5" into 0 + 60 + 2.5 = 62.5 s. Failure is -1, as 0 could be a real length.
double dureeSelonGStreamer(const QString& chemin) {
  const auto rapport = sortieDe(QStringLiteral("gst-discoverer-1.0"), {chemin});
  if (!rapport) return -1;
  const auto m = QRegularExpression(QStringLiteral("Duration: (\\d+):(\\d+):([0-9.]+)")).match(QString::fromUtf8(*rapport));
  if (!m.hasMatch()) return -1;
  return m.captured(1).toDouble() * 3600 + m.captured(2).toDouble() * 60 + m.captured(3).toDouble();
}

QString colorimetrieGst(const QString& chemin) {
  const auto rapport = sortieDe(QStringLiteral("gst-discoverer-1.0"), {QStringLiteral("-v"), chemin});
  // The dot doesn't match a line break, so the colorimetry must be on the same line as the H.264
  // caps. The class accepts colons as well as names such as "bt709".
  if (!rapport) return {};
  const auto m = QRegularExpression(QStringLiteral(R"(video/x-h264.*colorimetry=\(string\)([\w:]+))"))
                     .match(QString::fromUtf8(*rapport));
  return m.hasMatch() ? m.captured(1) : QString();
}

// Decodes one frame at `t` as packed RGB and picks a pixel from it. `x` and `y` must lie inside
// the picture.
std::optional<QColor> couleurA(const QString& chemin, double t, int x, int y) {
  const auto image = sortieDe(
      QStringLiteral("ffmpeg"),
      {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-ss"),
       QString::number(t, 'f', 3), QStringLiteral("-i"), chemin, QStringLiteral("-frames:v"), QStringLiteral("1"),
       QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"), QStringLiteral("rgb24"),
       QStringLiteral("-")});
  const FaitsVideo faits = lireFaits(chemin);
  // A time past the end can give no frame at all; the size test turns that into nullopt.
  if (!image || faits.largeur <= 0 || image->size() < faits.largeur * faits.hauteur * 3) return std::nullopt;
  // Rows have no padding: in a 320-wide picture, x = 10 and y = 2 give (2 * 320 + 10) * 3 = 1950.
  const qsizetype i = (qsizetype(y) * faits.largeur + x) * 3;
  // Plain char may be signed, and 255 would then read as -1.
  const auto octet = [&image](qsizetype k) { return int(static_cast<unsigned char>(image->at(k))); };
  return QColor(octet(i), octet(i + 1), octet(i + 2));
}

// volumedetect reports in ffmpeg's log, so the error output is read and the log level isn't
// lowered as in couleurA. The null output discards the sound itself.
std::optional<double> niveauSon(const QString& chemin, double t, double duree) {
  const auto rapport = sortieDe(QStringLiteral("ffmpeg"),
                                {QStringLiteral("-hide_banner"), QStringLiteral("-nostats"), QStringLiteral("-ss"),
                                 QString::number(t, 'f', 3), QStringLiteral("-t"), QString::number(duree, 'f', 3),
                                 QStringLiteral("-i"), chemin, QStringLiteral("-vn"), QStringLiteral("-af"),
                                 QStringLiteral("volumedetect"), QStringLiteral("-f"), QStringLiteral("null"),
                                 QStringLiteral("-")},
                                true);
  if (!rapport) return std::nullopt;
  const auto m = QRegularExpression(QStringLiteral("mean_volume: (-?[0-9.]+|-inf) dB")).match(QString::fromUtf8(*rapport));
  if (!m.hasMatch()) return std::nullopt;
  // Pure silence becomes a very low number, so callers can compare levels without a special case.
  return m.captured(1) == QLatin1String("-inf") ? -1000.0 : m.captured(1).toDouble();
}

// Colour and tone get the same length text, so both streams are asked to last equally long.
bool fabriquerClipUni(const QString& chemin, const QString& couleur, double secondes) {
  const QString d = QString::number(secondes, 'f', 3);
  return ffmpegReel({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("color=c=%1:s=320x180:r=30:d=%2").arg(couleur, d), QStringLiteral("-f"),
                     QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=f=440:d=") + d,
                     QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                     QStringLiteral("ultrafast"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                     QStringLiteral("-c:a"), QStringLiteral("aac"), chemin});
}

// 660 Hz, against the 440 Hz of fabriquerClipUni.
bool fabriquerSon(const QString& chemin, double secondes) {
  return ffmpegReel({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("sine=f=660:d=") + QString::number(secondes, 'f', 3), QStringLiteral("-c:a"),
                     QStringLiteral("aac"), chemin});
}

// Red above blue, 320x160 in all, so that the colours show which way the picture was turned.
bool fabriquerJpegTourne(const QString& chemin) {
  if (!ffmpegReel({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                   QStringLiteral("color=c=red:s=320x80[h];color=c=blue:s=320x80[b];[h][b]vstack"),
                   QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-q:v"), QStringLiteral("2"), chemin}))
    return false;
  // The orientation is put on afterwards, as the file has to exist first.
  return orienterJpeg(chemin, 6);
}

// Compares channel by channel and ignores alpha. The limit is included: with `ecart` 10, 250 and
// 240 are close, 250 and 239 are not.
bool prochesCouleurs(const QColor& a, const QColor& b, int ecart) {
  return std::abs(a.red() - b.red()) <= ecart && std::abs(a.green() - b.green()) <= ecart &&
         std::abs(a.blue() - b.blue()) <= ecart;
}

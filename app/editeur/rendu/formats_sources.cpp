#include "formats_sources.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <optional>
#include <vector>

#include "erreur_montage.h"
#include "ffmpeg.h"
#include "sondage.h"

namespace {

// "Stream #0:0(und): Video: h264 (High) (avc1 / 0x31637661), yuv420p(tv, bt709), 1920x1080 ...":
// the codec, then the pixel format, each up to the next comma outside brackets.
const QRegularExpression kFluxVideo(QStringLiteral(R"(^\s*Stream #\d+:\d+.*?: Video: (.*)$)"));

// Planar and packed formats without an alpha plane or byte; "0" and "x" pad bytes hold nothing.
const QRegularExpression kFormatOpaque(QStringLiteral(
    R"(^(yuvj?(410|411|420|422|440|444)p(9|10|12|14|16)?(le|be)?|nv(12|16|21|24|42)|nv20(le|be)|)"
    R"(p0(10|12|16)(le|be)|p2(10|16)(le|be)|p4(10|16)(le|be)|y2(10|12)(le|be)|yuyv422|uyvy422|yvyu422|)"
    R"(gray(9|10|12|14|16)?(le|be)?|gbrp(9|10|12|14|16)?(le|be)?|rgb24|bgr24|rgb0|bgr0|0rgb|0bgr|)"
    R"(rgb48(le|be)|bgr48(le|be)|x2rgb10(le|be)|x2bgr10(le|be))$)"));

QString formatPixels(const QString& description) {
  int profondeur = 0;
  int champ = 0;
  QString format;
  for (const QChar c : description) {
    if (c == QLatin1Char('(')) ++profondeur;
    if (c == QLatin1Char(')')) --profondeur;
    if (c == QLatin1Char(',') && profondeur == 0) {
      if (++champ > 1) break;
      continue;
    }
    if (champ == 1 && profondeur == 0 && c != QLatin1Char(')')) format += c;
  }
  return format.trimmed();
}

}  // namespace

bool imagesOpaques(const QString& rapport) {
  bool video = false;
  for (const QString& ligne : rapport.split(QLatin1Char('\n'))) {
    if (ligne.startsWith(QLatin1String("Output #"))) break;
    const auto m = kFluxVideo.match(ligne);
    if (!m.hasMatch()) continue;
    if (!kFormatOpaque.match(formatPixels(m.captured(1))).hasMatch()) return false;
    video = true;
  }
  return video;
}

namespace {

// What was learnt of a file, under its path, size and time of change: an export of the same
// project asks again for the same files.
QHash<QString, bool>& connus() {
  static QHash<QString, bool> resultats;
  return resultats;
}

QString cleDe(const QString& chemin) {
  const QFileInfo info(chemin);
  return info.absoluteFilePath() + QLatin1Char('|') + QString::number(info.size()) + QLatin1Char('|') +
         QString::number(info.lastModified().toMSecsSinceEpoch());
}

QCoro::Task<std::optional<bool>> sonderOpacite(QString chemin) {
  try {
    const std::optional<QString> rapport = co_await rapportSondage(chemin);
    if (!rapport) co_return std::nullopt;
    co_return imagesOpaques(*rapport);
  } catch (const ErreurMontage&) {
    co_return std::nullopt;  // cut off: the clip keeps its background
  }
}

}  // namespace

QCoro::Task<QSet<QString>> sourcesOpaques(QStringList chemins) {
  QSet<QString> opaques;
  chemins.removeDuplicates();
  QStringList aSonder;
  for (const QString& chemin : chemins) {
    const auto connu = connus().constFind(cleDe(chemin));
    if (connu == connus().cend()) {
      aSonder << chemin;
    } else if (*connu) {
      opaques.insert(chemin);
    }
  }
  // A few probes at a time: each is a short FFmpeg run, mostly spent starting.
  const qsizetype parLot = Ffmpeg::fils();
  for (qsizetype debut = 0; debut < aSonder.size(); debut += parLot) {
    const QStringList lot = aSonder.mid(debut, parLot);
    std::vector<QCoro::Task<std::optional<bool>>> sondes;
    for (const QString& chemin : lot) sondes.push_back(sonderOpacite(chemin));
    for (qsizetype i = 0; i < lot.size(); ++i) {
      const std::optional<bool> opaque = co_await sondes[std::size_t(i)];
      if (!opaque) continue;
      connus().insert(cleDe(lot[i]), *opaque);
      if (*opaque) opaques.insert(lot[i]);
    }
  }
  co_return opaques;
}

#include "formats_sources.h"

#include <QRegularExpression>

#include <algorithm>
#include <vector>

#include <app/editeur/ffmpeg/erreur_montage.h>
#include <app/editeur/ffmpeg/ffmpeg.h>
#include <app/editeur/ffmpeg/sondages.h>

namespace {

// Planar and packed formats without an alpha plane or byte; "0" and "x" pad bytes hold nothing.
const QRegularExpression kFormatOpaque(QStringLiteral(
    R"(^(yuvj?(410|411|420|422|440|444)p(9|10|12|14|16)?(le|be)?|nv(12|16|21|24|42)|nv20(le|be)|)"
    R"(p0(10|12|16)(le|be)|p2(10|16)(le|be)|p4(10|16)(le|be)|y2(10|12)(le|be)|yuyv422|uyvy422|yvyu422|)"
    R"(gray(9|10|12|14|16)?(le|be)?|gbrp(9|10|12|14|16)?(le|be)?|rgb24|bgr24|rgb0|bgr0|0rgb|0bgr|)"
    R"(rgb48(le|be)|bgr48(le|be)|x2rgb10(le|be)|x2bgr10(le|be))$)"));

QCoro::Task<bool> sonderOpacite(QString chemin) {
  try {
    co_return imagesOpaques(co_await Sondages::lire(chemin));
  } catch (const ErreurMontage&) {
    co_return false;  // missing or cut off: the clip keeps its background
  }
}

}  // namespace

bool imagesOpaques(const InfosMedia& infos) {
  const QStringList& formats = infos.formatsPixels;
  return !formats.isEmpty() && std::all_of(formats.begin(), formats.end(), [](const QString& format) {
    return kFormatOpaque.match(format).hasMatch();
  });
}

QCoro::Task<QSet<QString>> sourcesOpaques(QStringList chemins) {
  QSet<QString> opaques;
  chemins.removeDuplicates();
  QStringList aSonder;
  for (const QString& chemin : chemins) {
    if (const auto connu = Sondages::connu(chemin)) {
      if (imagesOpaques(*connu)) opaques.insert(chemin);
    } else {
      aSonder << chemin;
    }
  }
  // A few probes at a time: each is a short FFmpeg run, mostly spent starting.
  const qsizetype parLot = Ffmpeg::fils();
  for (qsizetype debut = 0; debut < aSonder.size(); debut += parLot) {
    const QStringList lot = aSonder.mid(debut, parLot);
    std::vector<QCoro::Task<bool>> sondes;
    for (const QString& chemin : lot) sondes.push_back(sonderOpacite(chemin));
    for (qsizetype i = 0; i < lot.size(); ++i) {
      if (co_await sondes[std::size_t(i)]) opaques.insert(lot[i]);
    }
  }
  co_return opaques;
}

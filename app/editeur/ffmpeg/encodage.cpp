/*
 * Turns an export's size, frame rate and quality into ffmpeg arguments. The hardware encoders
 * receive the computed bit rate, while libx264 works by constant quality and does not use it.
 * Pixel format, audio and container options are added in every case, even when no video encoder is
 * chosen.
 */
#include "encodage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

double facteurDebit(QualiteExport qualite) {
  switch (qualite) {
    case QualiteExport::compacte:
      return 0.8;
    case QualiteExport::standard:
      return 1.0;
    case QualiteExport::haute:
      return 1.5;
  }
  return 1.0;
}

}  // namespace

int debitPlafond(int largeur, int hauteur, int cadence, QualiteExport qualite) {
  // Widened before the first multiplication: 1080p at 30 fps already gives about 1.9e14, far
  // beyond 32 bits.
  const std::int64_t produit = std::int64_t{largeur} * hauteur * cadence * 3'000'000;
  // For 1280 x 720 at 30 fps in `haute`: 3,000,000 x 0.444 x 1.5 = 2,000,000.
  const double debit = static_cast<double>(produit) / (1920.0 * 1080.0 * 30.0) * facteurDebit(qualite);
  return static_cast<int>(std::max<long long>(std::llround(debit), 300'000));
}

QStringList optionsEncodage(int cadence, EncodeurH264 encodeur, int hauteur, int largeur, QualiteExport qualite,
                            double dureeTotale) {
  // At most two seconds between key frames, 60 frames at 30 fps, which keeps seeking quick.
  const QString groupe = QString::number(2 * cadence);
  const QString debit = QString::number(debitPlafond(largeur, hauteur, cadence, qualite));
  QStringList options;
  switch (encodeur) {
    case EncodeurH264::libx264:
      // A render of exactly 180 seconds still uses the slow preset.
      options << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
              << (dureeTotale > 180 ? QStringLiteral("medium") : QStringLiteral("slow")) << QStringLiteral("-crf")
              << QString::number(crf(qualite)) << QStringLiteral("-profile:v") << QStringLiteral("high")
              << QStringLiteral("-g") << groupe;
      break;
    case EncodeurH264::videotoolbox:
      options << QStringLiteral("-c:v") << QStringLiteral("h264_videotoolbox") << QStringLiteral("-b:v") << debit
              << QStringLiteral("-profile:v") << QStringLiteral("high") << QStringLiteral("-g") << groupe;
      break;
    case EncodeurH264::mediaFoundation:
      options << QStringLiteral("-c:v") << QStringLiteral("h264_mf") << QStringLiteral("-rate_control")
              << QStringLiteral("quality") << QStringLiteral("-b:v") << debit << QStringLiteral("-g") << groupe;
      break;
    case EncodeurH264::aucun:
      break;
  }
  // "+faststart" moves the index to the front of the file, so playback can begin before all of it
  // has been fetched.
  options << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p") << QStringLiteral("-c:a") << QStringLiteral("aac")
          << QStringLiteral("-b:a") << QString::number(debitAudio(qualite)) + QLatin1Char('k')
          << QStringLiteral("-ar") << QStringLiteral("48000") << QStringLiteral("-ac") << QStringLiteral("2")
          << QStringLiteral("-movflags") << QStringLiteral("+faststart");
  return options;
}

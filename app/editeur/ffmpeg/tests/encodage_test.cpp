/*
 * Pins down the bitrate worked out from the picture's size, rate and quality, and the exact list
 * of options given to FFmpeg for each encoder. Both tests run through tables of cases. The options
 * are compared as whole lists, so their order matters as much as their values.
 */
#include <gtest/gtest.h>

#include <app/editeur/ffmpeg/encodage.h>

namespace {

TEST(DebitPlafond, ProportionnelAuxPixelsParSeconde) {
  struct Cas {
    int largeur, hauteur, cadence;
    QualiteExport qualite;
    int debit;
  };
  // The base is 3,000,000 for 1920x1080 at 30 frames per second, times 0.8 for compacte and 1.5
  // for haute. 1280x720 has 4/9 of those pixels: 2,400,000 x 4/9 rounds to 1,066,667. In the last
  // case the proportion gives about 10,417, and the result is held at 300,000.
  const Cas cas[] = {
      {1920, 1080, 30, QualiteExport::standard, 3'000'000},
      {1920, 1080, 30, QualiteExport::compacte, 2'400'000},
      {1920, 1080, 30, QualiteExport::haute, 4'500'000},
      {1280, 720, 30, QualiteExport::compacte, 1'066'667},
      // The product of the sides, the rate and 3 000 000 outgrows 32 bits.
      {3840, 2160, 60, QualiteExport::haute, 36'000'000},
      {160, 90, 10, QualiteExport::haute, 300'000},
  };
  for (const Cas& c : cas) {
    EXPECT_EQ(debitPlafond(c.largeur, c.hauteur, c.cadence, c.qualite), c.debit) << c.largeur << "x" << c.hauteur;
  }
}

// The end of the list, common to all the cases; only the audio bitrate varies, 96k for compacte
// and 128k otherwise.
QStringList suite(const char* debitAudio) {
  return {QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-c:a"), QStringLiteral("aac"),
          QStringLiteral("-b:a"), QString::fromUtf8(debitAudio), QStringLiteral("-ar"), QStringLiteral("48000"),
          QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-movflags"), QStringLiteral("+faststart")};
}

TEST(OptionsEncodage, ParEncodeur) {
  struct Cas {
    const char* nom;
    int cadence;
    EncodeurH264 encodeur;
    QualiteExport qualite;
    double duree;
    QStringList video;
    const char* debitAudio;
  };
  // The "-g" value is two seconds of frames: 60 at 30 per second, 50 at 25, 120 at 60.
  const auto x264 = [](const char* preset, const char* crf, const char* groupe) {
    return QStringList{QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                       QString::fromUtf8(preset), QStringLiteral("-crf"), QString::fromUtf8(crf),
                       QStringLiteral("-profile:v"), QStringLiteral("high"), QStringLiteral("-g"),
                       QString::fromUtf8(groupe)};
  };
  // The preset turns on the duration: exactly 180 s still gets "slow", 180.5 s gets "medium". The
  // hardware encoders take a bitrate instead of a CRF, the same as in the table above for
  // 1920x1080 at 30.
  const Cas cas[] = {
      {"x264 court", 30, EncodeurH264::libx264, QualiteExport::standard, 60, x264("slow", "23", "60"), "128k"},
      {"x264 à 180 s", 25, EncodeurH264::libx264, QualiteExport::compacte, 180, x264("slow", "26", "50"), "96k"},
      {"x264 long", 60, EncodeurH264::libx264, QualiteExport::haute, 180.5, x264("medium", "20", "120"), "128k"},
      {"videotoolbox", 30, EncodeurH264::videotoolbox, QualiteExport::haute, 10,
       {QStringLiteral("-c:v"), QStringLiteral("h264_videotoolbox"), QStringLiteral("-b:v"), QStringLiteral("4500000"),
        QStringLiteral("-profile:v"), QStringLiteral("high"), QStringLiteral("-g"), QStringLiteral("60")},
       "128k"},
      {"media foundation", 30, EncodeurH264::mediaFoundation, QualiteExport::compacte, 10,
       {QStringLiteral("-c:v"), QStringLiteral("h264_mf"), QStringLiteral("-rate_control"), QStringLiteral("quality"),
        QStringLiteral("-b:v"), QStringLiteral("2400000"), QStringLiteral("-g"), QStringLiteral("60")},
       "96k"},
      {"aucun", 30, EncodeurH264::aucun, QualiteExport::standard, 10, {}, "128k"},
  };
  for (const Cas& c : cas) {
    // The sides are those of an upright picture, 1080x1920; the product is the same as for
    // 1920x1080, and so are the bitrates. With no encoder the video part is empty and only the
    // common end remains.
    EXPECT_EQ(optionsEncodage(c.cadence, c.encodeur, 1080, 1920, c.qualite, c.duree), c.video + suite(c.debitAudio))
        << c.nom;
  }
}

}  // namespace

#include <app/editeur/rendu/formats_sources.h>

#include <gtest/gtest.h>

namespace {

// What the probe reads of a report on one file with these streams.
InfosMedia sondage(const char* flux) {
  const QString rapport = QStringLiteral("Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'file:/v/x.mp4':\n"
                                         "  Metadata:\n    major_brand     : isom\n"
                                         "  Duration: 00:00:03.00, start: 0.000000, bitrate: 300 kb/s\n") +
                          QString::fromUtf8(flux) + QStringLiteral("At least one output file must be specified\n");
  return analyserSondage(rapport, QStringLiteral("/v/x.mp4"));
}

TEST(ImagesOpaques, ToldByEveryVideoStreamsPixelFormat) {
  struct Cas {
    const char* flux;
    bool opaques;
  };
  const Cas cas[] = {
      {"  Stream #0:0[0x1](und): Video: h264 (High) (avc1 / 0x31637661), yuv420p(tv, bt709, progressive), 1920x1080 "
       "[SAR 1:1 DAR 16:9], 30 fps\n  Stream #0:1[0x2](und): Audio: aac (LC), 48000 Hz, stereo, fltp\n",
       true},
      {"  Stream #0:0: Video: h264 (High 4:4:4 Predictive), yuvj444p(pc, progressive), 320x180, 30 fps\n", true},
      {"  Stream #0:0: Video: h264 (High 4:4:4 Predictive) (H264 / 0x34363248), gbrp(pc, gbr/unknown/unknown), "
       "320x180\n",
       true},
      {"  Stream #0:0: Video: hevc (Main 10), yuv420p10le(tv), 3840x2160, 60 fps\n", true},
      {"  Stream #0:0: Video: qtrle (rle  / 0x656C7220), argb, 320x180, 30 fps\n", false},
      {"  Stream #0:0: Video: prores (4444) (ap4h / 0x68347061), yuva444p12le(tv, progressive), 1920x1080\n", false},
      {"  Stream #0:0: Video: png (png  / 0x20676E70), rgba(pc), 320x180\n", false},
      {"  Stream #0:0: Video: gif, bgra, 320x180, 10 fps\n", false},
      {"  Stream #0:0: Video: rawvideo, pal8, 320x180\n", false},
      {"  Stream #0:0: Video: newcodec, someformat(tv), 320x180\n", false},  // unknown: perhaps transparent
      // A cover picture with alpha beside the picture: not all the video is known opaque.
      {"  Stream #0:0: Video: h264, yuv420p, 320x180\n  Stream #0:1: Video: png, rgba(pc), 600x600 (attached pic)\n",
       false},
      {"  Stream #0:0: Audio: mp3, 44100 Hz, stereo\n", false},  // no picture at all
      // Metadata that reads like a stream cannot make a transparent picture pass for opaque.
      {"  Stream #0:0: Video: qtrle, argb, 320x180\n    Metadata:\n      comment         : Stream #0:1: Video: h264, "
       "yuv420p\n",
       false},
  };
  for (const Cas& c : cas) EXPECT_EQ(imagesOpaques(sondage(c.flux)), c.opaques) << c.flux;
  EXPECT_FALSE(imagesOpaques(analyserSondage(QString(), QStringLiteral("/v/x.mp4"))));
}

}  // namespace

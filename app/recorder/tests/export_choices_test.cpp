/*
 * Pins what ExportChoices makes of its settings and kept segments: a text signature, and the
 * options handed to the plugin. The signature must move when a setting that matters to the export
 * moves, and stay put when a shown-only field or less than a millisecond changes. The tests work
 * on plain values, so they need no window, event loop or plugin.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <app/recorder/export_choices.h>

using std::chrono::microseconds;

TEST(ExportChoicesTest, DefaultsGiveTheDocumentedSignature) {
  // The comparison is exact, so the order of the fields and the number of decimals count: a zoom
  // of 1.5 is written 1.50. Without segments the text stops at 1500.
  EXPECT_EQ(ExportChoices().signature({}).toStdString(),
            "native|1.50|true|native|compact|true|0.0|false|none||0.25|0|0|true|800|1500");
}

TEST(ExportChoicesTest, EachKeptSegmentAddsItsMilliseconds) {
  // Microseconds are cut to whole milliseconds, not rounded: 12'000'400 gives 12000 and 13'999'999
  // gives 13999.
  const QList<OrvaneSegment> kept{{microseconds(1'200'000), microseconds(9'800'000)},
                                  {microseconds(12'000'400), microseconds(13'999'999)}};
  EXPECT_TRUE(ExportChoices().signature(kept).endsWith(QStringLiteral("|1500|1200-9800|12000-13999")));
}

TEST(ExportChoicesTest, ShownOnlyFieldsAndSubMillisecondMovesKeepTheSignature) {
  ExportChoices a;
  a.musicPath = QStringLiteral("/musique/piste.m4a");
  ExportChoices b = a;
  b.musicName = QStringLiteral("Autre titre");
  b.musicDuration = microseconds(61'000'000);
  const QList<OrvaneSegment> segment{{microseconds(1'000'100), microseconds(5'000'000)}};
  // Both starts fall in millisecond 1000. Rounding would part them, since 1'000'900 would become
  // 1001.
  const QList<OrvaneSegment> moved{{microseconds(1'000'900), microseconds(5'000'000)}};
  EXPECT_EQ(a.signature(segment), b.signature(moved));
}

TEST(ExportChoicesTest, EverySentFieldChangesTheSignature) {
  const ExportChoices base;
  const QString reference = base.signature({});
  // Each change moves a single field away from its default. A new field that belongs in the
  // signature needs its own line here, or its absence from the text goes unnoticed.
  const std::vector<std::function<void(ExportChoices&)>> changes{
      [](ExportChoices& s) { s.format = OrvaneOutputFormat::vertical; },
      [](ExportChoices& s) { s.zoom = 1.6; },
      [](ExportChoices& s) { s.clickEffect = false; },
      [](ExportChoices& s) { s.resolution = OrvaneResolution::hd720; },
      [](ExportChoices& s) { s.quality = OrvaneQuality::maximum; },
      [](ExportChoices& s) { s.includeAudio = false; },
      [](ExportChoices& s) { s.audioGainDb = -3; },
      [](ExportChoices& s) { s.denoise = true; },
      [](ExportChoices& s) { s.audioStyle = OrvaneAudioStyle::voice; },
      [](ExportChoices& s) { s.musicPath = QStringLiteral("/m.mp3"); },
      [](ExportChoices& s) { s.musicVolume = 0.5; },
      [](ExportChoices& s) { s.musicTrimStart = microseconds(2'000); },
      [](ExportChoices& s) { s.musicTrimEnd = microseconds(2'000); },
      [](ExportChoices& s) { s.musicLoop = false; },
      [](ExportChoices& s) { s.musicFadeIn = microseconds(0); },
      [](ExportChoices& s) { s.musicFadeOut = microseconds(0); },
  };
  for (std::size_t index = 0; index < changes.size(); ++index) {
    // A fresh copy for each change: if they piled up, an earlier change would hide a field that
    // the signature leaves out.
    ExportChoices changed = base;
    changes[index](changed);
    EXPECT_NE(changed.signature({}), reference) << "change " << index;
  }
}

TEST(ExportChoicesTest, OptionsCarryEverySentField) {
  // The values differ from the defaults, so a field that options() forgets to copy shows up as a
  // mismatch below.
  ExportChoices settings;
  settings.format = OrvaneOutputFormat::vertical;
  settings.resolution = OrvaneResolution::uhd4k;
  settings.includeAudio = false;
  settings.audioGainDb = 4;
  settings.denoise = true;
  settings.audioStyle = OrvaneAudioStyle::cinematic;
  settings.musicPath = QStringLiteral("/m.mp3");
  settings.musicVolume = 0.6;
  settings.musicTrimStart = microseconds(1'000);
  settings.musicTrimEnd = microseconds(9'000);
  settings.musicLoop = false;
  settings.musicFadeIn = microseconds(100);
  settings.musicFadeOut = microseconds(200);
  const QList<OrvaneSegment> kept{{microseconds(0), microseconds(5)}};
  const OrvaneExportOptions options = settings.options(kept);
  EXPECT_TRUE(options.format == OrvaneOutputFormat::vertical);
  EXPECT_TRUE(options.resolution == OrvaneResolution::uhd4k);
  EXPECT_FALSE(options.includeAudio);
  EXPECT_EQ(options.audioGainDb, 4);
  EXPECT_TRUE(options.denoise);
  EXPECT_TRUE(options.audioStyle == OrvaneAudioStyle::cinematic);
  EXPECT_EQ(options.segments, kept);
  EXPECT_EQ(options.musicPath, settings.musicPath);
  EXPECT_EQ(options.musicVolume, 0.6);
  EXPECT_EQ(options.musicTrimStart, microseconds(1'000));
  EXPECT_EQ(options.musicTrimEnd, microseconds(9'000));
  EXPECT_FALSE(options.musicLoop);
  EXPECT_EQ(options.musicFadeIn, microseconds(100));
  EXPECT_EQ(options.musicFadeOut, microseconds(200));
}

/*
 * Checks how records are built from the maps of the method channel, how durations and integers are
 * encoded, and how labels and identifiers read. The table-driven parts pair a named case with a
 * function or an expected value, and one parameterized test body runs them all. Map cases start
 * from one complete take and change a key or two, so a refusal can be pinned on that change.
 * Expected labels are French, with decimal commas.
 */
#include <orvane_capture/capture_types.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include <orvane_capture/capture_error.h>
#include <orvane_capture/channel_values.h>

namespace {

using orvane::engine::EncodableMap;
using orvane::engine::EncodableValue;
using std::chrono::microseconds;

// A take that is accepted as it stands. Its counts are 64-bit integers while width and height are
// plain ints; the cases below rely on both being read.
EncodableMap take() {
  return {{"videoPath", "/v/Orvane 1.mp4"},
          {"metadataPath", "/v/Orvane 1.orvane.json"},
          {"durationSeconds", 12.5},
          {"frameCount", int64_t{750}},
          {"droppedCount", int64_t{2}},
          {"width", 1920},
          {"height", 1080},
          {"hasAudio", true},
          {"recovered", false}};
}

// Takes the map by value, so the caller's map stays as it was. Used both to replace a key and to
// add one that take() lacks.
EncodableMap with(EncodableMap map, const char* key, EncodableValue value) {
  map.Set(key, std::move(value));
  return map;
}

// Builds a new map from the other entries, leaving the source untouched.
EncodableMap without(const EncodableMap& map, const char* key) {
  EncodableMap kept;
  for (const auto& entry : map) {
    // Keys are encodable values themselves, so the text is wrapped before the comparison.
    if (entry.key != EncodableValue(key)) kept.Set(entry.key, entry.value);
  }
  return kept;
}

// One map read by a record's fromMap: either it is refused, or `check` looks at what came out.
struct MapCase {
  // Shown through PrintTo when a case is reported; the suites are instantiated without a name
  // generator, so the test names themselves hold just an index.
  const char* name;
  // A plain callable, because the cases look at records of different types.
  std::function<void()> check;
};
// GoogleTest finds this overload through the namespace of its argument; without it, it would fall
// back to a dump of the object's bytes.
void PrintTo(const MapCase& c, std::ostream* out) { *out << c.name; }

class RecordsFromMaps : public ::testing::TestWithParam<MapCase> {};

TEST_P(RecordsFromMaps, ReadOrRefuse) { GetParam().check(); }

// Builds the check for a map that Record::fromMap must reject. The lambda keeps its own copy of
// the map because it runs long after the temporary passed in is gone.
template <typename Record>
std::function<void()> refused(EncodableMap map) {
  return [map] {
    try {
      Record::fromMap(map);
      // Reached when fromMap returns normally. An exception of another type leaves the lambda, and
      // GoogleTest reports that as a failure as well.
      ADD_FAILURE() << "accepted";
    } catch (const CaptureError& error) {
      // The kind alone is not enough: the error must also carry an empty code.
      EXPECT_EQ(error.kind(), CaptureError::Kind::malformedAnswer);
      EXPECT_TRUE(error.code().isEmpty());
    }
  };
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordsFromMaps,
    ::testing::Values(
        MapCase{"TakeReadsEveryField",
                [] {
                  // The two interruption keys are optional and missing from take(), so they are
                  // added here to have all the checked fields filled.
                  const auto result = RecordingResult::fromMap(
                      with(with(take(), "interruptionCode", "disk_full"), "interruptionMessage", "Disque plein."));
                  EXPECT_EQ(result.videoPath, QStringLiteral("/v/Orvane 1.mp4"));
                  EXPECT_EQ(result.metadataPath, QStringLiteral("/v/Orvane 1.orvane.json"));
                  // 12.5 seconds become 12,500,000 microseconds.
                  EXPECT_EQ(result.duration, microseconds(12'500'000));
                  EXPECT_EQ(result.frameCount, 750);
                  EXPECT_EQ(result.width, 1920);
                  EXPECT_EQ(result.height, 1080);
                  EXPECT_TRUE(result.hasAudio);
                  EXPECT_EQ(result.interruptionCode, QStringLiteral("disk_full"));
                  EXPECT_EQ(result.interruptionMessage, QStringLiteral("Disque plein."));
                  EXPECT_FALSE(result.recovered);
                }},
        MapCase{"TakeWithoutSoundAndRecoveredFlagsGivesFalse",
                [] {
                  // These two flags may be missing and then read as false, in contrast to
                  // droppedCount, whose absence is refused below.
                  const auto result = RecordingResult::fromMap(without(without(take(), "hasAudio"), "recovered"));
                  EXPECT_FALSE(result.hasAudio);
                  EXPECT_FALSE(result.recovered);
                  // A missing code stays an empty optional and does not become an empty string.
                  EXPECT_EQ(result.interruptionCode, std::nullopt);
                }},
        MapCase{"TakeWithNoneFlagsGivesFalse",
                [] {
                  // A key that is present with an empty value counts as missing, whereas a text in
                  // the same place is refused.
                  EXPECT_FALSE(RecordingResult::fromMap(with(take(), "hasAudio", EncodableValue())).hasAudio);
                }},
        MapCase{"TakeWithoutDroppedCount", refused<RecordingResult>(without(take(), "droppedCount"))},
        MapCase{"TakeWithTextWidth", refused<RecordingResult>(with(take(), "width", "1920"))},
        MapCase{"TakeWithDoubleFrameCount", refused<RecordingResult>(with(take(), "frameCount", 750.0))},
        MapCase{"TakeWithTextSoundFlag", refused<RecordingResult>(with(take(), "hasAudio", "oui"))},
        MapCase{"TakeWithEndlessDuration",
                refused<RecordingResult>(with(take(), "durationSeconds", std::numeric_limits<double>::infinity()))},
        MapCase{"StateWithOnlyItsKind",
                [] {
                  const auto state = RecordingState::fromMap({{"event", "state"}});
                  // No field is required here: a map with nothing but its event gives the default
                  // state.
                  EXPECT_EQ(state, RecordingState{});
                  EXPECT_FALSE(state.isRecording);
                  EXPECT_EQ(state.elapsed, microseconds(0));
                  // The level defaults to -1, not to 0 as the elapsed time does, so a missing
                  // level differs from a level of zero.
                  EXPECT_EQ(state.audioLevel, -1);
                }},
        MapCase{"StateReadsEveryField",
                [] {
                  const auto state = RecordingState::fromMap({{"event", "state"},
                                                              {"isRecording", true},
                                                              {"elapsedSeconds", 2.0005},
                                                              {"frameCount", int64_t{120}},
                                                              {"droppedCount", int64_t{3}},
                                                              {"audioLevel", 0.25}});
                  // The extra parentheses keep the commas inside the braces from being taken as
                  // macro argument separators.
                  EXPECT_EQ(state, (RecordingState{true, microseconds(2'000'500), 120, 3, 0.25}));
                  // 2,000,500 microseconds count as 2000 milliseconds, and 120 frames over 2
                  // seconds give 60. Dividing by the exact time would give about 59.985 and fail.
                  EXPECT_DOUBLE_EQ(state.effectiveFps(), 60.0);  // over 2000 whole milliseconds
                }},
        MapCase{"StateUnderAMillisecondHasNoRate",
                [] {
                  // 400 microseconds are zero whole milliseconds, so there is nothing to divide by
                  // and the rate must be 0.
                  const auto state = RecordingState::fromMap({{"elapsedSeconds", 0.0004}, {"frameCount", 1}});
                  EXPECT_EQ(state.effectiveFps(), 0);
                }},
        MapCase{"InterruptionWithItsTake",
                [] {
                  const auto interruption = RecordingInterruption::fromMap(
                      {{"code", "disk_full"}, {"message", "Disque plein."}, {"result", take()}});
                  EXPECT_EQ(interruption.message, QStringLiteral("Disque plein."));
                  // ASSERT leaves the lambda at once, so the next line does not dereference an
                  // empty optional.
                  ASSERT_TRUE(interruption.result.has_value());
                  EXPECT_EQ(interruption.result->width, 1920);
                }},
        MapCase{"InterruptionWithoutTake",
                [] {
                  const EncodableMap event{{"code", "stream_stopped"}, {"message", "Écran perdu."}};
                  // The take may be missing, but one that is present and incomplete makes the
                  // whole interruption invalid, as a case below checks.
                  EXPECT_EQ(RecordingInterruption::fromMap(event).result, std::nullopt);
                }},
        MapCase{"InterruptionWithoutCode", refused<RecordingInterruption>({{"message", "Écran perdu."}})},
        MapCase{"InterruptionWithABadTake",
                refused<RecordingInterruption>(
                    {{"code", "disk_full"}, {"message", "m"}, {"result", without(take(), "width")}})},
        MapCase{"ExportResultNeedsEveryKey",
                refused<ExportResult>({{"videoPath", "/v/e.mp4"}, {"durationSeconds", 1.0}, {"width", 10}})},
        MapCase{"EstimateDefaultsAndDropsTheOtherKeys",
                [] {
                  // The size in bytes arrives as a double and is cut, not rounded: 1234.9 gives
                  // 1234. The fps key leaves no trace in the expected record, and the keys not
                  // sent read as zero.
                  const auto estimate = OrvaneExportEstimate::fromMap(
                      {{"width", 1280}, {"height", 720}, {"fps", 60}, {"upscales", false}, {"bytes", 1234.9}});
                  EXPECT_EQ(estimate, (OrvaneExportEstimate{1280, 720, microseconds(0), 0, 0, 1234, false}));
                }},
        MapCase{"EstimateWithoutHeight", refused<OrvaneExportEstimate>({{"width", 1280}})},
        MapCase{"MarkerNeedsItsKind", refused<OrvaneMarker>({{"t", 1.5}})},
        MapCase{"MarkerTime",
                [] {
                  // The key t is in seconds, so 1.5 becomes 1,500,000 microseconds.
                  EXPECT_EQ(OrvaneMarker::fromMap({{"t", 1.5}, {"kind", "retake"}}).time, microseconds(1'500'000));
                }},
        MapCase{"DisplayNeedsItsName",
                refused<OrvaneDisplay>(
                    {{"id", 1}, {"width", 1}, {"height", 1}, {"scaleFactor", 1.0}, {"isMain", true}})},
        MapCase{"SourceDefaultsAndUnknownKinds",
                [] {
                  // Availability is left out and must default to true. The connector text is in
                  // capitals and matches no identifier, so it reads as unknown instead of causing
                  // a refusal. With no connection label, the description is the format label
                  // alone, without a separator.
                  const auto source = OrvaneAudioSource::fromMap(
                      {{"id", "alsa_input.usb"}, {"name", "Micro"}, {"isSystemAudio", false}, {"isDefault", true},
                       {"transport", "usb"}, {"connector", "USB-C"}, {"formatLabel", "48 kHz · mono"}});
                  EXPECT_TRUE(source.isAvailable);
                  EXPECT_EQ(source.unavailableReason, QString());
                  EXPECT_EQ(source.transport, OrvaneAudioTransport::usb);
                  EXPECT_EQ(source.connector, OrvaneAudioConnector::unknown);
                  EXPECT_EQ(source.connectionDescription(), QStringLiteral("48 kHz · mono"));
                }},
        MapCase{"SourceWithoutDefaultFlag",
                refused<OrvaneAudioSource>({{"id", "a"}, {"name", "b"}, {"isSystemAudio", false}})}));

struct RoundingCase {
  const char* name;
  double seconds;
  // Empty when the conversion must give no value at all.
  std::optional<int64_t> microseconds;
};
void PrintTo(const RoundingCase& c, std::ostream* out) { *out << c.name; }

class SecondsToMicroseconds : public ::testing::TestWithParam<RoundingCase> {};

TEST_P(SecondsToMicroseconds, RoundHalfAwayFromZero) {
  const auto got = channel_values::microsecondsFromSeconds(GetParam().seconds);
  // The duration is unwrapped to its count, so that both sides are optional integers and an empty
  // result can be compared directly.
  EXPECT_EQ(got ? std::optional<int64_t>(got->count()) : std::nullopt, GetParam().microseconds);
}

// 0.0078125 is 1/128, which a double holds exactly, so it is a true tie at 7812.5 microseconds;
// cutting or rounding to even would give 7812. The negative twin tells rounding away from zero
// from rounding up. At the top, 1e12 seconds are 1e18 microseconds and fit in 64 signed bits,
// while 1e13 seconds are 1e19 and do not.
INSTANTIATE_TEST_SUITE_P(Cases, SecondsToMicroseconds,
                         ::testing::Values(RoundingCase{"HalfGoesUp", 0.0078125, 7813},
                                           RoundingCase{"NegativeHalfGoesDown", -0.0078125, -7813},
                                           RoundingCase{"BelowHalfIsZero", 0.0000004, 0},
                                           RoundingCase{"Whole", 59.95, 59'950'000},
                                           RoundingCase{"NotANumber", std::nan(""), std::nullopt},
                                           RoundingCase{"Huge", 1e12, 1'000'000'000'000'000'000},
                                           RoundingCase{"BeyondAnyDuration", 1e13, std::nullopt}));

TEST(ChannelValues, DurationsTravelAsDoublesAndSmallIntegersAsInt32) {
  // A whole number of seconds must still travel as a double, not as an integer.
  EXPECT_EQ(channel_values::seconds(microseconds(2'000'000)), EncodableValue(2.0));
  EXPECT_EQ(channel_values::integer(60), EncodableValue(int32_t{60}));
  // Two to the power of 40 does not fit in 32 bits, so the 64-bit form is kept. The shift starts
  // from an int64_t because shifting a 32-bit int that far is undefined.
  EXPECT_EQ(channel_values::integer(int64_t{1} << 40), EncodableValue(int64_t{1} << 40));
  // An absent text travels as an empty value, not as an empty string.
  EXPECT_EQ(channel_values::text(std::optional<QString>()), EncodableValue());
  EXPECT_EQ(OrvaneSegment({microseconds(1'000'000), microseconds(2'500'000)}).toMap(),
            (EncodableMap{{"startSeconds", 1.0}, {"endSeconds", 2.5}}));
}

struct LabelCase {
  const char* name;
  // A function pointer is enough, since the lambdas in the table capture nothing and convert to
  // one.
  QString (*label)();
  const char* expected;
};
void PrintTo(const LabelCase& c, std::ostream* out) { *out << c.name; }

class Labels : public ::testing::TestWithParam<LabelCase> {};

// The expected texts hold accents and signs outside ASCII, so they are decoded as UTF-8
// explicitly.
TEST_P(Labels, ReadAsShown) { EXPECT_EQ(GetParam().label(), QString::fromUtf8(GetParam().expected)); }

// Sets just the two rates; the label shows their sum.
QString bitrate(qint64 video, qint64 audio) {
  OrvaneExportEstimate estimate;
  estimate.videoBitrate = video;
  estimate.audioBitrate = audio;
  return estimate.bitrateLabel();
}

// Units step by 1000, and the unit is picked before rounding: 999,999 bytes stay in ko and read
// 1000 ko. The rate picks its decimals the same way, so 9,960,000 reads 10,0 while 12,160,000 in
// total reads 12. For the small rate, 2,810,176 plus 128,000 is 2,938,176, shown as 2,9.
INSTANTIATE_TEST_SUITE_P(
    Cases, Labels,
    ::testing::Values(
        LabelCase{"NoBytes", [] { return OrvaneExportEstimate::formatBytes(0); }, "-"},
        LabelCase{"NegativeBytes", [] { return OrvaneExportEstimate::formatBytes(-5); }, "-"},
        LabelCase{"UnderAKilobyte", [] { return OrvaneExportEstimate::formatBytes(999); }, "1 ko"},
        LabelCase{"HalfAKilobyteGoesUp", [] { return OrvaneExportEstimate::formatBytes(500); }, "1 ko"},
        LabelCase{"AlmostAMegabyte", [] { return OrvaneExportEstimate::formatBytes(999'999); }, "1000 ko"},
        LabelCase{"OneMegabyte", [] { return OrvaneExportEstimate::formatBytes(1'000'000); }, "1,0 Mo"},
        LabelCase{"OneDecimalBelowAHundred", [] { return OrvaneExportEstimate::formatBytes(99'940'000); }, "99,9 Mo"},
        LabelCase{"NoDecimalFromAHundred", [] { return OrvaneExportEstimate::formatBytes(100'000'000); }, "100 Mo"},
        LabelCase{"OneGigabyte", [] { return OrvaneExportEstimate::formatBytes(1'000'000'000); }, "1,00 Go"},
        LabelCase{"SeveralGigabytes", [] { return OrvaneExportEstimate::formatBytes(12'345'678'901); }, "12,35 Go"},
        LabelCase{"RateJustBelowTen", [] { return bitrate(9'960'000, 0); }, "10,0 Mbit/s"},
        LabelCase{"RateFromTen", [] { return bitrate(12'000'000, 160'000); }, "12 Mbit/s"},
        LabelCase{"SmallRate", [] { return bitrate(2'810'176, 128'000); }, "2,9 Mbit/s"},
        LabelCase{"Shape",
                  [] {
                    // The two values are width and height, and the rest keep their defaults. The
                    // display case after this one scales 1366 by 1.25 to 1707.5, shown as 1708,
                    // and has %1 in its name to prove that a name is not treated as a format
                    // pattern.
                    return OrvaneExportEstimate{1080, 1920}.shape();
                  },
                  "1080 × 1920"},
        LabelCase{"DisplayInPixels", [] { return OrvaneDisplay{1, 1366, 768, 1.25, true, "Écran %1"}.toString(); },
                  "Écran %1 (1708×960)"},
        LabelCase{"BothConnectionLabels",
                  [] {
                    // The comma inside the connection label must survive; the two labels are
                    // joined by a middle dot.
                    OrvaneAudioSource source;
                    source.connectionLabel = "Jack 3,5 mm, façade";
                    source.formatLabel = "48 kHz · stéréo";
                    return source.connectionDescription();
                  },
                  "Jack 3,5 mm, façade · 48 kHz · stéréo"},
        LabelCase{"NoConnectionLabels", [] { return OrvaneAudioSource{}.connectionDescription(); }, ""}));

TEST(Choices, ReadTheirIdentifiersAndFallBackToUnknown) {
  // Identifiers match exactly, including case: usb-c is known and USB-C is not. Empty and absent
  // texts fall back to unknown as well.
  EXPECT_EQ(OrvaneAudioConnector::fromId(QStringLiteral("usb-c")), OrvaneAudioConnector::usbC);
  EXPECT_EQ(OrvaneAudioConnector::fromId(QStringLiteral("")), OrvaneAudioConnector::unknown);
  EXPECT_EQ(OrvaneAudioConnector::fromId(QStringLiteral("USB-C")), OrvaneAudioConnector::unknown);
  EXPECT_EQ(OrvaneAudioConnector::fromId(std::nullopt), OrvaneAudioConnector::unknown);
  // The identifier differs from the enumerator here: integrated is accepted, while the
  // enumerator's own spelling is not.
  EXPECT_EQ(OrvaneAudioTransport::fromId(QStringLiteral("integrated")), OrvaneAudioTransport::builtIn);
  EXPECT_EQ(OrvaneAudioTransport::fromId(QStringLiteral("builtIn")), OrvaneAudioTransport::unknown);
  // The enumerator is wrapped in its class first, because label() is a member of the class.
  EXPECT_EQ(OrvaneAudioConnector(OrvaneAudioConnector::jack3_5mm).label(), QStringLiteral("Jack 3,5 mm"));

  QStringList resolutions;
  // Joining the list into one text checks the identifiers, the long sides, the order and the
  // number of entries in a single comparison.
  for (const auto& resolution : OrvaneResolution::values()) {
    resolutions.append(resolution.id() + u':' + QString::number(resolution.longSide()));
  }
  // The entries reduced and native have a long side of 0, while the others carry a pixel count.
  EXPECT_EQ(resolutions.join(u' '),
            QStringLiteral("reduced:0 native:0 hd720:1280 hd1080:1920 qhd1440:2560 uhd4k:3840 uhd5k:5120"));
  EXPECT_EQ(OrvaneQuality(OrvaneQuality::light).label(), QStringLiteral("Léger"));
  EXPECT_EQ(OrvaneOutputFormat(OrvaneOutputFormat::vertical).id(), QStringLiteral("vertical"));
  EXPECT_EQ(OrvaneAudioStyle(OrvaneAudioStyle::cinematic).description(),
            QStringLiteral("Voix claire, plus chaude et plus dense"));
}

}  // namespace

// The preview player on a headless engine, driven over its channel from the application's end as
// the application drives it. Built twice: without a sound server, where previews play silent by
// the monotonic clock, and (ORVANE_PREVIEW_WITH_SOUND) on the test session's null sink, where the
// sound output's clock drives them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include <engine/method_channel.h>
#include <engine/testing/headless_host.h>
#include <orvane_capture/native/preview/preview_player.h>
#include "preview_fixture.h"

namespace orvane {
namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;
using engine::MethodResponse;
using testing::PreviewClips;
using testing::WaitFor;

struct Tick {
  double position = 0;
  bool playing = false;
};

// Ten pictures a second, picture n a flat grey of luma 16 + 10 n.
const std::string kGreyRamp =
    "-f lavfi -i \"color=c=black:s=160x120:r=10:d=2,format=yuv420p,geq=lum='16+10*N':cb=128:cr=128\"";
// Two B-frames between references, fragmented like a take.
const std::string kReordered = " -bf 2 -g 20 -movflags +frag_keyframe+empty_moov+default_base_moof";

class PreviewPlayerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
#if !ORVANE_PREVIEW_WITH_SOUND
    setenv("PULSE_SERVER", "unix:/nonexistent/orvane-no-sound-server", 1);
#endif
    clips_ = new PreviewClips("preview");
    const std::string sound = " -f lavfi -i sine=frequency=440:sample_rate=48000";
    // Like a take: fragmented, a key frame every 2 seconds.
    take_ = clips_->Make("take.mp4", "-f lavfi -i testsrc=size=320x240:rate=30" + sound +
                                         " -t 3 -g 60 -movflags +frag_keyframe+empty_moov+default_base_moof");
    small_ = clips_->Make("small.mp4", "-f lavfi -i testsrc=size=160x120:rate=30" + sound + " -t 2");
    mute_ = clips_->Make("mute.mp4", "-f lavfi -i testsrc=size=160x120:rate=30 -t 2");
    // With B-frames the first picture is stored two frames (0.2 s) in, and the sound lasts longer
    // than the pictures. Picture n is a flat grey of luma 16 + 10 n.
    reordered_ = clips_->Make("reordered.mp4", kGreyRamp + sound + " -t 2" + kReordered);
    std::ofstream(clips_->Path("notes.mp4")) << "not a media file\n";
  }
  static void TearDownTestSuite() {
    delete clips_;
    clips_ = nullptr;
  }

  void SetUp() override {
    auto& registrar = host.registrars.RegistrarForPlugin("OrvaneCapturePluginCApi");
    auto player = PreviewPlayer::Create(
        registrar, [this](PreviewPlayer::Task task) { host.runner.Post(std::move(task)); },
        [this](int64_t id) { previews.erase(id); });
    ASSERT_TRUE(player);
    id = player->textureId();
    previews[id] = std::move(player);
    channel = std::make_unique<engine::MethodChannel>(host.app(), PreviewPlayer::ChannelName(id));
    channel->SetMethodCallHandler([this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
      if (call.method_name() == "tick") {
        const auto& map = *call.arguments().GetIf<EncodableMap>();
        ticks.push_back({*map.Find("position")->GetIf<double>(), *map.Find("isPlaying")->GetIf<bool>()});
      }
      result->Success();
    });
  }

  void Pump() { host.RunUntilIdle(); }

  MethodResponse Call(const std::string& method, const EncodableValue& arguments = {}) {
    std::optional<MethodResponse> answer;
    channel->InvokeMethod(method, arguments, [&](MethodResponse response) { answer = std::move(response); });
    EXPECT_TRUE(WaitFor([&] { return answer.has_value(); }, [this] { Pump(); })) << method << " was not answered";
    return answer.value_or(MethodResponse::Dropped());
  }

  double Load(const std::string& path) {
    const MethodResponse answer = Call("load", path);
    EXPECT_TRUE(answer.ok()) << answer.error().code;
    const double* duration = answer.value().GetIf<double>();
    return duration ? *duration : 0;
  }

  // Waits for a tick that satisfies `match`, among those that come from now on.
  std::optional<Tick> AwaitTick(const std::function<bool(const Tick&)>& match) {
    size_t seen = ticks.size();
    std::optional<Tick> found;
    WaitFor(
        [&] {
          for (; seen < ticks.size() && !found; ++seen) {
            if (match(ticks[seen])) found = ticks[seen];
          }
          return found.has_value();
        },
        [this] { Pump(); });
    return found;
  }

  // The texture's newest frame: its size and the colour of its middle pixel.
  struct Frame {
    size_t width = 0;
    size_t height = 0;
    uint32_t middle = 0;
    bool opaque = false;
  };
  std::optional<Frame> ReadFrame() {
    std::optional<Frame> frame;
    host.textures.ReadFrame(id, 0, 0, [&](const engine::PixelBuffer& pixels) {
      Frame read{pixels.width, pixels.height, 0, true};
      const uint8_t* middle = pixels.buffer + (pixels.height / 2 * pixels.width + pixels.width / 2) * 4;
      read.middle = middle[0] | middle[1] << 8 | middle[2] << 16;
      for (size_t i = 3; i < pixels.width * pixels.height * 4; i += 4) read.opaque = read.opaque && pixels.buffer[i] == 255;
      frame = read;
    });
    return frame;
  }

  static PreviewClips* clips_;
  static std::string take_, small_, mute_, reordered_;

  engine::testing::HeadlessHost host;
  std::map<int64_t, std::unique_ptr<PreviewPlayer>> previews;  // the plugin's table
  int64_t id = -1;
  std::unique_ptr<engine::MethodChannel> channel;
  std::vector<Tick> ticks;
};
PreviewClips* PreviewPlayerTest::clips_ = nullptr;
std::string PreviewPlayerTest::take_, PreviewPlayerTest::small_, PreviewPlayerTest::mute_,
    PreviewPlayerTest::reordered_;

// Where a file's video packets lie on its timeline: the first picture's time and the pictures'
// end, in seconds; both -1 when the file cannot be read.
struct PictureTimes {
  double first = -1;
  double end = -1;
};

PictureTimes ReadPictureTimes(const std::string& path) {
  PictureTimes times;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return times;
  const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  AVPacket* packet = av_packet_alloc();
  while (index >= 0 && av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == index) {
      const double unit = av_q2d(format->streams[index]->time_base);
      const double start = static_cast<double>(packet->pts) * unit;
      if (times.first < 0 || start < times.first) times.first = start;
      times.end = std::max(times.end, start + static_cast<double>(packet->duration) * unit);
    }
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  avformat_close_input(&format);
  return times;
}

// The green of a flat picture of that luma once shown in the texture (limited range to full).
int GreenOfLuma(int luma) { return static_cast<int>(std::lround((luma - 16) * 255.0 / 219.0)); }

#if ORVANE_PREVIEW_WITH_SOUND
#define PREVIEW_FIXTURE PreviewWithSound
#else
#define PREVIEW_FIXTURE PreviewSilent
#endif
class PREVIEW_FIXTURE : public PreviewPlayerTest {};
// TEST_F pastes its first argument as written: one more expansion gives it the fixture's name.
#define PREVIEW_TEST_(fixture, name) TEST_F(fixture, name)
#define PREVIEW_TEST(name) PREVIEW_TEST_(PREVIEW_FIXTURE, name)

PREVIEW_TEST(AnswersOnItsOwnChannelAndFirstTicksTheStart) {
  EXPECT_GE(id, 1);
  EXPECT_EQ(PreviewPlayer::ChannelName(7), "app.orvane.preview.7");
  const auto first = AwaitTick([](const Tick&) { return true; });
  ASSERT_TRUE(first);
  EXPECT_EQ(first->position, 0);
  EXPECT_FALSE(first->playing);
  EXPECT_EQ(Call("rewind").kind(), MethodResponse::Kind::notImplemented);
  // Without a take the transport calls answer and do nothing.
  for (const char* method : {"play", "pause", "setSkips"}) EXPECT_TRUE(Call(method).ok()) << method;
  EXPECT_TRUE(Call("seek", 2.0).ok());
  EXPECT_TRUE(Call("setTrim", EncodableMap{{"inSeconds", 1.0}}).ok());
  EXPECT_FALSE(ReadFrame());
}

#if !ORVANE_PREVIEW_WITH_SOUND
struct LoadFailure {
  const char* name;
  EncodableValue argument;
  const char* code;
  const char* message;
};
void PrintTo(const LoadFailure& c, std::ostream* out) { *out << c.name; }

class PreviewLoadFailure : public PreviewPlayerTest, public ::testing::WithParamInterface<LoadFailure> {};

TEST_P(PreviewLoadFailure, IsAnswered) {
  const LoadFailure& c = GetParam();
  EncodableValue argument = c.argument;
  if (const auto* name = argument.GetIf<std::string>()) argument = clips_->Path(*name);
  const MethodResponse answer = Call("load", argument);
  ASSERT_EQ(answer.kind(), MethodResponse::Kind::error);
  EXPECT_EQ(answer.error().code, c.code);
  EXPECT_EQ(answer.error().message, c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PreviewLoadFailure,
    ::testing::Values(LoadFailure{"MissingFile", "missing.mp4", "unreadable", "Cette prise ne peut pas être lue."},
                      LoadFailure{"NotAMediaFile", "notes.mp4", "unreadable", "Cette prise ne peut pas être lue."},
                      LoadFailure{"AFolder", "", "unreadable", "Cette prise ne peut pas être lue."},
                      LoadFailure{"ANumber", EncodableValue(3.0), "bad_args", "Chemin attendu."},
                      LoadFailure{"NoArgument", EncodableValue(), "bad_args", "Chemin attendu."}),
    [](const auto& info) { return std::string(info.param.name); });
#endif

PREVIEW_TEST(LoadAnswersTheDurationAndShowsTheFirstPicture) {
  EXPECT_NEAR(Load(take_), 3.0, 0.1);
  ASSERT_TRUE(WaitFor([&] { return ReadFrame().has_value(); }, [this] { Pump(); }));
  const Frame frame = *ReadFrame();
  EXPECT_EQ(frame.width, 320u);
  EXPECT_EQ(frame.height, 240u);
  EXPECT_TRUE(frame.opaque);
  EXPECT_NE(frame.middle, 0u);
  // Loading does not start playback.
  EXPECT_TRUE(std::none_of(ticks.begin(), ticks.end(), [](const Tick& tick) { return tick.playing; }));
}

PREVIEW_TEST(ATakeOfAnotherSizeRebuildsThePicture) {
  Load(take_);
  ASSERT_TRUE(WaitFor([&] { return ReadFrame().has_value(); }, [this] { Pump(); }));
  EXPECT_NEAR(Load(small_), 2.0, 0.1);
  ASSERT_TRUE(WaitFor([&] { return ReadFrame() && ReadFrame()->width == 160; }, [this] { Pump(); }));
  EXPECT_EQ(ReadFrame()->height, 120u);
  // The new take plays and its pictures keep coming.
  Call("play");
  const auto later = AwaitTick([](const Tick& tick) { return tick.playing && tick.position > 0.5; });
  ASSERT_TRUE(later);
  EXPECT_EQ(ReadFrame()->width, 160u);
}

PREVIEW_TEST(PlayingCrossesASkip) {
  Load(take_);
  Call("setSkips", EncodableList{EncodableMap{{"startSeconds", 0.5}, {"endSeconds", 1.5}}});
  Call("play");
  const auto past = AwaitTick([](const Tick& tick) { return tick.playing && tick.position >= 2.0; });
  ASSERT_TRUE(past);
  const auto inside = std::find_if(ticks.begin(), ticks.end(), [](const Tick& t) { return t.position >= 0.5 && t.position < 1.5; });
  EXPECT_EQ(inside, ticks.end()) << "a tick inside the skip at " << inside->position;
  EXPECT_TRUE(std::any_of(ticks.begin(), ticks.end(), [](const Tick& t) { return t.playing && t.position > 0 && t.position < 0.5; }));
}

PREVIEW_TEST(ATrimEndPausesThereAndPlayStartsAgainFromTheTrimStart) {
  Load(take_);
  Call("setTrim", EncodableMap{{"inSeconds", 0.25}, {"outSeconds", 1.0}});
  Call("play");
  const auto stopped = AwaitTick([](const Tick& tick) { return !tick.playing && tick.position > 0.25; });
  ASSERT_TRUE(stopped);
  EXPECT_EQ(stopped->position, 1.0);
  // Playing up to the trim end, then paused there.
  const auto paused = std::find_if(ticks.begin(), ticks.end(), [](const Tick& t) { return !t.playing && t.position > 0.25; });
  ASSERT_NE(paused, ticks.begin());
  EXPECT_TRUE(std::prev(paused)->playing);
  EXPECT_GT(std::prev(paused)->position, 0.9);
  EXPECT_TRUE(std::none_of(ticks.begin(), ticks.end(), [](const Tick& t) { return t.position > 1.0; }));

  Call("play");
  const auto again = AwaitTick([](const Tick& tick) { return tick.playing; });
  ASSERT_TRUE(again);
  EXPECT_GE(again->position, 0.25);
  EXPECT_LT(again->position, 0.75);
}

// The recorder proposes a trim after the lead-in and a cut from there to the last retake mark;
// either may come first. Paused, the preview shows the first picture kept (picture 10, 1.05 s).
PREVIEW_TEST(PausedItShowsTheFirstKeptPicture) {
  const EncodableValue trim = EncodableMap{{"inSeconds", 0.25}, {"outSeconds", 1.95}};
  const EncodableValue skips = EncodableList{EncodableMap{{"startSeconds", 0.25}, {"endSeconds", 1.05}}};
  for (const bool trimFirst : {true, false}) {
    SCOPED_TRACE(trimFirst ? "trim first" : "cut first");
    Load(reordered_);
    Call(trimFirst ? "setTrim" : "setSkips", trimFirst ? trim : skips);
    Call(trimFirst ? "setSkips" : "setTrim", trimFirst ? skips : trim);
    ASSERT_TRUE(WaitFor([&] { return !ticks.empty() && ticks.back().position == 1.05; }, [this] { Pump(); }))
        << "the last tick is at " << (ticks.empty() ? -1 : ticks.back().position);
    const int green = GreenOfLuma(16 + 10 * 10);
    const auto shownGreen = [&] {
      const auto frame = ReadFrame();
      return frame ? static_cast<int>(frame->middle >> 8 & 0xff) : -1;
    };
    WaitFor([&] { return std::abs(shownGreen() - green) <= 5; }, [this] { Pump(); }, std::chrono::seconds(5));
    EXPECT_NEAR(shownGreen(), green, 5);
    Call("setSkips", EncodableList{});
  }
}

PREVIEW_TEST(SeekIsClampedToTheTakeAndIgnoresIntegers) {
  const double duration = Load(take_);
  Call("seek", 1e9);
  const auto end = AwaitTick([](const Tick&) { return true; });
  ASSERT_TRUE(end);
  EXPECT_EQ(end->position, duration);
  Call("seek", -3.0);
  const auto start = AwaitTick([](const Tick&) { return true; });
  ASSERT_TRUE(start);
  EXPECT_EQ(start->position, 0);
  const size_t count = ticks.size();
  Call("seek", 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  Pump();
  EXPECT_EQ(ticks.size(), count);
  Call("seek", 2.0);
  const auto next = AwaitTick([](const Tick&) { return true; });
  ASSERT_TRUE(next);
  EXPECT_EQ(next->position, 2.0);  // nothing came of the integer
}

// The export counts a take's time from its first picture: the preview does too, so that trims and
// cuts land where the user saw them.
PREVIEW_TEST(TimeZeroIsTheFirstPictureAndTheTakeLastsAsLongAsItsPictures) {
  const PictureTimes pictures = ReadPictureTimes(reordered_);
  ASSERT_GT(pictures.first, 0.15) << "the encoder did not delay the first picture";
  const double duration = Load(reordered_);
  EXPECT_NEAR(duration, pictures.end - pictures.first, 1e-3);

  struct Place {
    double seconds;
    int picture;
  };
  // Loaded, at the first picture; then one a second in, and the last one at the end of the take.
  for (const Place place : {Place{0, 0}, Place{1.05, 10}, Place{duration, 19}}) {
    SCOPED_TRACE(::testing::Message() << "at " << place.seconds << " s");
    if (place.seconds > 0) Call("seek", place.seconds);
    ASSERT_TRUE(WaitFor([&] { return !ticks.empty() && ticks.back().position == place.seconds; }, [this] { Pump(); }))
        << "the last tick is at " << (ticks.empty() ? -1 : ticks.back().position);
    const int green = GreenOfLuma(16 + 10 * place.picture);
    const auto shownGreen = [&] {
      const auto frame = ReadFrame();
      return frame ? static_cast<int>(frame->middle >> 8 & 0xff) : -1;
    };
    WaitFor([&] { return std::abs(shownGreen() - green) <= 5; }, [this] { Pump(); }, std::chrono::seconds(5));
    EXPECT_NEAR(shownGreen(), green, 5) << "picture " << place.picture << " is not the one shown";
  }
}

PREVIEW_TEST(APauseTicksOnceEvenWhenThePlayheadStays) {
  Load(take_);
  Call("play");
  ASSERT_TRUE(AwaitTick([](const Tick& tick) { return tick.playing; }));
  Call("pause");
  const auto paused = AwaitTick([](const Tick& tick) { return !tick.playing; });
  ASSERT_TRUE(paused);
  const size_t count = ticks.size();
  // A few frame passes later nothing more has come.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  Pump();
  EXPECT_EQ(ticks.size(), count);
  EXPECT_EQ(ticks.back().position, paused->position);
}

PREVIEW_TEST(ATakeWithoutSoundPlaysByTheClock) {
  EXPECT_NEAR(Load(mute_), 2.0, 0.1);
  Call("play");
  const auto end = AwaitTick([](const Tick& tick) { return !tick.playing && tick.position > 0; });
  ASSERT_TRUE(end);
  EXPECT_NEAR(end->position, 2.0, 0.1);
}

PREVIEW_TEST(DisposeSendsNothingAfterItsAnswerAndThenDestroysThePlayer) {
  Load(take_);
  Call("play");
  ASSERT_TRUE(AwaitTick([](const Tick& tick) { return tick.playing; }));
  // Ticks pile up on the platform thread on both sides of the dispose.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::optional<size_t> ticksAtAnswer;
  int answers = 0;
  for (int i = 0; i < 2; ++i) {
    channel->InvokeMethod("dispose", {}, [&](const MethodResponse& response) {
      EXPECT_TRUE(response.ok());
      if (!ticksAtAnswer) ticksAtAnswer = ticks.size();
      ++answers;
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(WaitFor([&] { return answers == 2 && previews.empty(); }, [this] { Pump(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Pump();
  EXPECT_EQ(ticks.size(), *ticksAtAnswer);
  // The channel went with the player.
  EXPECT_EQ(Call("play").kind(), MethodResponse::Kind::notImplemented);
}

PREVIEW_TEST(DestroyedWhileLoadingStillAnswersTheLoad) {
  std::optional<MethodResponse> answer;
  channel->InvokeMethod("load", take_, [&](MethodResponse response) { answer = std::move(response); });
  Pump();  // the load worker runs
  previews.clear();
  ASSERT_TRUE(WaitFor([&] { return answer.has_value(); }, [this] { Pump(); }));
  EXPECT_NE(answer->kind(), MethodResponse::Kind::dropped);
}

#if ORVANE_PREVIEW_WITH_SOUND
PREVIEW_TEST(TheSoundIsHeardWhilePlayingOnly) {
  testing::SinkPeak sink;
  ASSERT_TRUE(sink.started());
  Load(take_);
  Call("play");
  // The take's mono tone is an eighth of full scale, 3 dB down on each of two channels.
  EXPECT_TRUE(WaitFor([&] { return sink.Measure() > 0.07f; }, [this] { Pump(); }));
  Call("pause");
  EXPECT_TRUE(WaitFor([&] { return sink.Measure() < 0.001f; }, [this] { Pump(); }));
}

// The sound before the first picture is left out, as the export leaves it out.
PREVIEW_TEST(TheSoundBeforeTheFirstPictureIsNotPlayed) {
  // As in a take, the sound starts at 0, before the first picture (0.2 s in): loud then, soft after.
  const std::string take = clips_->Make(
      "early-sound.mp4", kGreyRamp + " -itsoffset -0.2 -f lavfi -i \"aevalsrc='if(lt(t,0.12),0.5,0.1)*sin(2*PI*440*t)'"
                         ":s=48000:d=2.2\"" + kReordered);
  ASSERT_GT(ReadPictureTimes(take).first, 0.15);
  testing::SinkPeak sink;
  ASSERT_TRUE(sink.started());
  Load(take);
  Call("play");
  float loudest = 0;
  bool played = false;
  ASSERT_TRUE(WaitFor(
      [&] {
        loudest = std::max(loudest, sink.Measure());
        // One more measure once well past the start, for what the sink still held.
        const bool done = played;
        played = std::any_of(ticks.begin(), ticks.end(), [](const Tick& t) { return t.playing && t.position > 0.6; });
        return done;
      },
      [this] { Pump(); }));
  // Mono to stereo is 3 dB down: the soft tone peaks near 0.07, the loud one near 0.35.
  EXPECT_GT(loudest, 0.03f) << "nothing was heard";
  EXPECT_LT(loudest, 0.15f) << "the sound before the first picture was heard";
}
#else
PREVIEW_TEST(WithoutASoundServerThePreviewSaysItPlaysSilent) {
  Load(take_);
  EXPECT_NE(clips_->Log().find("preview: no sound output, the preview plays silent: 0x"), std::string::npos)
      << clips_->Log();
}
#endif

}  // namespace
}  // namespace orvane

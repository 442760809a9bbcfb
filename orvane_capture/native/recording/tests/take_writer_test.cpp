#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <cmath>
#include <filesystem>
#include <vector>

#include <orvane_capture/native/capture/gpu_device.h>
#include <orvane_capture/native/input/media_probes.h>
#include <orvane_capture/native/recording/ready_encoder.h>
#include <orvane_capture/native/recording/take_writer.h>
#include <orvane_capture/native/recording/worker_threads.h>
#include <orvane_capture/native/test_support/av_onsets.h>
#include <orvane_capture/native/test_support/player_durations.h>

namespace orvane {
namespace {

struct FileFacts {
  int streams = 0;
  std::string video_codec;
  int profile = 0;
  int width = 0;
  int height = 0;
  double video_start = 0;
  double video_end = 0;
  double audio_end = 0;
  int audio_channels = 0;
};

// What a reader of the file finds, stream by stream.
FileFacts Probe(const std::string& path) {
  FileFacts facts;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return facts;
  avformat_find_stream_info(format, nullptr);
  facts.streams = static_cast<int>(format->nb_streams);
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVStream* stream = format->streams[i];
    // Fragmented files carry no per-stream duration: count the packets' durations instead.
    double start = 1e9;
    double end = 0;
    AVPacket* packet = av_packet_alloc();
    av_seek_frame(format, -1, 0, AVSEEK_FLAG_BACKWARD);
    while (av_read_frame(format, packet) >= 0) {
      if (packet->stream_index == static_cast<int>(i)) {
        start = std::min(start, packet->pts * av_q2d(stream->time_base));
        // The H.264 packets carry no duration: a picture lasts one frame.
        const double duration = packet->duration > 0 ? packet->duration * av_q2d(stream->time_base)
                                                     : 1 / av_q2d(stream->avg_frame_rate);
        end = std::max(end, packet->pts * av_q2d(stream->time_base) + duration);
      }
      av_packet_unref(packet);
    }
    av_packet_free(&packet);
    if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
      facts.video_codec = avcodec_get_name(stream->codecpar->codec_id);
      facts.profile = stream->codecpar->profile;
      facts.width = stream->codecpar->width;
      facts.height = stream->codecpar->height;
      facts.video_start = start;
      facts.video_end = end;
    } else if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
      facts.audio_channels = stream->codecpar->ch_layout.nb_channels;
      facts.audio_end = end;
    }
  }
  avformat_close_input(&format);
  return facts;
}

class TakeWriterTest : public ::testing::Test {
 protected:
  TakeWriterTest() {
    folder_ = std::filesystem::temp_directory_path() /
              ("orvane-writer-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
  }
  ~TakeWriterTest() override { std::filesystem::remove_all(folder_); }

  std::string Path() const { return (folder_ / "take.mp4").string(); }

  // Creates and begins a take of 320x240 at 30 fps with a sound track of `sound`.
  void Begin(TakeWriter& writer, CapturedSoundFormat sound) {
    std::string message;
    ASSERT_TRUE(writer.Create(Path(), 320, 240, 30, sound, message)) << message;
    ASSERT_TRUE(writer.Begin());
  }

  static FramePtr GreyPicture() {
    FramePtr picture = CreateNv12Frame(320, 240);
    if (!picture) return picture;
    memset(picture->data[0], 128, picture->linesize[0] * 240);
    memset(picture->data[1], 128, picture->linesize[1] * 120);
    return picture;
  }

  // `seconds` of a grey picture at 30 fps.
  void WriteFrames(TakeWriter& writer, double seconds) {
    const FramePtr picture = GreyPicture();
    ASSERT_TRUE(picture);
    for (int64_t i = 0; i < std::lround(seconds * 30); ++i) ASSERT_TRUE(writer.WriteVideoFrame(*picture, i));
  }

  std::filesystem::path folder_;
};

TEST_F(TakeWriterTest, WritesHighProfileH264AndAnAacTrackOfTheVideosLength) {
  TakeWriter writer;
  std::string message;
  ASSERT_TRUE(writer.Create(Path(), 320, 240, 30, CapturedSoundFormat{2, 48000}, message)) << message;
  ASSERT_TRUE(writer.hasAudio());
  ASSERT_TRUE(writer.Begin());
  WriteFrames(writer, 2.0);
  // Half a second of tone, starting a second in: the rest of the track is silence.
  std::vector<float> tone(24000 * 2);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = 0.5f * std::sin(i / 2 * 2 * M_PI * 440 / 48000);
  writer.WriteAudioSamples(tone.data(), 24000, 1.0);
  ASSERT_TRUE(writer.Finish(2.0));

  const FileFacts facts = Probe(Path());
  EXPECT_EQ(facts.streams, 2);
  EXPECT_EQ(facts.video_codec, "h264");
  EXPECT_EQ(facts.profile, FF_PROFILE_H264_HIGH);
  EXPECT_EQ(facts.width, 320);
  EXPECT_EQ(facts.height, 240);
  EXPECT_NEAR(facts.video_end - facts.video_start, 2.0, 1e-6);
  EXPECT_EQ(facts.audio_channels, 2);
  // The sound ends with the picture, within one frame (and the encoder's last frame of samples).
  EXPECT_NEAR(facts.audio_end, facts.video_end, 1.0 / 30);
}

struct LeftOutCase {
  const char* name;
  std::vector<std::pair<int64_t, int64_t>> written;  // runs of frames written, at 30 fps
  int64_t frames;                                    // the take's length in frames
};
void PrintTo(const LeftOutCase& c, std::ostream* out) { *out << c.name; }

class FramesLeftOut : public TakeWriterTest, public ::testing::WithParamInterface<LeftOutCase> {};

// Frames the encoder could not take are left out, the picture before them lasting longer: each
// stream of the file still lasts as long as the take, as a reader of its tracks finds.
TEST_P(FramesLeftOut, LeaveTheTracksTheTakesLength) {
  const LeftOutCase& c = GetParam();
  TakeWriter writer;
  ASSERT_NO_FATAL_FAILURE(Begin(writer, CapturedSoundFormat{2, 48000}));
  const FramePtr picture = GreyPicture();
  ASSERT_TRUE(picture);
  int64_t written = 0;
  for (const auto& [first, last] : c.written) {
    for (int64_t i = first; i <= last; ++i, ++written) ASSERT_TRUE(writer.WriteVideoFrame(*picture, i));
  }
  std::vector<float> silence(static_cast<size_t>(c.frames) * 1600 * 2, 0.0f);
  writer.WriteAudioSamples(silence.data(), static_cast<int>(silence.size() / 2), 0.0);
  const double seconds = static_cast<double>(c.frames) / 30;
  ASSERT_TRUE(writer.Finish(seconds));

  EXPECT_EQ(media_test::DecodedVideoFrames(Path()), written);
  const auto pictures = media_test::FfprobeStreamSpan(Path(), "v:0");
  const auto sound = media_test::FfprobeStreamSpan(Path(), "a:0");
  ASSERT_TRUE(pictures && sound);
  EXPECT_NEAR(pictures->length(), seconds, 1e-3);
  EXPECT_NEAR(sound->end, pictures->end, 1024.0 / 48000);
}

INSTANTIATE_TEST_SUITE_P(
    Takes, FramesLeftOut,
    ::testing::Values(LeftOutCase{"None", {{0, 59}}, 60},
                      LeftOutCase{"InTheMiddle", {{0, 2}, {20, 24}, {50, 59}}, 60},
                      LeftOutCase{"BeforeTheEnd", {{0, 2}, {30, 31}, {57, 59}}, 60},
                      LeftOutCase{"AlmostAll", {{0, 2}, {88, 89}}, 90}),
    [](const auto& info) { return std::string(info.param.name); });

// At a stop the sound capture runs on while the last pictures are encoded: what it captured after
// the last picture stays out of the file, though it came first.
TEST_F(TakeWriterTest, SoundCapturedAfterTheLastPictureIsLeftOut) {
  TakeWriter writer;
  std::string message;
  ASSERT_TRUE(writer.Create(Path(), 320, 240, 30, CapturedSoundFormat{2, 48000}, message)) << message;
  ASSERT_TRUE(writer.Begin());
  const FramePtr picture = GreyPicture();
  ASSERT_TRUE(picture);
  const std::vector<float> packet(960 * 2, 0.25f);
  // The sound comes 150 ms ahead of the pictures, in packets of 20 ms.
  double sound = 0;
  for (int64_t i = 0; i < 60; ++i) {
    for (; sound < i / 30.0 + 0.15; sound += 0.02) writer.WriteAudioSamples(packet.data(), 960, sound);
    ASSERT_TRUE(writer.WriteVideoFrame(*picture, i));
  }
  writer.EndAudioAt(2.0);
  ASSERT_TRUE(writer.Finish(2.0));

  const FileFacts facts = Probe(Path());
  EXPECT_NEAR(facts.video_end - facts.video_start, 2.0, 1e-6);
  EXPECT_NEAR(facts.audio_end, facts.video_end, 1.0 / 30);
}

// A take cut short leaves the fragments written so far: each second reaches the file, and the disk,
// as soon as it is complete, whatever a crash does to the process afterwards.
TEST_F(TakeWriterTest, EachSecondReachesTheFileWhileTheTakeRuns) {
  TakeWriter writer;
  std::string message;
  ASSERT_TRUE(writer.Create(Path(), 320, 240, 30, CapturedSoundFormat{2, 48000}, message)) << message;
  int fragments = 0;
  writer.SetFragmentCallback([&fragments] { ++fragments; });
  ASSERT_TRUE(writer.Begin());
  const FramePtr picture = GreyPicture();
  ASSERT_TRUE(picture);
  const std::vector<float> silence(4800 * 2, 0.0f);
  for (int64_t i = 0; i < 105; ++i) {
    ASSERT_TRUE(writer.WriteVideoFrame(*picture, i));
    if (i % 3 == 0) writer.WriteAudioSamples(silence.data(), 4800, i / 30.0);
  }
  EXPECT_TRUE(writer.SyncFile());
  // The file as a crash would leave it now: the header and three whole seconds at least.
  const std::string left = (folder_ / "left.mp4").string();
  std::filesystem::copy_file(Path(), left);
  EXPECT_GE(fragments, 4);
  EXPECT_GE(CountWholeVideoSamples(left).count, 90 - 5);
  EXPECT_TRUE(ProbeVideoFile(left).ok);
  ASSERT_TRUE(writer.Finish(3.5));
  EXPECT_EQ(CountWholeVideoSamples(Path()).count, 105);
}

struct PlacementCase {
  const char* name;
  double late;                   // every packet's time, beyond its true one
  double jitter;                 // taken from, left at or added to the packets' times in turn
  double stall_at, stall_length;  // from `stall_at` on, the packets come this much later
  double expected_end;
};

void PrintTo(const PlacementCase& c, std::ostream* out) { *out << c.name; }

class SoundPlacement : public TakeWriterTest, public ::testing::WithParamInterface<PlacementCase> {};

// Two seconds of a capture in packets of 20 ms, their times read as a sound server gives them.
TEST_P(SoundPlacement, TheCaptureStaysOneStreamOnThePictureClock) {
  const PlacementCase& c = GetParam();
  TakeWriter writer;
  ASSERT_NO_FATAL_FAILURE(Begin(writer, CapturedSoundFormat{1, 44100}));
  std::vector<float> packet(882, 0.25f);
  for (int i = 0; i < 100; ++i) {
    double time = i * 0.02 + c.late + (i % 3 - 1) * c.jitter;
    if (i * 0.02 >= c.stall_at) time += c.stall_length;
    writer.WriteAudioSamples(packet.data(), 882, time);
  }
  EXPECT_NEAR(writer.audioEnd(), c.expected_end, 1.0 / 44100);
  EXPECT_TRUE(writer.Finish(c.expected_end));
}

INSTANTIATE_TEST_SUITE_P(
    Packets, SoundPlacement,
    ::testing::Values(PlacementCase{"on_time", 0, 0, 99, 0, 2.0},
                      PlacementCase{"jittery_times_leave_no_hole", 0, 0.03, 99, 0, 2.0},
                      PlacementCase{"a_late_start_begins_with_silence", 0.3, 0.01, 99, 0, 2.3},
                      PlacementCase{"sound_from_before_the_picture_is_cut", -0.1, 0.01, 99, 0, 1.9},
                      PlacementCase{"a_stall_is_padded", 0, 0, 1.0, 0.5, 2.5},
                      PlacementCase{"a_slip_below_a_stall_is_ignored", 0, 0, 1.0, 0.03, 2.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TakeWriterTest, SoundBeforeTheFileBeganIsNotWritten) {
  TakeWriter writer;
  std::string message;
  ASSERT_TRUE(writer.Create(Path(), 320, 240, 30, CapturedSoundFormat{2, 44100}, message));
  std::vector<float> packet(441 * 2, 0.1f);
  writer.WriteAudioSamples(packet.data(), 441, 0.0);
  EXPECT_FALSE(writer.audioWritten());
  EXPECT_EQ(writer.audioEnd(), 0);
}

TEST_F(TakeWriterTest, AMonoSourceGivesAMonoTrackAndSurroundFoldsToStereo) {
  std::vector<float> out(2);
  const float surround[] = {0.2f, 0.4f, 0.6f, 0.9f, 0.9f, 0.9f};
  MapToTrackChannels(surround, 1, 6, 2, out.data());
  EXPECT_FLOAT_EQ(out[0], 0.4f);
  EXPECT_FLOAT_EQ(out[1], 0.5f);
  const float mono[] = {1.5f};
  MapToTrackChannels(mono, 1, 1, 2, out.data());
  EXPECT_EQ(out, (std::vector<float>{1.0f, 1.0f}));

  TakeWriter writer;
  std::string message;
  ASSERT_TRUE(writer.Create(Path(), 320, 240, 30, CapturedSoundFormat{1, 48000}, message));
  ASSERT_TRUE(writer.Begin());
  WriteFrames(writer, 0.5);
  ASSERT_TRUE(writer.Finish(0.5));
  EXPECT_EQ(Probe(Path()).audio_channels, 1);
}

TEST_F(TakeWriterTest, AFileThatCannotBeCreatedIsRefusedWithItsMessage) {
  TakeWriter writer;
  std::string message;
  EXPECT_FALSE(writer.Create("/dev/null/take.mp4", 320, 240, 30, std::nullopt, message));
  EXPECT_EQ(message, "Orvane n'a pas pu créer le fichier vidéo.");
}

TEST_F(TakeWriterTest, AWriterThatNeverBeganLeavesAnEmptyFile) {
  {
    TakeWriter writer;
    std::string message;
    ASSERT_TRUE(writer.Create(Path(), 320, 240, 30, std::nullopt, message));
    EXPECT_TRUE(writer.Finish(0));
  }
  EXPECT_EQ(std::filesystem::file_size(Path()), 0u);
}

struct WarmUpCase {
  const char* name;
  bool warmUp;
  bool ahead = false;  // the encoder opened and warmed up ahead, on a worker
};
void PrintTo(const WarmUpCase& c, std::ostream* out) { *out << c.name; }

class TakeWriterWarmUp : public TakeWriterTest, public ::testing::WithParamInterface<WarmUpCase> {};

// The encoder's warm-up leaves nothing of its own in the take: the same pictures at the same times.
TEST_P(TakeWriterWarmUp, PictureAndSoundPlayTogether) {
  TakeWriter writer;
  std::string message;
  CodecContextPtr encoder;
  if (GetParam().ahead) {
    WorkerThreads workers;
    ReadyEncoder ready(320, 240, 60, workers);
    ASSERT_TRUE(ready.Fits(320, 240, 60));
    encoder = ready.Take();
    ASSERT_TRUE(encoder);
  }
  ASSERT_TRUE(writer.Create(Path(), 320, 240, 60, CapturedSoundFormat{1, 48000}, message, std::move(encoder)))
      << message;
  if (GetParam().warmUp) writer.WarmUp();
  ASSERT_TRUE(writer.Begin());
  FramePtr dark = CreateNv12Frame(320, 240);
  FramePtr light = CreateNv12Frame(320, 240);
  for (AVFrame* picture : {dark.get(), light.get()}) {
    memset(picture->data[0], picture == light.get() ? 235 : 16, picture->linesize[0] * 240);
    memset(picture->data[1], 128, picture->linesize[1] * 120);
  }
  // One second of dark picture and silence, then one of light picture and tone.
  for (int64_t i = 0; i < 120; ++i) ASSERT_TRUE(writer.WriteVideoFrame(i < 60 ? *dark : *light, i));
  std::vector<float> sound(96000);
  for (size_t i = 48000; i < sound.size(); ++i) sound[i] = 0.8f * std::sin(i * 2 * M_PI * 440 / 48000);
  writer.WriteAudioSamples(sound.data(), 96000, 0.0);
  ASSERT_TRUE(writer.Finish(2.0));

  const Onsets onsets = FindOnsets(Path());
  ASSERT_GE(onsets.picture, 0);
  ASSERT_GE(onsets.sound, 0);
  EXPECT_NEAR(onsets.sound, onsets.picture, 0.005);
  EXPECT_EQ(CountWholeVideoSamples(Path()).count, 120);
  const AllOnsets all = FindAllOnsets(Path());
  ASSERT_EQ(all.pictures.size(), 1u);
  EXPECT_NEAR(all.pictures[0] - all.firstPicture, 1.0, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Encoders, TakeWriterWarmUp,
                         ::testing::Values(WarmUpCase{"Cold", false}, WarmUpCase{"WarmedUp", true},
                                           WarmUpCase{"PreparedAhead", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvane

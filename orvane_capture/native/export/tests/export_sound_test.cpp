// The sound of an export, whichever sound pass the build holds.
#include "export_media_fixture.h"

namespace orvane::export_test {
namespace {

using ExportSound = ExportMediaTest;

// Where the last sample louder than `level` of the file's sound ends, in seconds.
double LastSoundSeconds(const std::string& path, float level) {
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return -1;
  avformat_find_stream_info(format, nullptr);
  const int index = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  double last = -1;
  if (index >= 0) {
    const AVStream* stream = format->streams[index];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    CodecContextPtr decoder(avcodec_alloc_context3(codec));
    avcodec_parameters_to_context(decoder.get(), stream->codecpar);
    decoder->pkt_timebase = stream->time_base;
    avcodec_open2(decoder.get(), codec, nullptr);
    FramePtr frame(av_frame_alloc());
    PacketPtr packet(av_packet_alloc());
    const auto drain = [&] {
      while (avcodec_receive_frame(decoder.get(), frame.get()) >= 0) {
        const double start = frame->best_effort_timestamp * av_q2d(stream->time_base);
        const auto* left = reinterpret_cast<const float*>(frame->data[0]);  // AAC decodes to planar floats
        for (int k = 0; k < frame->nb_samples; ++k) {
          if (std::fabs(left[k]) > level) last = start + static_cast<double>(k + 1) / frame->sample_rate;
        }
      }
    };
    while (av_read_frame(format, packet.get()) >= 0) {
      if (packet->stream_index == index) avcodec_send_packet(decoder.get(), packet.get());
      av_packet_unref(packet.get());
      drain();
    }
    avcodec_send_packet(decoder.get(), nullptr);
    drain();
  }
  avformat_close_input(&format);
  return last;
}

TEST_F(ExportSound, SoundAndPictureEndTogetherAfterFiveCuts) {
  const std::string take = MakeWriterTake("take.mp4", 320, 180, 60, 8);
  ExportSettings settings;
  settings.segments = {{0.2, 1.13}, {1.5, 2.01}, {2.9, 3.333}, {4.05, 5.5}, {6.01, 6.7}, {7.2, 7.9}};
  settings.outputPath = In("cuts.mp4");

  const Outcome outcome = Export(take, settings);
  ASSERT_TRUE(outcome.ok) << outcome.message;
  const FileFacts facts = Probe(In("cuts.mp4"));
  ASSERT_TRUE(facts.video.present);
  ASSERT_TRUE(facts.audio.present);
  EXPECT_EQ(facts.audio.channels, 2);
  EXPECT_EQ(facts.audio.sampleRate, 48000);
  EXPECT_NEAR(facts.audio.end, facts.video.end, 1 / 60.0);
}

// The first kept passage lies where the take lost its pictures, so it gets none and the next passage
// holds the whole kept length (its last picture held): the sound, encoded while the picture was, must
// be cut again to the picture written, the take's sound of the second passage then silence.
TEST_F(ExportSound, APassageWithoutPicturesKeepsNoSound) {
  const std::string take = MakeWriterTake("take.mp4", 320, 180, 60, 3, 0, 60, 150);
  ExportSettings settings;
  settings.segments = {{1.2, 2.0}, {2.6, 3.0}};
  settings.outputPath = In("gap.mp4");

  const Outcome outcome = Export(take, settings);
  ASSERT_TRUE(outcome.ok) << outcome.message;
  const FileFacts facts = Probe(In("gap.mp4"));
  ASSERT_TRUE(facts.audio.present);
  EXPECT_EQ(facts.video.packets, 72);
  EXPECT_NEAR(facts.video.end, 1.2, 1e-3);
  EXPECT_NEAR(facts.audio.end, facts.video.end, 1 / 60.0);
  EXPECT_NEAR(LastSoundSeconds(In("gap.mp4"), 0.05f), 0.4, 0.03);
  ASSERT_FALSE(outcome.progress.empty());
  EXPECT_EQ(outcome.progress.back(), 1.0);
}

TEST_F(ExportSound, NoSoundAskedWritesNoTrack) {
  const std::string take = MakeTake("take.mp4", "320x180", "30", 1, true);
  ExportSettings settings;
  settings.includeAudio = false;
  const Outcome outcome = Export(take, settings);
  ASSERT_TRUE(outcome.ok) << outcome.message;
  const FileFacts facts = Probe(outcome.file.videoPath);
  EXPECT_TRUE(facts.video.present);
  EXPECT_FALSE(facts.audio.present);
}

}  // namespace
}  // namespace orvane::export_test

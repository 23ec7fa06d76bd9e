// Decodes what the generated source makes, with libavcodec and libopus, to
// check that the pictures move and count and that the tone is the tone.

#include "media/generated_source.h"

#include <gtest/gtest.h>
#include <opus/opus.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "media/bitstream.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace service::media {
namespace {

// Pulls units from the generated source until its frame ranges run out, and checks mostly what
// real decoders make of them. CheckPictures serves both codecs: it hands each video unit to
// Decoder, keeps the luma and compares the counter area of neighbouring pictures. Another test
// counts slices or tile groups in the coded parts without decoding, and the last decodes the Opus
// packets and looks for the strongest frequency in chosen stretches. SmallConfig gives the video
// tests the same short clip, and the width here is also the row stride of the stored luma.
constexpr int kWidth = 320;
constexpr int kHeight = 240;

// Owns the codec context, frame and packet. Check ok() before the first Decode, and pass the units
// in stream order, because pictures between key frames build on earlier ones.
class Decoder {
 public:
  explicit Decoder(VideoCodec codec) {
    // AV1 is looked up by name so that the choice does not depend on which AV1 decoder libavcodec
    // lists first; its own one needs hardware acceleration.
    const AVCodec* decoder = codec == VideoCodec::kH264 ? avcodec_find_decoder(AV_CODEC_ID_H264)
                                                        : avcodec_find_decoder_by_name("libdav1d");
    if (decoder == nullptr) {
      return;
    }
    context_ = avcodec_alloc_context3(decoder);
    if (avcodec_open2(context_, decoder, nullptr) < 0) {
      // This also sets context_ back to null, which is how ok() learns that opening failed.
      avcodec_free_context(&context_);
    }
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
  }
  ~Decoder() {
    // These three calls accept a null object, so the destructor also works after a constructor
    // that returned early.
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    avcodec_free_context(&context_);
  }
  bool ok() const { return context_ != nullptr; }

  // Decodes one unit (as the player reassembles it: Annex B NAL units, or
  // OBUs with size fields) and returns the luma of the picture it gave.
  bool Decode(const MediaUnit& unit, VideoCodec codec, std::vector<uint8_t>* luma) {
    std::vector<uint8_t> data;
    for (const std::vector<uint8_t>& part : unit.parts) {
      if (codec == VideoCodec::kH264) {
        data.insert(data.end(), {0, 0, 0, 1});
      }
      data.insert(data.end(), part.begin(), part.end());
    }
    // The packet only points into data and has no buffer of its own, so av_packet_free later
    // leaves the vector's memory alone.
    packet_->data = data.data();
    packet_->size = static_cast<int>(data.size());
    if (avcodec_send_packet(context_, packet_) < 0) {
      return false;
    }
    // One picture is expected for each unit at once. A decoder that wants more input first returns
    // a negative code here too, and that counts as a failure.
    if (avcodec_receive_frame(context_, frame_) < 0) {
      return false;
    }
    luma->clear();
    for (int y = 0; y < frame_->height; ++y) {
      // linesize can be larger than the width because of padding, so rows are copied one by one.
      // The result is packed: pixel (x, y) is at y * width + x.
      const uint8_t* row = frame_->data[0] + y * frame_->linesize[0];
      luma->insert(luma->end(), row, row + frame_->width);
    }
    // MeanAbsoluteDifference steps through rows by kWidth, so another width would make it compare
    // the wrong pixels.
    EXPECT_EQ(frame_->width, kWidth);
    av_frame_unref(frame_);
    return true;
  }

 private:
  AVCodecContext* context_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
};

// Both pictures must be packed luma planes kWidth wide, and the box must lie inside them: nothing
// here checks bounds. The result is in luma levels per pixel.
double MeanAbsoluteDifference(const std::vector<uint8_t>& a,
                              const std::vector<uint8_t>& b,
                              const TextBox& box) {
  double sum = 0;
  for (int y = box.y; y < box.y + box.height; ++y) {
    for (int x = box.x; x < box.x + box.width; ++x) {
      // The bytes widen to int before the subtraction, so 10 - 200 gives -190 and counts as 190.
      sum += std::abs(a[y * kWidth + x] - b[y * kWidth + x]);
    }
  }
  return sum / (box.width * box.height);
}

GeneratedSourceConfig SmallConfig(VideoCodec codec) {
  GeneratedSourceConfig config;
  config.video.codec = codec;
  config.video.width = kWidth;
  config.video.height = kHeight;
  config.video.fps = 30;
  config.video.bitrate_kbps = 800;
  config.video.keyframe_interval_frames = 10;
  // The end is exclusive: pictures 0 to 24 here and audio frames 0 to 49 below, which are the last
  // positions CheckPictures expects. With a key frame every 10, the keys are 0, 10 and 20.
  config.video_frames = UnitRange{0, 25};
  config.audio_frames = UnitRange{0, 50};
  return config;
}

// Returns void because the ASSERT macros need it; a fatal failure leaves only this function.
void CheckPictures(VideoCodec codec) {
  std::string error;
  std::unique_ptr<GeneratedSource> source = GeneratedSource::Create(SmallConfig(codec), &error);
  ASSERT_NE(source, nullptr) << error;
  const SourceInfo& info = source->info();
  if (codec == VideoCodec::kH264) {
    ASSERT_FALSE(info.sps.empty());
    ASSERT_FALSE(info.pps.empty());
    EXPECT_EQ(NalType(info.sps[0]), kNalSps);
    EXPECT_EQ(info.video_encoder, "libx264");
  } else {
    ASSERT_FALSE(info.sequence_header.empty());
    EXPECT_EQ(ObuType(info.sequence_header[0]), kObuSequenceHeader);
  }
  Decoder decoder(codec);
  ASSERT_TRUE(decoder.ok());
  const TextBox counter = CounterBox(kWidth, kHeight);
  std::vector<std::vector<uint8_t>> pictures;
  std::vector<int64_t> keys;
  int64_t last_audio = -1;
  int64_t last_video = -1;
  MediaUnit unit;
  while (source->Next(&unit)) {
    if (unit.kind == MediaKind::kAudio) {
      // last_audio holds a position and starts at -1. The first frame is expected at -1 + 1 + 0 =
      // 0, each later one a full frame of samples after the last.
      EXPECT_EQ(unit.position, last_audio + 1 + (last_audio < 0 ? 0 : kAudioSamplesPerFrame - 1));
      last_audio = unit.position;
      continue;
    }
    // last_video counts pictures, not ticks: the first is expected at (-1 + 1) * 3000 = 0, the
    // next at 3000.
    EXPECT_EQ(unit.position, (last_video + 1) * 3000) << "90 kHz, 30 pictures a second";
    ++last_video;
    if (unit.key) {
      keys.push_back(last_video);
      // Parameter sets travel with every key frame.
      const uint8_t first = unit.parts.front()[0];
      EXPECT_EQ(codec == VideoCodec::kH264 ? NalType(first) : ObuType(first),
                codec == VideoCodec::kH264 ? kNalSps : kObuSequenceHeader);
      EXPECT_EQ(unit.new_sequence, codec == VideoCodec::kAv1);
    }
    if (codec == VideoCodec::kH264) {
      int slices = 0;
      for (const std::vector<uint8_t>& nal : unit.parts) {
        // Each comparison adds 0 or 1, so parameter sets and other NAL units are not counted.
        slices += NalType(nal[0]) == kNalSlice || NalType(nal[0]) == kNalIdr;
      }
      EXPECT_EQ(slices, 1) << "one slice per picture";
    }
    std::vector<uint8_t> luma;
    // Fatal, because a skipped picture would shift the indexes of those stored after it.
    ASSERT_TRUE(decoder.Decode(unit, codec, &luma)) << "picture " << last_video;
    pictures.push_back(std::move(luma));
  }
  EXPECT_TRUE(source->error().empty()) << source->error();
  EXPECT_EQ(last_video, 24);
  EXPECT_EQ(last_audio, 49 * kAudioSamplesPerFrame);
  EXPECT_EQ(keys, (std::vector<int64_t>{0, 10, 20}));
  ASSERT_EQ(pictures.size(), 25u);
  // Every picture's counter differs from the one before; the counter area
  // of two pictures with the same count would not.
  for (size_t i = 1; i < pictures.size(); ++i) {
    EXPECT_GT(MeanAbsoluteDifference(pictures[i - 1], pictures[i], counter), 1.0) << i;
  }
}

TEST(GeneratedSourceTest, H264PicturesCountAndMove) {
  CheckPictures(VideoCodec::kH264);
}

TEST(GeneratedSourceTest, Av1PicturesCountAndMove) {
  if (VideoEncoder::Av1EncoderNames().empty()) {
    GTEST_SKIP() << "no AV1 encoder in this libavcodec";
  }
  CheckPictures(VideoCodec::kAv1);
}

TEST(GeneratedSourceTest, PicturesCutInTheSlicesAndTileGroupsAskedFor) {
  struct Case {
    VideoCodec codec;
    const char* encoder;
    // H.264 leaves this at 0, since its count accepts two NAL types and does not read the field.
    uint8_t type;  // The part counted: a slice, or a tile group (OBU type 4).
  } cases[] = {{VideoCodec::kH264, "libx264", 0}, {VideoCodec::kAv1, "libaom-av1", 4}};
  for (const Case& c : cases) {
    GeneratedSourceConfig config = SmallConfig(c.codec);
    config.video.slices = 4;
    config.video.av1_tile_groups = 2;
    config.video.av1_encoder = c.encoder;
    // Without audio each unit is a picture, so the loop below needs no check of the kind.
    config.audio = false;
    std::string error;
    std::unique_ptr<GeneratedSource> source = GeneratedSource::Create(config, &error);
    ASSERT_NE(source, nullptr) << error;
    MediaUnit unit;
    int pictures = 0;
    while (source->Next(&unit)) {
      int counted = 0;
      for (const std::vector<uint8_t>& part : unit.parts) {
        counted += c.codec == VideoCodec::kH264
                       ? (NalType(part[0]) == kNalSlice || NalType(part[0]) == kNalIdr)
                       : ObuType(part[0]) == c.type;
      }
      EXPECT_EQ(counted, c.codec == VideoCodec::kH264 ? 4 : 2) << c.encoder << " " << pictures;
      ++pictures;
    }
    EXPECT_EQ(pictures, 25) << c.encoder;
  }
}

// The frequency with the most energy among `candidates` (Goertzel).
int StrongestFrequency(const std::vector<float>& samples, std::vector<int> candidates) {
  int best = 0;
  // Below any real power, so the first candidate is taken even for silence. A tie keeps the
  // earlier candidate, and an empty list returns 0.
  double best_power = -1;
  for (int hz : candidates) {
    const double coefficient = 2 * std::cos(2 * std::numbers::pi * hz / kAudioClockRate);
    double s1 = 0;
    double s2 = 0;
    for (float x : samples) {
      const double s = x + coefficient * s1 - s2;
      s2 = s1;
      s1 = s;
    }
    // The squared magnitude at hz, not scaled by length. It can be compared here because all
    // candidates run over the same samples.
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    if (power > best_power) {
      best_power = power;
      best = hz;
    }
  }
  return best;
}

TEST(GeneratedSourceTest, ToneAndBeepDecodeFromOpus) {
  GeneratedSourceConfig config;
  config.video.codec = VideoCodec::kNone;
  config.audio_frames = UnitRange{0, 75};  // 1.5 s: a beep at 0 and at 1 s.
  std::string error;
  std::unique_ptr<GeneratedSource> source = GeneratedSource::Create(config, &error);
  ASSERT_NE(source, nullptr) << error;
  int status = 0;
  // One decoder serves the whole stream, since Opus carries state from packet to packet.
  OpusDecoder* decoder = opus_decoder_create(kAudioClockRate, 2, &status);
  ASSERT_EQ(status, OPUS_OK);
  std::vector<float> left;
  MediaUnit unit;
  while (source->Next(&unit)) {
    ASSERT_EQ(unit.kind, MediaKind::kAudio);
    ASSERT_EQ(unit.parts.size(), 1u);
    int16_t pcm[kAudioSamplesPerFrame * 2];
    // opus_decode takes and returns samples per channel, so the frame size is not doubled although
    // pcm holds two channels.
    ASSERT_EQ(opus_decode(decoder, unit.parts[0].data(), static_cast<int>(unit.parts[0].size()),
                          pcm, kAudioSamplesPerFrame, 0),
              kAudioSamplesPerFrame)
        << "every packet is one 20 ms frame";
    for (int i = 0; i < kAudioSamplesPerFrame; ++i) {
      // The channels are interleaved, left first, so the even indexes are the left one.
      left.push_back(pcm[2 * i]);
    }
  }
  opus_decoder_destroy(decoder);
  ASSERT_EQ(left.size(), 75u * kAudioSamplesPerFrame);
  // Opus delays by a few ms: look well inside each part.
  auto slice = [&](int from_ms, int to_ms) {
    // 48 samples a millisecond: slice(20, 90) covers samples 960 up to, not including, 4320.
    return std::vector<float>(left.begin() + from_ms * 48, left.begin() + to_ms * 48);
  };
  // The beep has to outweigh the tone from 20 to 90 ms after each full second, and the tone has to
  // lead again from 300 ms. A longer or shorter beep may need other limits here.
  EXPECT_EQ(StrongestFrequency(slice(20, 90), {kToneHz, kBeepHz, 1000}), kBeepHz);
  EXPECT_EQ(StrongestFrequency(slice(300, 900), {kToneHz, kBeepHz, 1000}), kToneHz);
  EXPECT_EQ(StrongestFrequency(slice(1020, 1090), {kToneHz, kBeepHz, 1000}), kBeepHz);
}

}  // namespace
}  // namespace service::media

/*
 * Feeds Opus packets made by the fixture to the decoder and compares its PCM byte for byte with a
 * reference decoding of the same packets. The order of use is CreateFormatDescription, Open, then
 * Decompression for each packet, after which GetLength, GetBytes and GetAveragePoint describe the
 * result. Opus carries state from one packet to the next, so a match depends on feeding the same
 * sequence from a fresh start. The remaining tests fix what these getters report when a packet
 * cannot be decoded or Open has refused the format.
 */
#include "audio/audio_decoder.h"

#include <gtest/gtest.h>

#include <cstring>

#include "opus_fixture.h"

namespace {

using audio_test::DecodeAll;
using audio_test::EncodeTone;
using audio_test::Packet;

// At 48000 Hz, 20 ms are 48000 / 50 = 960 frames, the unit of the offsets and lengths below.
constexpr talvor::AudioParameter kOpusStereo = {talvor::AudioCodingFormat::Opus, 2, 48000};

// Twice the mean of the interleaved samples, truncated, low 16 bits.
int32_t ExpectedAveragePoint(const int16_t* pcm, int samples) {
  // Summed as float because the result is compared exactly: another type could round differently
  // and miss by one.
  float sum = 0;
  for (int i = 0; i < samples; ++i) {
    sum += static_cast<float>(pcm[i]);
  }
  // `samples` counts both channels. A mean of 100.4 gives 200.8 and so 200, while a mean of 20000
  // gives 40000, which does not fit 16 bits and becomes 40000 - 65536 = -25536.
  return static_cast<int16_t>(static_cast<int32_t>(sum * 2 / static_cast<float>(samples)));
}

TEST(AudioDecoderTest, DecodesTwentyMillisecondsToTheReferencePcm) {
  const std::vector<Packet> packets = EncodeTone(5, 1000, 12000);
  const std::vector<int16_t> reference = DecodeAll(packets);

  AudioDecoder decoder;
  decoder.CreateFormatDescription(kOpusStereo);
  ASSERT_TRUE(decoder.Open());
  for (size_t i = 0; i < packets.size(); ++i) {
    decoder.Decompression(packets[i].data(), static_cast<uint32_t>(packets[i].size()));
    ASSERT_EQ(decoder.GetLength(), 3840);  // 960 frames of two 16-bit samples
    // Counted in samples, not bytes: packet 1 starts at 1920.
    const int16_t* expected = reference.data() + i * 960 * 2;
    EXPECT_EQ(std::memcmp(decoder.GetBytes(), expected, 3840), 0) << "packet " << i;
    EXPECT_EQ(decoder.GetAveragePoint(), ExpectedAveragePoint(expected, 960 * 2));
  }
}

TEST(AudioDecoderTest, AveragePointIsTwiceTheMeanSample) {
  // A square wave far below the encoder's DC filter keeps a mean through the
  // codec; the level must follow it in sign and size.
  struct Case {
    double amplitude;
  } cases[] = {{8000}, {-8000}};
  for (const Case& c : cases) {
    int error = 0;
    OpusEncoder* encoder = opus_encoder_create(48000, 2, OPUS_APPLICATION_AUDIO, &error);
    opus_encoder_ctl(encoder, OPUS_SET_BITRATE(256000));
    // One constant value throughout, because the positive and negative halves of a tone would
    // cancel out and leave a mean near zero.
    std::vector<int16_t> pcm(960 * 2, static_cast<int16_t>(c.amplitude));
    uint8_t packet[4000];
    const int bytes = opus_encode(encoder, pcm.data(), 960, packet, sizeof(packet));
    opus_encoder_destroy(encoder);

    AudioDecoder decoder;
    decoder.CreateFormatDescription(kOpusStereo);
    ASSERT_TRUE(decoder.Open());
    decoder.Decompression(packet, static_cast<uint32_t>(bytes));
    ASSERT_EQ(decoder.GetLength(), 3840);
    const auto* decoded = reinterpret_cast<const int16_t*>(decoder.GetBytes());
    const int32_t level = decoder.GetAveragePoint();
    // The codec is lossy, so the level is checked against the PCM that came out, not against the
    // amplitude that went in.
    EXPECT_EQ(level, ExpectedAveragePoint(decoded, 960 * 2));
    // The first packet rises from silence: clearly the amplitude's sign.
    EXPECT_GT(level * c.amplitude, 0);
  }
}

TEST(AudioDecoderTest, UndecodablePacketGivesSilenceAndKeepsTheLastLevel) {
  const std::vector<Packet> packets = EncodeTone(3, 1000, 12000);
  AudioDecoder decoder;
  decoder.CreateFormatDescription(kOpusStereo);
  ASSERT_TRUE(decoder.Open());
  for (const Packet& packet : packets) {
    decoder.Decompression(packet.data(), static_cast<uint32_t>(packet.size()));
  }
  const int32_t last_level = decoder.GetAveragePoint();

  struct Case {
    const char* name;
    Packet packet;
  } cases[] = {
      {"empty packet", {}},
      {"code 3 packet without its count byte", {0xFB}},
      {"frame count above 120 ms", {0xFB, 0x3F, 0x00}},
  };
  for (const Case& c : cases) {
    // libopus takes a null or zero-length packet as a lost one and makes up samples to cover the
    // gap. The decoder must not pass that on: the length has to be 0, as for a malformed packet.
    decoder.Decompression(c.packet.data(), static_cast<uint32_t>(c.packet.size()));
    EXPECT_EQ(decoder.GetLength(), 0) << c.name;
    EXPECT_EQ(decoder.GetAveragePoint(), last_level) << c.name;
    const auto* pcm = reinterpret_cast<const int16_t*>(decoder.GetBytes());
    // 5760 frames are 120 ms at 48 kHz, the longest an Opus packet can be. The buffer must hold
    // that much even when the length is 0, and be all zeros, so nothing of the last good packet is
    // left in it.
    EXPECT_EQ(audio_test::Rms(pcm, 5760 * 2), 0) << c.name;
  }
  decoder.Decompression(nullptr, 10);
  EXPECT_EQ(decoder.GetLength(), 0);
}

TEST(AudioDecoderTest, OnlyOpusOpens) {
  const std::vector<Packet> packets = EncodeTone(2, 1000, 12000);
  AudioDecoder decoder;
  decoder.CreateFormatDescription(kOpusStereo);
  ASSERT_TRUE(decoder.Open());
  decoder.Decompression(packets[0].data(), static_cast<uint32_t>(packets[0].size()));
  const int32_t level = decoder.GetAveragePoint();
  // A copy, since the pointer from GetBytes leads to the decoder's own buffer, which a later
  // packet may overwrite.
  std::vector<uint8_t> before(decoder.GetBytes(), decoder.GetBytes() + 3840);

  decoder.CreateFormatDescription({static_cast<talvor::AudioCodingFormat>(2), 2, 48000});
  EXPECT_FALSE(decoder.Open());
  // After a refused Open a packet is ignored altogether: length, level and samples stay those of
  // packet 0. This differs from an undecodable packet on an open decoder, which sets the length to
  // 0.
  decoder.Decompression(packets[1].data(), static_cast<uint32_t>(packets[1].size()));
  EXPECT_EQ(decoder.GetLength(), 3840);
  EXPECT_EQ(decoder.GetAveragePoint(), level);
  EXPECT_EQ(std::memcmp(decoder.GetBytes(), before.data(), 3840), 0);
  decoder.Close();
}

TEST(AudioDecoderTest, RejectsParametersLibopusRefuses) {
  AudioDecoder decoder;
  // libopus decodes to 8, 12, 16, 24 or 48 kHz and to one or two channels, so first the rate and
  // then the channel count is out of range.
  decoder.CreateFormatDescription({talvor::AudioCodingFormat::Opus, 2, 44100});
  EXPECT_FALSE(decoder.Open());
  decoder.CreateFormatDescription({talvor::AudioCodingFormat::Opus, 6, 48000});
  EXPECT_FALSE(decoder.Open());
  const Packet packet = EncodeTone(1, 1000, 12000)[0];
  decoder.Decompression(packet.data(), static_cast<uint32_t>(packet.size()));
  // Nothing was ever decoded here, so there is no earlier length to keep.
  EXPECT_EQ(decoder.GetLength(), 0);
}

TEST(AudioDecoderTest, ReopenGivesAFreshDecoder) {
  const std::vector<Packet> packets = EncodeTone(4, 1000, 12000);
  // The reference starts at packet 2 with no history. If anything of packet 0 survived Close and
  // Open, the decoder would predict from it and the samples would differ.
  const std::vector<int16_t> reference = DecodeAll({packets[2], packets[3]});
  AudioDecoder decoder;
  decoder.CreateFormatDescription(kOpusStereo);
  ASSERT_TRUE(decoder.Open());
  decoder.Decompression(packets[0].data(), static_cast<uint32_t>(packets[0].size()));
  decoder.Close();
  ASSERT_TRUE(decoder.Open());
  ASSERT_TRUE(decoder.Open());  // twice: the first decoder is released, not leaked
  decoder.Decompression(packets[2].data(), static_cast<uint32_t>(packets[2].size()));
  EXPECT_EQ(std::memcmp(decoder.GetBytes(), reference.data(), 3840), 0);
}

}  // namespace

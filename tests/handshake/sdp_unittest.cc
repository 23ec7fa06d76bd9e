// PullStream::ParseSdp over hand-written session descriptions, keyed the way
// the service keys its own (handshake_harness.h). What the channels' keys,
// SSRCs and join indexes let through is checked against a loopback peer
// (tests/hostile/recorded_session_test.cc).

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>

#include "audio/audio_render.h"
#include "base64.h"
#include "globals.h"
#include "handshake_harness.h"
#include "pull_stream.h"
#include "video/video_render.h"

namespace {

using handshake_test::CryptoLine;
using handshake_test::kBlob;
using handshake_test::KeyLine;
using handshake_test::MasterKey;

constexpr char kAudioHead[] = "m=audio 9 RTP/SAVP 111\r\na=rtpmap:111 opus/48000/2\r\n";
constexpr char kVideoHead[] = "m=video 9 RTP/SAVP 96\r\na=rtpmap:96 H264/90000\r\n";

// What each render was given: the presentation start its frames are placed
// from and the range end that completes a window (the range start is not
// needed by either).
void ExpectTimelines(PullStream& s, std::array<int64_t, 2> audio, std::array<int64_t, 2> video) {
  EXPECT_EQ(s.audio_render()->timeline_position(), audio[0]);
  EXPECT_EQ(s.audio_render()->range_end(), audio[1]);
  EXPECT_EQ(s.video_render()->timeline_position(), video[0]);
  EXPECT_EQ(s.video_render()->range_end(), video[1]);
}

struct SdpCase {
  const char* name;
  std::function<std::string()> sdp;
  std::function<void(PullStream&)> check;
};

class SdpTest : public ::testing::Test {
 protected:
  void SetUp() override { handshake_test::InitSrtpOnce(); }

  // Parses `sdp` on a fresh controller; `check` sees the result.
  static void Run(const std::string& sdp, const std::function<void(PullStream&)>& check) {
    PullStream stream;
    ASSERT_TRUE(stream.Init());
    EXPECT_TRUE(stream.ParseSdp(sdp.c_str()));
    check(stream);
    stream.UnInit();
  }
};

TEST_F(SdpTest, Patterns) {
  const MasterKey key;
  const SdpCase cases[] = {
      {"rtpmap with and without channels", [] { return std::string(kAudioHead) + kVideoHead; },
       [](PullStream& s) {
         EXPECT_STREQ(s.media(0).encoding_name, "opus");
         EXPECT_EQ(s.media(0).clock_rate, 48000);
         EXPECT_EQ(s.media(0).channel_count, 2);
         EXPECT_EQ(s.media(0).payload_type, 111);
         EXPECT_STREQ(s.media(1).encoding_name, "H264");
         EXPECT_EQ(s.media(1).clock_rate, 90000);
         EXPECT_EQ(s.media(1).channel_count, 0);
       }},
      {"a later rtpmap replaces the whole name",
       [] {
         return std::string(
             "m=audio 9 RTP/SAVP 111\na=rtpmap:111 multiopus/48000/6\n"
             "a=rtpmap:111 opus/44100\n");
       },
       [](PullStream& s) {
         EXPECT_STREQ(s.media(0).encoding_name, "opus");
         EXPECT_EQ(s.media(0).clock_rate, 44100);
         EXPECT_EQ(s.media(0).channel_count, 6);
       }},
      {"playback type, duration and ranges",
       [] {
         return std::string(
             "a=type:playback\r\na=duration:20000\r\n"
             "a=presentation-timestamp-range:5/7\r\n"
             "a=timestamp-range:10/20-960/3000\r\n");
       },
       [](PullStream& s) {
         EXPECT_EQ(s.stream_type(), talvor::StreamType::Playback);
         EXPECT_EQ(s.duration(), 20000);
         ExpectTimelines(s, {5, 960}, {7, 3000});
         EXPECT_STREQ(s.media(0).encoding_name, "");
       }},
      {"live type", [] { return std::string("a=type:live\r\n"); },
       [](PullStream& s) { EXPECT_EQ(s.stream_type(), talvor::StreamType::Live); }},
      {"mirroring is only switched on",
       [] {
         return std::string(kVideoHead) +
                "a=mirror-horizontal:1\r\na=mirror-horizontal:0\r\na=mirror-vertical:2\r\n"
                "a=orientation:1\r\na=rotate:90\r\n";
       },
       [](PullStream& s) {
         EXPECT_EQ(s.video_render()->mirror_horizontal(), 1);
         EXPECT_EQ(s.video_render()->mirror_vertical(), 0);
         EXPECT_EQ(s.video_render()->orientation(), 1);
         EXPECT_EQ(s.video_render()->rotate(), 90);
       }},
      {"a third m= line ends the description",
       [] {
         return std::string(kAudioHead) + kVideoHead +
                "m=application 9 RTP/AVP 100\r\na=type:playback\r\n";
       },
       [](PullStream& s) {
         EXPECT_STREQ(s.media(0).encoding_name, "opus");
         EXPECT_STREQ(s.media(1).encoding_name, "H264");
         EXPECT_EQ(s.stream_type(), talvor::StreamType::Live);
       }},
      {"a text of 8192 bytes reads as empty",
       [] { return std::string(kAudioHead) + std::string(8192, 'x'); },
       [](PullStream& s) {
         EXPECT_STREQ(s.media(0).encoding_name, "");
         EXPECT_EQ(s.media(0).media_type, 0);
       }},
      // Written by hand, not captured: Base64 of the first four bytes of a
      // Constrained Baseline level 3.1 SPS (67 42 c0 1f) and of a five-byte
      // PPS (68 cb 83 cb 20); the description is copied, not decoded.
      {"parameter sets with and without a space",
       [] {
         return std::string(kVideoHead) +
                "a=fmtp:96 packetization-mode=1; sprop-parameter-sets=Z0LAHw==,aMuDyyA=\r\n";
       },
       [](PullStream& s) {
         const uint8_t sps[] = {0x67, 0x42, 0xc0, 0x1f};
         const uint8_t pps[] = {0x68, 0xcb, 0x83, 0xcb, 0x20};
         ASSERT_EQ(s.video_render()->sps_size(), 4);
         EXPECT_EQ(std::memcmp(s.video_render()->sps(), sps, 4), 0);
         ASSERT_EQ(s.video_render()->pps_size(), 5);
         EXPECT_EQ(std::memcmp(s.video_render()->pps(), pps, 5), 0);
       }},
      {"parameter sets right after the semicolon",
       [] {
         return std::string(kVideoHead) +
                "a=fmtp:96 packetization-mode=1;sprop-parameter-sets=Z0LAHw==,aMuDyyA=\r\n";
       },
       [](PullStream& s) { EXPECT_EQ(s.video_render()->sps_size(), 4); }},
      // The SSRC it keys is what the loopback peer's tests check.
      {"attributes before the first m= line belong to the first section",
       [&] {
         return std::string("a=ssrc:77 cname:x\r\n") + KeyLine(kBlob) + kAudioHead +
                CryptoLine("AES_CM_128_HMAC_SHA1_32", key.bytes, kBlob);
       },
       [](PullStream& s) { EXPECT_TRUE(s.has_audio()); }},
      {"other media kinds are kept but not set up",
       [] { return std::string("m=text 9 RTP/AVP 300\r\n"); },
       [](PullStream& s) {
         EXPECT_EQ(s.media(0).media_type, 0);
         EXPECT_EQ(s.media(0).payload_type, 300 & 0xFF);
         EXPECT_FALSE(s.has_audio());
       }},
  };
  for (const SdpCase& c : cases) {
    SCOPED_TRACE(c.name);
    Run(c.sdp(), c.check);
  }
}

TEST_F(SdpTest, WithoutTheSrtpLibraryNoMediumIsSetUp) {
  const MasterKey key;
  const std::string sdp = KeyLine(kBlob) + kAudioHead + "a=ssrc:9\r\n" +
                          CryptoLine("AES_CM_128_HMAC_SHA1_32", key.bytes, kBlob);
  g_init = false;
  Run(sdp, [](PullStream& s) { EXPECT_FALSE(s.has_audio()); });
  g_init = true;
}

// Protected media need a key: without a crypto line, or with key parameters
// too short for a master key and salt, the section is refused like one of
// an unknown kind instead of being keyed with zeros.
TEST_F(SdpTest, ProtectedSectionsWithoutAUsableKeyAreRefused) {
  const MasterKey key;
  const std::string short_key = std::string("a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:") +
                                Base64Encode(key.bytes, 20) + "\r\n";
  const SdpCase cases[] = {
      {"audio without a crypto line", [] { return KeyLine(kBlob) + kAudioHead + "a=ssrc:9\r\n"; },
       [](PullStream& s) {
         EXPECT_FALSE(s.has_audio());
         EXPECT_EQ(s.media(0).media_type, 0);
       }},
      {"audio with a short key",
       [&] { return KeyLine(kBlob) + kAudioHead + "a=ssrc:9\r\n" + short_key; },
       [](PullStream& s) {
         EXPECT_FALSE(s.has_audio());
         EXPECT_EQ(s.media(0).media_type, 0);
       }},
      {"SRTP video with a short key",
       [&] { return KeyLine(kBlob) + kVideoHead + "a=ssrc:5\r\n" + short_key; },
       [](PullStream& s) {
         EXPECT_FALSE(s.has_video());
         EXPECT_EQ(s.media(0).media_type, 0);
       }},
      {"the other medium still plays",
       [&] {
         return KeyLine(kBlob) + kAudioHead + "a=ssrc:9\r\n" + kVideoHead + "a=ssrc:5\r\n" +
                CryptoLine("AES_CM_128_HMAC_SHA1_80", key.bytes, kBlob);
       },
       [](PullStream& s) {
         EXPECT_FALSE(s.has_audio());
         EXPECT_TRUE(s.has_video());
       }},
  };
  for (const SdpCase& c : cases) {
    SCOPED_TRACE(c.name);
    Run(c.sdp(), c.check);
  }
}

// Timeline values are refused (left 0) when they lie outside 0..2^52 or do
// not fit 64 bits, before any render adds to them.
TEST_F(SdpTest, TimelineValuesOutOfRangeAreRefused) {
  const SdpCase cases[] = {
      {"largest 64-bit presentation start",
       [] {
         return std::string(
             "a=type:playback\r\n"
             "a=presentation-timestamp-range:9223372036854775807/7\r\n");
       },
       [](PullStream& s) {
         ExpectTimelines(s, {0, 0}, {0, 0});
       }},
      {"past 64 bits and negative",
       [] {
         return std::string(
             "a=presentation-timestamp-range:5/99999999999999999999999\r\n"
             "a=timestamp-range:-10/20-960/3000\r\n");
       },
       [](PullStream& s) {
         ExpectTimelines(s, {5, 0}, {0, 0});
       }},
      {"the bound itself is taken",
       [] { return std::string("a=timestamp-range:1/2-4503599627370496/4\r\n"); },
       [](PullStream& s) {
         ExpectTimelines(s, {0, 4503599627370496}, {0, 4});
       }},
      {"a duration out of range keeps the last one",
       [] { return std::string("a=duration:20000\r\na=duration:9223372036854775807\r\n"); },
       [](PullStream& s) { EXPECT_EQ(s.duration(), 20000); }},
  };
  for (const SdpCase& c : cases) {
    SCOPED_TRACE(c.name);
    Run(c.sdp(), c.check);
  }
}

// A reconnection whose description has fewer sections leaves no entry of
// the earlier one in the media table.
TEST_F(SdpTest, FewerSectionsClearTheRestOfTheTable) {
  PullStream stream;
  ASSERT_TRUE(stream.Init());
  EXPECT_TRUE(stream.ParseSdp((std::string(kAudioHead) + kVideoHead).c_str()));
  EXPECT_EQ(stream.media(1).media_type, 2);
  EXPECT_TRUE(stream.ParseSdp(kAudioHead));
  EXPECT_EQ(stream.media(1).media_type, 0);
  EXPECT_STREQ(stream.media(1).encoding_name, "");
  EXPECT_TRUE(stream.ParseSdp(nullptr));
  EXPECT_EQ(stream.media(0).media_type, 0);
  stream.UnInit();
}

}  // namespace

// PullStream::ParseSdp over hand-written session descriptions, keyed the way
// the service keys its own (handshake_harness.h), judged by what the host
// and the renders get: the streams announced to the host, the renders'
// settings, the stream type they are given and the playback windows asked
// for. What the channels' keys, SSRCs, payload types and join indexes let
// through is checked against a loopback peer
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

// `section` with the key lines protected audio needs to be taken.
std::string Keyed(const std::string& section) {
  const MasterKey key;
  return KeyLine(kBlob) + section + CryptoLine("AES_CM_128_HMAC_SHA1_32", key.bytes, kBlob);
}

// What the controller told the host about the streams (the kind-0 record).
talvor::PlayerStats Announced(PullStream& s, const handshake_test::Player& player) {
  s.DoStats();
  return player.announced();
}

// The stream type a receive pass gives the renders (no connection: the pass
// ends at its first read).
talvor::StreamType TypeGiven(PullStream& s) {
  s.DoPacket();
  return s.video_render()->stream_type();
}

// The end (ms) of the last playback window the controller asks for, which
// is the recording's length rounded up to whole seconds; -1 when it asks
// for none.
int64_t LastWindowEnd(PullStream& s) {
  int64_t end = -1;
  for (int i = 0; i < 64 && s.SetPlaybackParam(); ++i) {
    end = s.end_timestamp();
    s.AdvancePlaybackWindow();
  }
  return end;
}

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
  std::function<void(PullStream&, const talvor::PlayerStats& announced)> check;
};

class SdpTest : public ::testing::Test {
 protected:
  void SetUp() override { handshake_test::InitSrtpOnce(); }

  // Parses `sdp` on a fresh controller; `check` sees the result and the
  // streams it announced.
  static void Run(
      const std::string& sdp,
      const std::function<void(PullStream&, const talvor::PlayerStats& announced)>& check) {
    handshake_test::Player player;
    PullStream stream;
    player.Attach(&stream);
    ASSERT_TRUE(stream.Init());
    EXPECT_TRUE(stream.ParseSdp(sdp.c_str()));
    check(stream, Announced(stream, player));
    stream.UnInit();
  }
};

TEST_F(SdpTest, Patterns) {
  const MasterKey key;
  const SdpCase cases[] = {
      {"rtpmap with and without channels", [] { return Keyed(kAudioHead) + kVideoHead; },
       [](PullStream&, const talvor::PlayerStats& a) {
         EXPECT_TRUE(a.has_audio_stream);
         EXPECT_STREQ(a.audio_codec, "Opus");
         EXPECT_EQ(a.audio_sample_rate, 48000);
         EXPECT_EQ(a.audio_channel, 2);
         EXPECT_TRUE(a.has_video_stream);
         EXPECT_STREQ(a.video_codec, "H.264");
       }},
      {"a later rtpmap replaces the whole name",
       [] {
         return Keyed(
             "m=audio 9 RTP/SAVP 111\na=rtpmap:111 multiopus/48000/6\n"
             "a=rtpmap:111 opus/44100\n");
       },
       [](PullStream&, const talvor::PlayerStats& a) {
         EXPECT_STREQ(a.audio_codec, "Opus");
         EXPECT_EQ(a.audio_sample_rate, 44100);
         EXPECT_EQ(a.audio_channel, 6);
       }},
      {"playback type, duration and ranges",
       [] {
         return std::string(
             "a=type:playback\r\na=duration:20000\r\n"
             "a=presentation-timestamp-range:5/7\r\n"
             "a=timestamp-range:10/20-960/3000\r\n");
       },
       [](PullStream& s, const talvor::PlayerStats& a) {
         ExpectTimelines(s, {5, 960}, {7, 3000});
         EXPECT_FALSE(a.has_audio_stream);
         EXPECT_FALSE(a.has_video_stream);
         EXPECT_EQ(TypeGiven(s), talvor::StreamType::Playback);
         EXPECT_EQ(LastWindowEnd(s), 20000);
       }},
      {"live type", [] { return std::string("a=type:live\r\n"); },
       [](PullStream& s, const talvor::PlayerStats&) {
         EXPECT_EQ(TypeGiven(s), talvor::StreamType::Live);
       }},
      {"mirroring is only switched on",
       [] {
         return std::string(kVideoHead) +
                "a=mirror-horizontal:1\r\na=mirror-horizontal:0\r\na=mirror-vertical:2\r\n"
                "a=orientation:1\r\na=rotate:90\r\n";
       },
       [](PullStream& s, const talvor::PlayerStats&) {
         EXPECT_EQ(s.video_render()->mirror_horizontal(), 1);
         EXPECT_EQ(s.video_render()->mirror_vertical(), 0);
         EXPECT_EQ(s.video_render()->orientation(), 1);
         EXPECT_EQ(s.video_render()->rotate(), 90);
       }},
      {"a third m= line ends the description",
       [] {
         return Keyed(kAudioHead) + kVideoHead +
                "m=application 9 RTP/AVP 100\r\na=type:playback\r\n";
       },
       [](PullStream& s, const talvor::PlayerStats& a) {
         EXPECT_STREQ(a.audio_codec, "Opus");
         EXPECT_STREQ(a.video_codec, "H.264");
         EXPECT_EQ(TypeGiven(s), talvor::StreamType::Live);
       }},
      {"a text of 8192 bytes reads as empty",
       [] { return Keyed(kAudioHead) + std::string(8192, 'x'); },
       [](PullStream&, const talvor::PlayerStats& a) {
         EXPECT_FALSE(a.has_audio_stream);
         EXPECT_STREQ(a.audio_codec, "");
       }},
      // Written by hand, not captured: Base64 of the first four bytes of a
      // Constrained Baseline level 3.1 SPS (67 42 c0 1f) and of a five-byte
      // PPS (68 cb 83 cb 20); the description is copied, not decoded.
      {"parameter sets with and without a space",
       [] {
         return std::string(kVideoHead) +
                "a=fmtp:96 packetization-mode=1; sprop-parameter-sets=Z0LAHw==,aMuDyyA=\r\n";
       },
       [](PullStream& s, const talvor::PlayerStats&) {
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
       [](PullStream& s, const talvor::PlayerStats&) {
         EXPECT_EQ(s.video_render()->sps_size(), 4);
       }},
      // The key and SSRC it sets up are what the loopback peer's tests check.
      {"attributes before the first m= line belong to the first section",
       [&] {
         return std::string("a=ssrc:77 cname:x\r\n") + KeyLine(kBlob) + kAudioHead +
                CryptoLine("AES_CM_128_HMAC_SHA1_32", key.bytes, kBlob);
       },
       [](PullStream&, const talvor::PlayerStats& a) { EXPECT_TRUE(a.has_audio_stream); }},
      {"other media kinds are not set up", [] { return std::string("m=text 9 RTP/AVP 300\r\n"); },
       [](PullStream&, const talvor::PlayerStats& a) {
         EXPECT_FALSE(a.has_audio_stream);
         EXPECT_FALSE(a.has_video_stream);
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
  Run(sdp, [](PullStream& s, const talvor::PlayerStats&) { EXPECT_FALSE(s.has_audio()); });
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
       [](PullStream&, const talvor::PlayerStats& a) { EXPECT_FALSE(a.has_audio_stream); }},
      {"audio with a short key",
       [&] { return KeyLine(kBlob) + kAudioHead + "a=ssrc:9\r\n" + short_key; },
       [](PullStream&, const talvor::PlayerStats& a) { EXPECT_FALSE(a.has_audio_stream); }},
      {"SRTP video with a short key",
       [&] { return KeyLine(kBlob) + kVideoHead + "a=ssrc:5\r\n" + short_key; },
       [](PullStream&, const talvor::PlayerStats& a) { EXPECT_FALSE(a.has_video_stream); }},
      // That the keyed video plays is what the loopback peer checks.
      {"the other medium still plays",
       [&] {
         return KeyLine(kBlob) + kAudioHead + "a=ssrc:9\r\n" + kVideoHead + "a=ssrc:5\r\n" +
                CryptoLine("AES_CM_128_HMAC_SHA1_80", key.bytes, kBlob);
       },
       [](PullStream& s, const talvor::PlayerStats& a) {
         EXPECT_FALSE(a.has_audio_stream);
         EXPECT_TRUE(a.has_video_stream);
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
       [](PullStream& s, const talvor::PlayerStats&) {
         ExpectTimelines(s, {0, 0}, {0, 0});
       }},
      {"past 64 bits and negative",
       [] {
         return std::string(
             "a=presentation-timestamp-range:5/99999999999999999999999\r\n"
             "a=timestamp-range:-10/20-960/3000\r\n");
       },
       [](PullStream& s, const talvor::PlayerStats&) {
         ExpectTimelines(s, {5, 0}, {0, 0});
       }},
      {"the bound itself is taken",
       [] { return std::string("a=timestamp-range:1/2-4503599627370496/4\r\n"); },
       [](PullStream& s, const talvor::PlayerStats&) {
         ExpectTimelines(s, {0, 4503599627370496}, {0, 4});
       }},
      {"a duration out of range keeps the last one",
       [] { return std::string("a=duration:20000\r\na=duration:9223372036854775807\r\n"); },
       [](PullStream& s, const talvor::PlayerStats&) { EXPECT_EQ(LastWindowEnd(s), 20000); }},
  };
  for (const SdpCase& c : cases) {
    SCOPED_TRACE(c.name);
    Run(c.sdp(), c.check);
  }
}

// A reconnection whose description has fewer sections leaves no entry of
// the earlier one in the media table: the host is not told of a stream the
// new description does not have.
TEST_F(SdpTest, FewerSectionsClearTheRestOfTheTable) {
  handshake_test::Player player;
  PullStream stream;
  player.Attach(&stream);
  ASSERT_TRUE(stream.Init());
  // Each connection starts from a reset record, as on the stream thread.
  const auto reconnect = [&](const char* sdp) {
    stream.Reset();
    EXPECT_TRUE(stream.ParseSdp(sdp));
    return Announced(stream, player);
  };
  EXPECT_TRUE(reconnect((Keyed(kAudioHead) + kVideoHead).c_str()).has_video_stream);
  const talvor::PlayerStats audio_only = reconnect(Keyed(kAudioHead).c_str());
  EXPECT_TRUE(audio_only.has_audio_stream);
  EXPECT_FALSE(audio_only.has_video_stream);
  EXPECT_STREQ(audio_only.video_codec, "");
  EXPECT_TRUE(reconnect(kVideoHead).has_video_stream);
  EXPECT_FALSE(reconnect(nullptr).has_video_stream);
  stream.UnInit();
}

}  // namespace

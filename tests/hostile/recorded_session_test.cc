// The real player against a loopback peer that replays what the development
// service sent one player (data/service-session-h264, see data/README.md),
// as recorded or with its description edited, and against descriptions
// written here whose packets libsrtp protects: what each channel's SSRC,
// key, join index and crypto suite let through is what the renders get.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "audio/opus_fixture.h"
#include "e2e_harness.h"
#include "globals.h"
#include "hostile_peer.h"
#include "video/video_render.h"

namespace {

using Bytes = std::vector<uint8_t>;
using e2e_test::Playing;
using handshake_test::Service;
using hostile_test::HostilePeer;
using hostile_test::PeerLink;

constexpr auto kMediaTimeout = std::chrono::seconds(15);

// A recorded session: the service's two handshake messages and the
// interleaved frames that followed them.
struct Session {
  std::string reply;
  std::string description;
  Bytes media;
};

// Reads a message behind its 4-byte big-endian length at `*at`.
bool ReadMessage(const std::string& bytes, size_t* at, std::string* message) {
  if (bytes.size() - *at < 4) {
    return false;
  }
  uint32_t length = 0;
  for (int i = 0; i < 4; ++i) {
    length = length << 8 | static_cast<uint8_t>(bytes[*at + i]);
  }
  *at += 4;
  if (bytes.size() - *at < length) {
    return false;
  }
  *message = bytes.substr(*at, length);
  *at += length;
  return true;
}

Session LoadSession() {
  std::ifstream file(TALVOR_SOURCE_DIR "/tests/hostile/data/service-session-h264",
                     std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  Session session;
  size_t at = 0;
  EXPECT_TRUE(ReadMessage(bytes, &at, &session.reply) &&
              ReadMessage(bytes, &at, &session.description))
      << "the recording is missing or cut short";
  session.media.assign(bytes.begin() + static_cast<std::ptrdiff_t>(std::min(at, bytes.size())),
                       bytes.end());
  return session;
}

// One interleaved frame: '$', channel, 16-bit big-endian length, packet.
void AppendFrame(uint8_t channel, const Bytes& packet, Bytes* out) {
  const Bytes prefix = {'$', channel, static_cast<uint8_t>(packet.size() >> 8),
                        static_cast<uint8_t>(packet.size())};
  out->insert(out->end(), prefix.begin(), prefix.end());
  out->insert(out->end(), packet.begin(), packet.end());
}

// `sdp` with the number after `attribute` in the section whose m= line
// starts with `section` raised by one.
std::string BumpNumber(const std::string& sdp,
                       const std::string& section,
                       const std::string& attribute) {
  const size_t start = sdp.find(attribute, sdp.find(section));
  EXPECT_NE(start, std::string::npos) << section << " " << attribute;
  const size_t digits = start + attribute.size();
  const size_t end = sdp.find_first_not_of("0123456789", digits);
  const uint64_t number = std::stoull(sdp.substr(digits, end - digits));
  return sdp.substr(0, digits) + std::to_string(number + 1) + sdp.substr(end);
}

class RecordedSessionTest : public testing::Test {
 protected:
  void SetUp() override {
    e2e_test::SetUpProcess();
    session_ = LoadSession();
  }

  // Every connection gets the recorded reply, `description` and, `media_after`
  // later, `media`; the peer then holds the connection until the player
  // leaves it.
  void Serve(const std::string& description,
             const Bytes& media,
             std::chrono::milliseconds media_after = std::chrono::milliseconds(0)) {
    peer_.SetScript([this, description, media, media_after](PeerLink& link) {
      if (!link.ReadRequest() || !link.SendMessage(session_.reply) ||
          !link.SendMessage(description)) {
        return;
      }
      link.Hold(media_after);
      if (link.Send(media.data(), media.size())) {
        link.Hold(std::chrono::seconds(60));
      }
    });
    talvor::SetServicePort(peer_.port());
  }

  // The player at buffer 0 (sound as soon as it arrives).
  static bool StartPlaying(Playing* playing) {
    return playing->Start(talvor::VideoCodingFormat::H264, 0);
  }

  static bool SoundPlayed(const Playing& playing) {
    return playing.viewer.audio_frames_played() > 0;
  }

  // A player of whatever the service setting points at: sound is played and
  // pictures are shown.
  static void PlayUntilSoundAndPictures() {
    Playing playing;
    ASSERT_TRUE(StartPlaying(&playing));
    EXPECT_TRUE(test_support::WaitUntil(
        [&] { return SoundPlayed(playing) && playing.viewer.pictures() > 0; }, kMediaTimeout))
        << playing.viewer.audio_frames_played() << " sounds, " << playing.viewer.pictures()
        << " pictures";
  }

  // Whether the connection ended: its receive loop reported Stopped.
  static bool ConnectionEnded(const Playing& playing) {
    for (const auto& [state, ms] : playing.player.states()) {
      if (state == e2e_test::kStopped) {
        return true;
      }
    }
    return false;
  }

  Session session_;
  // Never asked: every script answers by itself.
  HostilePeer peer_{0};
};

TEST_F(RecordedSessionTest, TheRecordedSessionPlaysSoundAndPictures) {
  ASSERT_FALSE(session_.media.empty());
  Serve(session_.description, session_.media);
  PlayUntilSoundAndPictures();
}

// A channel keyed for another SSRC fails its first packet's authentication,
// which ends the connection before that medium gives anything.
TEST_F(RecordedSessionTest, AChannelOfAnotherSsrcEndsTheConnectionUnplayed) {
  struct Case {
    const char* name;
    const char* section;
    std::function<bool(const Playing&)> played;
  };
  const Case cases[] = {
      {"audio", "m=audio", [](const Playing& p) { return SoundPlayed(p); }},
      {"video", "m=video", [](const Playing& p) { return p.viewer.decoded() > 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Serve(hostile_test::EditDescription(
              session_.description,
              [&](const std::string& sdp) { return BumpNumber(sdp, c.section, "a=ssrc:"); }),
          session_.media);
    Playing playing;
    ASSERT_TRUE(StartPlaying(&playing));
    ASSERT_TRUE(test_support::WaitUntil([&] { return ConnectionEnded(playing); }, kMediaTimeout));
    playing.End();
    EXPECT_FALSE(c.played(playing));
  }
}

// The service's own crypto-suite names, from a live in-process service: the
// audio channel keeps the 32-bit tag whatever its line names, and video
// named with any suite but the 80-bit one comes unprotected.
TEST_F(RecordedSessionTest, SuiteNamesOfTheServiceStillPlay) {
  struct Case {
    const char* name;
    const char* audio_suite;
    const char* video_suite;
  };
  const Case cases[] = {
      {"audio named with the 80-bit suite", "AES_CM_128_HMAC_SHA1_80", "AES_CM_128_HMAC_SHA1_80"},
      {"video named with the 32-bit suite", "AES_CM_128_HMAC_SHA1_32", "AES_CM_128_HMAC_SHA1_32"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service::ServiceConfig config = e2e_test::SmallLiveConfig();
    config.streams[0].audio_suite = c.audio_suite;
    config.streams[0].video_suite = c.video_suite;
    Service service(config);
    PlayUntilSoundAndPictures();
  }
}

// Descriptions written here, keyed the way the service keys its own.
using handshake_test::CryptoLine;
using handshake_test::kBlob;
using handshake_test::KeyLine;
using handshake_test::kZeroBlob;
using handshake_test::MasterKey;
using handshake_test::NumLine;

constexpr char kAudioHead[] = "m=audio 9 RTP/SAVP 111\r\na=rtpmap:111 opus/48000/2\r\n";
// With the parameter sets of the development service's 320x240 H.264
// encoder, copied from the description in
// fuzz/corpus/sdp_parse_fuzzer/service-h264: an IDR slice is taken only
// once a decoder could open for it.
constexpr char kVideoHead[] =
    "m=video 9 RTP/SAVP 96\r\na=rtpmap:96 H264/90000\r\n"
    "a=fmtp:96 packetization-mode=1;sprop-parameter-sets=Z0LADdoFB+hAAAADAEAAAA8jxQqo,aM48gA==\r\n";

// What a written description's channel is sent: `count` packets from its
// join index, protected with `tag` (or not protected).
struct Medium {
  uint8_t channel;  // The section's place in the description.
  bool audio;
  uint32_t ssrc;
  uint64_t join_index;
  bool protect;
  SrtpTag tag;
};

constexpr int kAudioPackets = 50;
constexpr int kVideoPackets = 2;

// 20 ms Opus packets of a tone (libopus, audio/opus_fixture.h) for audio;
// for video, key frames each in a single-NAL packet, written by hand: the
// NAL header of an IDR slice (0x65) and a few bytes, which the decoder need
// not make a picture of but the receive loop must take.
Bytes Packets(const Medium& medium, const MasterKey& key) {
  const std::vector<audio_test::Packet> tone = audio_test::EncodeTone(kAudioPackets, 440, 8000);
  const Bytes idr = {0x65, 0x88, 0x84, 0x00, 0x33, 0xff, 0x11, 0x22};
  const uint8_t payload_type = medium.audio ? 111 : 96;
  handshake_test::SrtpSender sender(medium.tag, medium.ssrc, key.bytes, medium.join_index,
                                    payload_type);
  const auto seq = static_cast<uint16_t>(medium.join_index & 0xFFFF);
  const auto wire_seq = static_cast<uint16_t>((seq >> 8) | (seq << 8));
  Bytes frames;
  const int count = medium.audio ? kAudioPackets : kVideoPackets;
  for (int i = 0; i < count; ++i) {
    const Bytes& payload = medium.audio ? tone[i] : idr;
    AppendFrame(medium.channel,
                handshake_test::OnTheWire(
                    medium.protect ? sender.Protect(payload, !medium.audio)
                                   : handshake_test::LoopFormPacket(
                                         payload_type, static_cast<uint16_t>(wire_seq + i),
                                         medium.ssrc, payload, !medium.audio)),
                &frames);
  }
  return frames;
}

struct WrittenCase {
  const char* name;
  std::function<std::string(const MasterKey&)> sdp;
  std::vector<Medium> media;
};

// Each sent medium reaches its render: sound is played, a key frame taken.
TEST_F(RecordedSessionTest, WrittenDescriptionsKeyTheirChannels) {
  const WrittenCase cases[] = {
      // Audio uses the 32-bit tag whatever its line names; video the 80-bit.
      // Both join at their index: these carry a rollover counter, which a
      // context left at index 0 would reject.
      {"keys, join indexes with rollover counters and suites",
       [](const MasterKey& key) {
         return KeyLine(kBlob) + kAudioHead + "a=ssrc:3000000000\r\n" +
                CryptoLine("AES_CM_128_HMAC_SHA1_80", key.bytes, kBlob) +
                NumLine((5ull << 16) | 40000) + kVideoHead + "a=ssrc:42\r\n" +
                CryptoLine("AES_CM_128_HMAC_SHA1_80", key.bytes, kBlob) +
                NumLine((1ull << 16) | 65535);
       },
       {{0, true, 3000000000u, (5ull << 16) | 40000, true, SrtpTag::k32},
        {1, false, 42, (1ull << 16) | 65535, true, SrtpTag::k80}}},
      {"a crypto line before any key line takes a zero IV",
       [](const MasterKey& key) {
         return std::string(kAudioHead) + "a=ssrc:9\r\n" +
                CryptoLine("AES_CM_128_HMAC_SHA1_32", key.bytes, kZeroBlob) + NumLine(1000) +
                KeyLine(kBlob);
       },
       {{0, true, 9, 1000, true, SrtpTag::k32}}},
      {"attributes before the first m= line belong to the first section",
       [](const MasterKey& key) {
         return std::string("a=ssrc:77 cname:x\r\n") + KeyLine(kBlob) + kAudioHead +
                CryptoLine("AES_CM_128_HMAC_SHA1_32", key.bytes, kBlob);
       },
       {{0, true, 77, 0, true, SrtpTag::k32}}},
      {"video named with another suite comes unprotected",
       [](const MasterKey& key) {
         return KeyLine(kBlob) + kVideoHead + "a=ssrc:5\r\n" +
                CryptoLine("AES_CM_128_HMAC_SHA1_32", key.bytes, kBlob);
       },
       {{0, false, 5, 0, false, SrtpTag::k80}}},
      {"audio without a crypto line is refused, keyed video still plays",
       [](const MasterKey& key) {
         return KeyLine(kBlob) + kAudioHead + "a=ssrc:9\r\n" + kVideoHead + "a=ssrc:5\r\n" +
                CryptoLine("AES_CM_128_HMAC_SHA1_80", key.bytes, kBlob);
       },
       {{1, false, 5, 0, true, SrtpTag::k80}}},
  };
  const MasterKey key;
  for (const WrittenCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes media;
    bool audio = false;
    bool video = false;
    for (const Medium& medium : c.media) {
      const Bytes frames = Packets(medium, key);
      media.insert(media.end(), frames.begin(), frames.end());
      (medium.audio ? audio : video) = true;
    }
    // The sound device opens once the description is read; sound that comes
    // before its first pull does not count towards buffering, and these few
    // frames are all the sound there is: they follow a moment later, as a
    // live service's would.
    Serve(hostile_test::EditDescription(session_.description,
                                        [&](const std::string&) { return c.sdp(key); }),
          media, std::chrono::seconds(1));
    Playing playing;
    ASSERT_TRUE(StartPlaying(&playing));
    const VideoRender* render = playing.stream.video_render();
    EXPECT_TRUE(test_support::WaitUntil(
        [&] { return (!audio || SoundPlayed(playing)) && (!video || render->key_frame_seen()); },
        kMediaTimeout))
        << playing.viewer.audio_frames_played() << " sounds, key frame "
        << render->key_frame_seen();
    playing.End();
  }
}

}  // namespace

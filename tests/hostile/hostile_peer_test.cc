// The player against a hostile or broken peer. Each case plays the
// development service through the scripted peer until pictures show, then
// lets the peer misbehave for a few seconds, then behave again. Throughout,
// the player (a process of its own) must not crash or draw a sanitizer
// report, stay within 64 MB of its resident size while playing, use no more
// processor time than the bytes it is sent explain (under 20 % of a core
// when nothing useful arrives), and play again once the peer behaves.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "e2e_harness.h"
#include "globals.h"
#include "hostile_peer.h"
#include "keys_obfuscator.h"
#include "player_process.h"

namespace hostile_test {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

#if defined(__SANITIZE_THREAD__)
constexpr int kSlowdown = 4;
#elif defined(__SANITIZE_ADDRESS__)
constexpr int kSlowdown = 2;
#else
constexpr int kSlowdown = 1;
#endif

constexpr auto kHostileTime = seconds(3);
constexpr int64_t kResidentMarginKib = 64 * 1024;
constexpr double kQuietCpuShare = 0.20;
// Processor time a flood may explain: one second per this many bytes, far
// below what parsing costs, so only a spin exceeds it.
constexpr double kBytesPerCpuSecond = 4.0e6 / kSlowdown;
constexpr double kFloodBytesPerSecond = 2.0e6;
// Fast enough that an unbounded queue outgrows the memory margin.
constexpr double kFastFloodBytesPerSecond = 40.0e6;
constexpr uint8_t kVideoChannel = 1;  // The service announces audio first.

// What the peer's behaviour may cost the player.
enum class Load {
  kQuiet,  // Nothing useful arrives: under 20 % of a core.
  kBytes,  // A flood: 20 % plus the bytes sent.
  kMedia,  // Media still plays: what playing cost before, plus the above.
};

// What must hold while the peer misbehaves.
enum class During {
  kAnything,
  kPlays,       // Pictures keep coming.
  kNoPictures,  // Nothing is shown and Playing is never reported.
  kNoAudio,     // Pictures keep coming, no audio plays.
};

struct HostileCase {
  const char* name;
  std::function<void(PeerLink&)> script;
  Load load;
  During during = During::kAnything;
  // The service's video, and whether it is protected with SRTP.
  talvor::VideoCodingFormat video = talvor::VideoCodingFormat::H264;
  bool protect_video = true;
  const char* decoder = "H264";
  int held_files = 0;
  bool step_clock = false;
  bool key_file = false;
  bool recovers = true;
};

std::ostream& operator<<(std::ostream& out, const HostileCase& c) {
  return out << c.name;
}

// --- scripts ---------------------------------------------------------------

// The service's handshake with its description edited, then its media.
std::function<void(PeerLink&)> EditedDescription(std::function<std::string(std::string)> edit) {
  return [edit](PeerLink& link) {
    if (link.ReadRequest() && link.AskService() && link.SendMessage(link.reply) &&
        link.SendMessage(EditDescription(link.description, edit))) {
      link.Relay();
    }
  };
}

// The service's handshake, then its media with each packet edited.
std::function<void(PeerLink&)> EditedMedia(
    std::function<bool(uint8_t channel, std::vector<uint8_t>* packet)> edit) {
  return [edit](PeerLink& link) {
    if (link.ReadRequest() && link.AskService() && link.SendMessage(link.reply) &&
        link.SendMessage(link.description)) {
      link.Relay(edit);
    }
  };
}

// Two replies of the peer's own, then silence.
std::function<void(PeerLink&)> Replies(std::string first, std::string second) {
  return [first, second](PeerLink& link) {
    if (link.ReadRequest() && link.SendMessage(first) && link.SendMessage(second)) {
      link.Hold(seconds(10));
    }
  };
}

// The service's handshake, then `after` instead of its media.
std::function<void(PeerLink&)> AfterHandshake(std::function<void(PeerLink&)> after) {
  return [after](PeerLink& link) {
    if (link.ReadRequest() && link.AskService() && link.SendMessage(link.reply) &&
        link.SendMessage(link.description)) {
      after(link);
    }
  };
}

std::vector<uint8_t> RtpPacket(uint16_t sequence, uint32_t timestamp, size_t payload_size) {
  std::vector<uint8_t> packet(12 + payload_size);
  packet[0] = 0x80;
  packet[1] = 96;
  packet[2] = static_cast<uint8_t>(sequence >> 8);
  packet[3] = static_cast<uint8_t>(sequence);
  for (int i = 0; i < 4; ++i) {
    packet[4 + i] = static_cast<uint8_t>(timestamp >> (24 - 8 * i));
  }
  return packet;
}

// H.264 fragments (FU-A) that start frames and never end them, paced.
void FuAStorm(PeerLink& link) {
  uint16_t sequence = 0;
  for (uint32_t n = 0; link.alive(); ++n) {
    std::vector<uint8_t> packet = RtpPacket(sequence++, 3000 * (n / 1000), 1402);
    packet[12] = 0x7C;  // FU indicator: NRI 3, type 28.
    packet[13] = static_cast<uint8_t>(n % 1000 == 0 ? 0x85 : 0x05);  // Start, or middle, of an IDR.
    if (!link.SendFrame(kVideoChannel, packet, kFloodBytesPerSecond)) {
      return;
    }
  }
}

// Interleaved frames of the largest length the player takes, random inside.
void LargestFrames(PeerLink& link) {
  std::mt19937 random(7);
  std::vector<uint8_t> packet(8192);
  for (uint16_t sequence = 0; link.alive(); ++sequence) {
    for (uint8_t& byte : packet) {
      byte = static_cast<uint8_t>(random());
    }
    const std::vector<uint8_t> header = RtpPacket(sequence, sequence * 3000u, 0);
    std::copy(header.begin(), header.end(), packet.begin());
    if (!link.SendFrame(kVideoChannel, packet, kFloodBytesPerSecond)) {
      return;
    }
  }
}

// A frame that announces 65535 bytes, more than the player takes.
void OversizedFrame(PeerLink& link) {
  const uint8_t prefix[4] = {'$', kVideoChannel, 0xFF, 0xFF};
  std::vector<uint8_t> body(65535, 0x11);
  if (link.Send(prefix, sizeof(prefix)) && link.Send(body.data(), body.size())) {
    link.Hold(seconds(10));
  }
}

// A first reply that announces 8192 bytes and sends one every 50 ms.
void HandshakeTrickle(PeerLink& link) {
  if (!link.ReadRequest()) {
    return;
  }
  const uint8_t prefix[4] = {0, 0, 0x20, 0};
  link.Send(prefix, sizeof(prefix));
  while (link.alive() && link.Send("{", 1)) {
    std::this_thread::sleep_for(milliseconds(50));
  }
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The service's first video packets (a key frame and what follows),
// then sent again and again, fast, with one RTP timestamp throughout: a
// stream that never advances must not be queued without bound.
void ConstantTimestampReplay(PeerLink& link) {
  std::vector<std::vector<uint8_t>> video;
  size_t bytes = 0;
  link.Relay([&](uint8_t channel, std::vector<uint8_t>* packet) {
    if (channel == kVideoChannel && packet->size() >= 12) {
      (*packet)[4] = 0x00;
      (*packet)[5] = 0x01;
      (*packet)[6] = 0x00;
      (*packet)[7] = 0x00;
      video.push_back(*packet);
      bytes += packet->size();
    }
    return bytes < 16 * 1024;
  });
  for (uint16_t sequence = 0; link.alive() && !video.empty();) {
    for (std::vector<uint8_t>& packet : video) {
      packet[2] = static_cast<uint8_t>(sequence >> 8);
      packet[3] = static_cast<uint8_t>(sequence++);
      if (!link.SendFrame(kVideoChannel, packet, kFastFloodBytesPerSecond)) {
        return;
      }
    }
  }
}

// An AV1 sequence header OBU whose size field runs past its packet.
bool OverlongSequenceHeader(uint8_t channel, std::vector<uint8_t>* packet) {
  // RTP header, aggregation header, the element's one-byte size, then the
  // OBU: its header (type 1 with a size field) and its size.
  constexpr size_t kObu = 12 + 1 + 1;
  if (channel == kVideoChannel && packet->size() > kObu + 1 && ((*packet)[13] & 0x80) == 0 &&
      ((*packet)[kObu] >> 3 & 0x0F) == 1 && ((*packet)[kObu] & 0x02) != 0 &&
      ((*packet)[kObu + 1] & 0x80) == 0) {
    (*packet)[kObu + 1] = 0x7F;
  }
  return true;
}

const HostileCase kCases[] = {
    {"HostHoldsOver1024Files", &HostilePeer::Behave, Load::kMedia, During::kPlays,
     talvor::VideoCodingFormat::H264, true, "H264", 1100},
    {"DescriptionWithoutParameterSets",
     EditedDescription([](std::string sdp) { return RemoveLines(sdp, "a=fmtp:", "m=video"); }),
     Load::kQuiet, During::kAnything},
    {"ConstantRtpTimestamp", AfterHandshake(&ConstantTimestampReplay), Load::kBytes,
     During::kAnything, talvor::VideoCodingFormat::H264, false, "H264", 0, false, false, true},
    {"Av1SequenceHeaderPastThePacket", EditedMedia(&OverlongSequenceHeader), Load::kMedia,
     During::kAnything, talvor::VideoCodingFormat::AV1, false, "AV1"},
    {"Av1DecoderAgainstH264", &HostilePeer::Behave, Load::kQuiet, During::kNoPictures,
     talvor::VideoCodingFormat::H264, true, "AV1", 0, false, false, false},
    {"LargestPresentationTimestamps", EditedDescription([](std::string sdp) {
       const std::string largest = "9223372036854775807";
       return ReplaceAll(sdp, "a=type:live", "a=type:playback") + "a=duration:" + largest +
              "\r\na=presentation-timestamp-range:" + largest + "/" + largest +
              "\r\na=timestamp-range:" + largest + "/" + largest + "-" + largest + "/" + largest +
              "\r\n";
     }),
     Load::kMedia, During::kAnything},
    {"AudioWithoutCrypto",
     EditedDescription([](std::string sdp) { return RemoveLines(sdp, "a=crypto:", "m=audio"); }),
     Load::kMedia, During::kNoAudio},
    {"NullThenArrayReplies", Replies("null", "[1]"), Load::kQuiet, During::kNoPictures},
    {"ClockStepsBack", &HostilePeer::Behave, Load::kMedia, During::kPlays,
     talvor::VideoCodingFormat::H264, true, "H264", 0, true},
    {"KeyFileIsWiped", &HostilePeer::Behave, Load::kMedia, During::kPlays,
     talvor::VideoCodingFormat::H264, true, "H264", 0, false, true},
    {"FuAStorm", AfterHandshake(&FuAStorm), Load::kBytes, During::kNoPictures,
     talvor::VideoCodingFormat::H264, false},
    {"LargestInterleavedFrames", AfterHandshake(&LargestFrames), Load::kBytes, During::kNoPictures,
     talvor::VideoCodingFormat::H264, false},
    {"OversizedInterleavedFrame", AfterHandshake(&OversizedFrame), Load::kQuiet,
     During::kNoPictures, talvor::VideoCodingFormat::H264, false},
    {"EndlessHandshakeTrickle", &HandshakeTrickle, Load::kQuiet, During::kNoPictures},
    {"DeeplyNestedJsonReply",
     Replies(std::string(1638, '[') + std::string(1638, ']'), std::string(1638, '[')), Load::kQuiet,
     During::kNoPictures},
    {"DeeplyNestedJsonDescription",
     [](PeerLink& link) {
       std::string deep;
       for (int i = 0; i < 1638; ++i) {
         deep += "{\"a\":";
       }
       if (link.ReadRequest() && link.AskService() && link.SendMessage(link.reply) &&
           link.SendMessage(deep)) {
         link.Hold(seconds(10));
       }
     },
     Load::kQuiet, During::kNoPictures},
    {"StallAfterHandshake", AfterHandshake([](PeerLink& link) { link.Hold(seconds(30)); }),
     Load::kQuiet, During::kNoPictures},
    {"GarbageInsteadOfMedia", AfterHandshake([](PeerLink& link) {
       const std::string text = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
       if (link.Send(text.data(), text.size())) {
         link.Hold(seconds(10));
       }
     }),
     Load::kQuiet, During::kNoPictures},
};

// --- the run ---------------------------------------------------------------

std::string Hex(const char* bytes, size_t size) {
  std::string text;
  char pair[3];
  for (size_t i = 0; i < size; ++i) {
    snprintf(pair, sizeof(pair), "%02x", static_cast<unsigned char>(bytes[i]));
    text += pair;
  }
  return text;
}

// A key sheet with the keys the service uses, and the ivKey text in it.
std::string WriteKeySheet(const std::string& path) {
  char text[256] = {};
  auto value = [&](void (*get)(const char*, char*)) {
    std::memset(text, 0, sizeof(text));
    get("0.1", text);
    return std::string(text);
  };
  std::memset(text, 0, sizeof(text));
  GetStreamingIVKey("0.1", text);
  const std::string iv = Hex(text, 16);
  std::string sheet = "{\"apiVersion\":\"0.1\",\"streamingKey\":\"" + value(&GetStreamingKey) +
                      "\",\"pullKey\":\"" + value(&GetStreamingPullKey) + "\",\"ivKey\":\"" + iv +
                      "\",\"pullHashKey\":\"" + value(&GetStreamingPullHashKey) +
                      "\",\"sdpHashKey\":\"" + value(&GetStreamingSDPHashKey) +
                      "\",\"sdpNumHashKey\":\"" + value(&GetStreamingSDPNumHashKey) +
                      "\",\"hmacKeys\":{";
  const char* platforms[] = {"ANDROID", "WEB",        "IOS",     "LINUX",
                             "MACOS",   "RASBERRYPI", "WINDOWS", "ELECTRON"};
  for (const char* platform : platforms) {
    std::memset(text, 0, sizeof(text));
    GetStreamingHMACKey(platform, "0.1", text);
    sheet += std::string(platform == platforms[0] ? "" : ",") + "\"" + platform + "\":\"" +
             Hex(text, 32) + "\"";
  }
  sheet += "}}";
  std::ofstream(path) << sheet;
  return iv;
}

class HostilePeerTest : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostilePeerTest, PlayerSurvivesAndPlaysAgain) {
  const HostileCase& c = GetParam();
  e2e_test::SetUpProcess();
  service::ServiceConfig config = e2e_test::SmallLiveConfig();
  config.streams[0].video = c.video;
  config.streams[0].video_suite = c.protect_video ? service::kVideoSuite80 : "";
  handshake_test::Service service(config);
  HostilePeer peer(talvor::ServicePort());

  std::vector<std::string> environment = {
      // A small quarantine: freed blocks must not read as growth.
      "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:quarantine_size_mb=16:"
      "verify_asan_link_order=0",
      "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"};
  std::string key_iv;
  const std::string key_path = "/tmp/talvor-hostile-keys-" + std::to_string(getpid()) + ".json";
  if (c.key_file) {
    key_iv = WriteKeySheet(key_path);
    environment.push_back("TALVOR_KEY_FILE=" + key_path);
  }
  if (c.step_clock) {
    environment.push_back(std::string("LD_PRELOAD=") + HOSTILE_CLOCK_STEP_LIBRARY);
  }
  PlayerProcess player({std::to_string(peer.port()), c.decoder, std::to_string(c.held_files)},
                       environment);
  ASSERT_GT(player.pid(), 0);

  // Playing normally first; for a decoder that cannot play the stream, the
  // connection at least reaches the renders.
  const seconds start_timeout(20 * kSlowdown);
  if (c.key_file) {
    // Right after the sheet was read, before other blocks reuse its memory.
    ASSERT_TRUE(test_support::WaitUntil([&] { return player.keys_read(); }, start_timeout));
    EXPECT_FALSE(MemoryHolds(player.pid(), "\"pullKey\":\"")) << "the key sheet's text";
    EXPECT_FALSE(MemoryHolds(player.pid(), key_iv)) << "the key sheet's ivKey text";
    player.Continue();
  }
  if (c.recovers) {
    ASSERT_TRUE(test_support::WaitUntil([&] { return player.pictures() >= 30; }, start_timeout))
        << player.ErrorText();
  } else {
    ASSERT_TRUE(test_support::WaitUntil([&] { return peer.connections() >= 2; }, start_timeout));
  }
  const int64_t baseline_kib = player.ResidentKib();
  const double playing_cpu_start = player.CpuSeconds();
  const auto playing_start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(seconds(1));
  const double playing_share =
      (player.CpuSeconds() - playing_cpu_start) /
      std::chrono::duration<double>(std::chrono::steady_clock::now() - playing_start).count();

  // Misbehaving.
  player.TakeStates();
  const int pictures_before = player.pictures();
  const int audio_before = player.audio_frames();
  const uint64_t bytes_before = peer.bytes_sent();
  const double cpu_before = player.CpuSeconds();
  const auto hostile_start = std::chrono::steady_clock::now();
  peer.SetScript(c.script);
  if (c.step_clock) {
    kill(player.pid(), SIGUSR2);
  }
  int64_t peak_kib = baseline_kib;
  while (std::chrono::steady_clock::now() - hostile_start < kHostileTime) {
    peak_kib = std::max(peak_kib, player.ResidentKib());
    std::this_thread::sleep_for(milliseconds(50));
  }
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - hostile_start).count();
  const double cpu = player.CpuSeconds() - cpu_before;
  const double bytes = static_cast<double>(peer.bytes_sent() - bytes_before);
  const std::vector<int> states = player.TakeStates();
  const int pictures_during = player.pictures() - pictures_before;
  const int audio_during = player.audio_frames() - audio_before;

  double allowed = kQuietCpuShare * wall;
  if (c.load != Load::kQuiet) {
    allowed += bytes / kBytesPerCpuSecond;
  }
  if (c.load == Load::kMedia) {
    allowed += playing_share * wall;
  }
  EXPECT_LE(cpu, allowed) << "processor time over " << wall << " s with " << bytes
                          << " bytes sent (playing used " << playing_share << " of a core)";
  switch (c.during) {
    case During::kAnything:
      break;
    case During::kPlays:
      EXPECT_GT(pictures_during, 10);
      break;
    case During::kNoAudio:
      EXPECT_GT(pictures_during, 10);
      // A frame or two of the connection before may still play.
      EXPECT_LT(audio_during, 10);
      break;
    case During::kNoPictures:
      // Frames already queued may still show just after the switch.
      EXPECT_LT(pictures_during, 20);
      if (!c.recovers) {
        EXPECT_EQ(std::count(states.begin(), states.end(), 1), 0)
            << "reported Playing: " << testing::PrintToString(states);
      }
      break;
  }

  // Behaving again.
  peer.SetScript(&HostilePeer::Behave);
  if (c.recovers) {
    const int pictures_at_switch = player.pictures();
    EXPECT_TRUE(test_support::WaitUntil(
        [&] { return player.pictures() >= pictures_at_switch + 30; }, start_timeout))
        << "not playing again";
  }
  peak_kib = std::max(peak_kib, player.ResidentKib());
  EXPECT_LT(peak_kib - baseline_kib, kResidentMarginKib)
      << "resident " << baseline_kib << " KiB while playing, " << peak_kib << " KiB at most";

  const int status = player.Finish();
  const std::string errors = player.ErrorText();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
  for (const char* report : {"AddressSanitizer", "LeakSanitizer", "ThreadSanitizer",
                             "runtime error:", "UndefinedBehaviorSanitizer"}) {
    EXPECT_EQ(errors.find(report), std::string::npos) << errors;
  }
  std::printf(
      "%s: %.2f s processor time over %.2f s (allowed %.2f), %.0f bytes sent, "
      "resident %lld -> peak %lld KiB\n",
      c.name, cpu, wall, allowed, bytes, static_cast<long long>(baseline_kib),
      static_cast<long long>(peak_kib));
  if (c.key_file) {
    unlink(key_path.c_str());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases,
                         HostilePeerTest,
                         ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<HostileCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace hostile_test

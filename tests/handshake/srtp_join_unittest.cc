// A channel's SRTP context, positioned with UpdateIndex, unprotects a stream
// that a libsrtp sender joins at any 48-bit index. Packets carry the header
// form of the receive loop: sequence number and timestamp least significant
// byte first, so libsrtp sees the byte-swapped sequence number and
// successive packets lie 256 (or 257, or 1) indexes apart.

#include <srtp2/srtp.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "audio/audio_packet.h"
#include "srtp_context.h"
#include "video/video_packet.h"

namespace {

constexpr uint32_t kSsrc = 0x5A17C0DE;
constexpr int kPayloadSize = 40;
constexpr int kFollowingPackets = 1000;

class SrtpLibrary : public ::testing::Environment {
 public:
  void SetUp() override { ASSERT_EQ(srtp_init(), srtp_err_status_ok); }
  void TearDown() override { srtp_shutdown(); }
};
const auto* const kLibrary = ::testing::AddGlobalTestEnvironment(new SrtpLibrary);

uint16_t Swap16(uint16_t v) {
  return static_cast<uint16_t>((v >> 8) | (v << 8));
}

// The header that the receive loop hands to SRTP, then a payload whose bytes
// depend on the packet.
std::vector<uint8_t> LoopFormPacket(uint16_t wire_seq, uint32_t timestamp, uint8_t payload_type) {
  std::vector<uint8_t> packet(12 + kPayloadSize + SRTP_MAX_TRAILER_LEN, 0);
  packet[0] = 0x80;
  packet[1] = payload_type & 0x7F;
  packet[2] = static_cast<uint8_t>(wire_seq);  // Least significant byte first.
  packet[3] = static_cast<uint8_t>(wire_seq >> 8);
  for (int i = 0; i < 4; ++i) {
    packet[4 + i] = static_cast<uint8_t>(timestamp >> (8 * i));
  }
  packet[8] = static_cast<uint8_t>(kSsrc >> 24);  // SSRC most significant first.
  packet[9] = static_cast<uint8_t>(kSsrc >> 16);
  packet[10] = static_cast<uint8_t>(kSsrc >> 8);
  packet[11] = static_cast<uint8_t>(kSsrc);
  for (int i = 0; i < kPayloadSize; ++i) {
    packet[12 + i] = static_cast<uint8_t>(wire_seq * 31 + i);
  }
  return packet;
}

// The service side: a libsrtp sender whose first packet takes `join_index`.
class Sender {
 public:
  Sender(SrtpTag tag, const uint8_t* key, uint64_t join_index) {
    srtp_policy_t policy = ChannelPolicy(tag, kSsrc, key);
    EXPECT_EQ(srtp_create(&session_, &policy), srtp_err_status_ok);
    EXPECT_EQ(srtp_set_stream_roc(session_, kSsrc, static_cast<uint32_t>(join_index >> 16)),
              srtp_err_status_ok);
    wire_seq_ = Swap16(static_cast<uint16_t>(join_index & 0xFFFF));
  }
  ~Sender() { srtp_dealloc(session_); }

  // The next packet, protected; its plain payload goes to `plain`.
  std::vector<uint8_t> Next(std::vector<uint8_t>* plain) {
    std::vector<uint8_t> packet = LoopFormPacket(wire_seq_, wire_seq_ * 960u, 111);
    plain->assign(packet.begin() + 12, packet.begin() + 12 + kPayloadSize);
    int length = 12 + kPayloadSize;
    EXPECT_EQ(srtp_protect(session_, packet.data(), &length), srtp_err_status_ok);
    packet.resize(length);
    ++wire_seq_;
    return packet;
  }

 private:
  srtp_t session_ = nullptr;
  uint16_t wire_seq_ = 0;
};

struct MasterKey {
  uint8_t bytes[30];
  explicit MasterKey(uint8_t seed) {
    for (int i = 0; i < 30; ++i) {
      bytes[i] = static_cast<uint8_t>(seed + 13 * i);
    }
  }
};

// Unprotects `packet` in place with `session`; true when it authenticates
// and gives back `plain`.
bool Unprotects(srtp_t session, std::vector<uint8_t> packet, const std::vector<uint8_t>& plain) {
  int length = static_cast<int>(packet.size());
  if (srtp_unprotect(session, packet.data(), &length) != srtp_err_status_ok) {
    return false;
  }
  return length == 12 + kPayloadSize &&
         std::memcmp(packet.data() + 12, plain.data(), kPayloadSize) == 0;
}

constexpr uint16_t kJoinSequences[] = {0, 100, 32767, 32768, 40000, 65535};
constexpr uint32_t kJoinRollovers[] = {0, 1, 7};

// Joins at every point of the matrix; `skipped` packets of the sender are
// lost before the first one arrives.
template <typename Channel>
void ExpectJoinMatrix(SrtpTag tag, int skipped) {
  const MasterKey key(0x42);
  for (uint32_t roc : kJoinRollovers) {
    for (uint16_t seq : kJoinSequences) {
      const uint64_t join_index = (static_cast<uint64_t>(roc) << 16) | seq;
      SCOPED_TRACE(testing::Message() << "roc " << roc << " seq " << seq << " skipped " << skipped);
      Channel channel;
      ASSERT_TRUE(channel.Init());
      channel.set_ssrc(kSsrc);
      ASSERT_TRUE(channel.create_ctx(ChannelPolicy(tag, channel.ssrc(), key.bytes)));
      ASSERT_TRUE(channel.UpdateIndex(join_index));

      Sender sender(tag, key.bytes, join_index);
      std::vector<uint8_t> plain;
      for (int i = 0; i < skipped; ++i) {
        sender.Next(&plain);
      }
      for (int i = 0; i <= kFollowingPackets; ++i) {
        std::vector<uint8_t> packet = sender.Next(&plain);
        ASSERT_TRUE(Unprotects(channel.ctx(), packet, plain)) << "packet " << i;
      }
      channel.UnInit();
      EXPECT_EQ(channel.ctx(), nullptr);
    }
  }
}

TEST(SrtpJoinTest, AudioChannelJoinsAtEveryIndexAndKeepsInStep) {
  ExpectJoinMatrix<AudioPacket>(SrtpTag::k32, 0);
}

TEST(SrtpJoinTest, VideoChannelJoinsAtEveryIndexAndKeepsInStep) {
  ExpectJoinMatrix<VideoPacket>(SrtpTag::k80, 0);
}

// With a lost join packet the first arrival may already lie past a sequence
// wrap (join at 65535); a pending rollover counter alone would take it at the
// old counter and fail authentication.
TEST(SrtpJoinTest, JoinSurvivesLostFirstPackets) {
  ExpectJoinMatrix<AudioPacket>(SrtpTag::k32, 1);
  ExpectJoinMatrix<VideoPacket>(SrtpTag::k80, 3);
}

TEST(SrtpJoinTest, ContextKeepsItsOwnKeyCopy) {
  MasterKey key(7);
  const MasterKey original(7);
  AudioPacket channel;
  channel.set_ssrc(kSsrc);
  ASSERT_TRUE(channel.create_ctx(ChannelPolicy(SrtpTag::k32, kSsrc, key.bytes)));
  std::memset(key.bytes, 0, sizeof(key.bytes));  // The parser releases its buffer.
  const uint64_t join_index = (3ull << 16) | 65000;
  ASSERT_TRUE(channel.UpdateIndex(join_index));

  Sender sender(SrtpTag::k32, original.bytes, join_index);
  std::vector<uint8_t> plain;
  std::vector<uint8_t> packet = sender.Next(&plain);
  EXPECT_TRUE(Unprotects(channel.ctx(), packet, plain));
}

TEST(SrtpJoinTest, NewContextRefusesPacketsOfTheOldKey) {
  const MasterKey old_key(1);
  const MasterKey new_key(2);
  VideoPacket channel;
  channel.set_ssrc(kSsrc);
  ASSERT_TRUE(channel.create_ctx(ChannelPolicy(SrtpTag::k80, kSsrc, old_key.bytes)));
  channel.clear_ctx();
  EXPECT_EQ(channel.ctx(), nullptr);
  EXPECT_TRUE(channel.UpdateIndex(100));  // Nothing to position: no effect.
  ASSERT_TRUE(channel.create_ctx(ChannelPolicy(SrtpTag::k80, kSsrc, new_key.bytes)));
  ASSERT_TRUE(channel.UpdateIndex(100));

  Sender old_sender(SrtpTag::k80, old_key.bytes, 100);
  std::vector<uint8_t> plain;
  std::vector<uint8_t> packet = old_sender.Next(&plain);
  EXPECT_FALSE(Unprotects(channel.ctx(), packet, plain));
}

TEST(SrtpJoinTest, CreateReplacesAnEarlierContext) {
  const MasterKey key(9);
  AudioPacket channel;
  channel.set_ssrc(kSsrc);
  ASSERT_TRUE(channel.create_ctx(ChannelPolicy(SrtpTag::k32, kSsrc, key.bytes)));
  ASSERT_TRUE(channel.create_ctx(ChannelPolicy(SrtpTag::k32, kSsrc, key.bytes)));
  EXPECT_NE(channel.ctx(), nullptr);  // No leak of the first one under ASan.
}

}  // namespace

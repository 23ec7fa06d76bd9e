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
#include "handshake_harness.h"
#include "srtp_context.h"
#include "video/video_packet.h"

namespace {

using handshake_test::SrtpSender;
using handshake_test::Unprotects;

constexpr uint32_t kSsrc = 0x5A17C0DE;
constexpr int kFollowingPackets = 1000;
constexpr uint8_t kPayloadType = 111;

struct MasterKey {
  uint8_t bytes[30];
  explicit MasterKey(uint8_t seed) {
    for (int i = 0; i < 30; ++i) {
      bytes[i] = static_cast<uint8_t>(seed + 13 * i);
    }
  }
};

class SrtpJoinTest : public ::testing::Test {
 protected:
  void SetUp() override { handshake_test::InitSrtpOnce(); }
};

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

      SrtpSender sender(tag, kSsrc, key.bytes, join_index, kPayloadType);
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

TEST_F(SrtpJoinTest, AudioChannelJoinsAtEveryIndexAndKeepsInStep) {
  ExpectJoinMatrix<AudioPacket>(SrtpTag::k32, 0);
}

TEST_F(SrtpJoinTest, VideoChannelJoinsAtEveryIndexAndKeepsInStep) {
  ExpectJoinMatrix<VideoPacket>(SrtpTag::k80, 0);
}

// With a lost join packet the first arrival may already lie past a sequence
// wrap (join at 65535); a pending rollover counter alone would take it at the
// old counter and fail authentication.
TEST_F(SrtpJoinTest, JoinSurvivesLostFirstPackets) {
  ExpectJoinMatrix<AudioPacket>(SrtpTag::k32, 1);
  ExpectJoinMatrix<VideoPacket>(SrtpTag::k80, 3);
}

TEST_F(SrtpJoinTest, ContextKeepsItsOwnKeyCopy) {
  MasterKey key(7);
  const MasterKey original(7);
  AudioPacket channel;
  channel.set_ssrc(kSsrc);
  ASSERT_TRUE(channel.create_ctx(ChannelPolicy(SrtpTag::k32, kSsrc, key.bytes)));
  std::memset(key.bytes, 0, sizeof(key.bytes));  // The parser releases its buffer.
  const uint64_t join_index = (3ull << 16) | 65000;
  ASSERT_TRUE(channel.UpdateIndex(join_index));

  SrtpSender sender(SrtpTag::k32, kSsrc, original.bytes, join_index, kPayloadType);
  std::vector<uint8_t> plain;
  std::vector<uint8_t> packet = sender.Next(&plain);
  EXPECT_TRUE(Unprotects(channel.ctx(), packet, plain));
}

TEST_F(SrtpJoinTest, NewContextRefusesPacketsOfTheOldKey) {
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

  SrtpSender old_sender(SrtpTag::k80, kSsrc, old_key.bytes, 100, kPayloadType);
  std::vector<uint8_t> plain;
  std::vector<uint8_t> packet = old_sender.Next(&plain);
  EXPECT_FALSE(Unprotects(channel.ctx(), packet, plain));
}

TEST_F(SrtpJoinTest, CreateReplacesAnEarlierContext) {
  const MasterKey key(9);
  AudioPacket channel;
  channel.set_ssrc(kSsrc);
  ASSERT_TRUE(channel.create_ctx(ChannelPolicy(SrtpTag::k32, kSsrc, key.bytes)));
  ASSERT_TRUE(channel.create_ctx(ChannelPolicy(SrtpTag::k32, kSsrc, key.bytes)));
  EXPECT_NE(channel.ctx(), nullptr);  // No leak of the first one under ASan.
}

}  // namespace

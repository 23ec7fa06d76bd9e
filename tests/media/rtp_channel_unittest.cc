/*
 * Checks the sending channel packet by packet: framing, header fields, size limit and encryption.
 * Each test draws fresh parameters with a chosen starting index, creates a channel and builds
 * framed packets with it. Where encryption matters, a receiver made from the same parameters must
 * recover the payload. Sender and receiver have to start at the same index and see the same
 * packets in order, since each follows the rollover count for itself.
 */
#include "media/rtp_channel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/receiver.h"

namespace service::media {
namespace {

using test::SrtpReceiver;
using test::WirePacket;

// Fixes channel 1 and payload type 96, which the header checks below rely on, and replaces the
// starting index so that the first sequence number is known. EXPECT is used because gtest's ASSERT
// macros only work in functions returning void.
ChannelParams Params(SrtpSuite suite, uint64_t initial_index) {
  ChannelParams params;
  EXPECT_TRUE(RandomChannelParams(1, 96, suite, &params));
  params.initial_index = initial_index;
  return params;
}

// Undoes the interleaved framing: checks the '$' and that the big-endian length equals everything
// after the four prefix bytes, then keeps channel and RTP packet apart, as ReadInterleaved would
// from a socket.
WirePacket Unframe(const std::vector<uint8_t>& framed) {
  WirePacket packet;
  EXPECT_GE(framed.size(), kInterleavedPrefixSize + kRtpHeaderSize);
  EXPECT_EQ(framed[0], '$');
  EXPECT_EQ(static_cast<size_t>(framed[2] << 8 | framed[3]), framed.size() - 4);
  packet.channel = framed[1];
  packet.rtp.assign(framed.begin() + 4, framed.end());
  return packet;
}

// The player joins at the announced index and rebuilds the header LSB
// first; every packet must unprotect, across the wire sequence number's
// wrap and whichever rollover counter the index names.
TEST(RtpChannelTest, PlayerReceiverUnprotectsAcrossTheWrap) {
  struct Case {
    SrtpSuite suite;
    uint16_t first_wire_seq;
    uint32_t rollover;
  };
  const Case cases[] = {
      {SrtpSuite::kAesCm128HmacSha1_80, 65500, 0},
      {SrtpSuite::kAesCm128HmacSha1_32, 65530, 7},
      {SrtpSuite::kAesCm128HmacSha1_80, 0x00F0, 1},  // Swapped 0xF000: above 32767.
      {SrtpSuite::kAesCm128HmacSha1_32, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "seq " << c.first_wire_seq << " roc " << c.rollover);
    // The index holds the number as the receiver's libsrtp sees it, with its bytes swapped. For
    // wire number 65530 (0xFFFA) and rollover 7 the low half is 0xFAFF and the index 0x7FAFF.
    const uint16_t swapped = static_cast<uint16_t>(c.first_wire_seq << 8 | c.first_wire_seq >> 8);
    const ChannelParams params = Params(c.suite, uint64_t{c.rollover} << 16 | swapped);
    EXPECT_EQ(FirstSequenceNumber(params.initial_index), c.first_wire_seq);
    std::string error;
    std::unique_ptr<RtpChannel> channel = RtpChannel::Create(params, &error);
    ASSERT_NE(channel, nullptr) << error;
    SrtpReceiver receiver(params);
    uint32_t timestamp = 0xFFFFFF00;  // The timestamp wraps too.
    // Consecutive wire numbers lie 256 apart once swapped: 0x00FF becomes 0xFF00, then 0x0100
    // becomes 0x0001. The receiver's counter therefore rolls over every 256 packets, and 600
    // packets take each case through at least two rollovers.
    for (int i = 0; i < 600; ++i) {
      // Payloads run from 100 to 149 bytes, and every third packet carries the marker.
      RtpPayload payload{std::vector<uint8_t>(100 + i % 50, static_cast<uint8_t>(i)), i % 3 == 0};
      std::vector<uint8_t> framed;
      ASSERT_EQ(channel->BuildPacket(payload, timestamp, &framed), RtpChannel::Result::kOk);
      const WirePacket packet = Unframe(framed);
      // The ordinary header on the wire: network order, the SSRC, PT 96.
      EXPECT_EQ(packet.channel, 1);
      EXPECT_EQ(packet.rtp[0], 0x80);
      EXPECT_EQ(packet.marker(), payload.marker);
      EXPECT_EQ(packet.payload_type(), 96);
      EXPECT_EQ(packet.sequence_number(), static_cast<uint16_t>(c.first_wire_seq + i));
      EXPECT_EQ(packet.timestamp(), timestamp);
      EXPECT_EQ(packet.rtp.size(), kRtpHeaderSize + payload.bytes.size() + channel->tag_size());
      std::vector<uint8_t> clear;
      // Fatal, because a packet that fails leaves the receiver's index behind and would blur the
      // results that follow.
      ASSERT_EQ(receiver.Unprotect(packet, &clear), srtp_err_status_ok) << "packet " << i;
      ASSERT_EQ(clear, payload.bytes);
      timestamp += 3000;
    }
  }
}

TEST(RtpChannelTest, UnprotectedVideoGoesOutInTheClear) {
  const ChannelParams params = Params(SrtpSuite::kNone, 0x1234);
  std::string error;
  std::unique_ptr<RtpChannel> channel = RtpChannel::Create(params, &error);
  ASSERT_NE(channel, nullptr);
  std::vector<uint8_t> framed;
  ASSERT_EQ(channel->BuildPacket({{0x65, 1, 2}, true}, 90000, &framed), RtpChannel::Result::kOk);
  // $, channel 1, length 15; 0x80, marker | 96 = 0xE0, seq 0x3412 (the
  // index's swapped low half), ts 90000 = 00 01 5F 90, the SSRC; payload.
  ASSERT_EQ(framed.size(), 19u);
  EXPECT_EQ(std::vector<uint8_t>(framed.begin(), framed.begin() + 12),
            (std::vector<uint8_t>{'$', 1, 0, 15, 0x80, 0xE0, 0x34, 0x12, 0x00, 0x01, 0x5F, 0x90}));
  EXPECT_EQ(std::vector<uint8_t>(framed.end() - 3, framed.end()),
            (std::vector<uint8_t>{0x65, 1, 2}));
}

TEST(RtpChannelTest, RefusesPacketsAboveTheReceiverBuffer) {
  for (SrtpSuite suite : {SrtpSuite::kNone, SrtpSuite::kAesCm128HmacSha1_80}) {
    std::string error;
    std::unique_ptr<RtpChannel> channel = RtpChannel::Create(Params(suite, 100), &error);
    ASSERT_NE(channel, nullptr);
    // The limit covers RTP header, payload and tag but not the interleaved prefix, so the room for
    // payload shrinks with the suite's tag.
    const size_t largest = kMaxRtpPacketSize - kRtpHeaderSize - channel->tag_size();
    std::vector<uint8_t> framed;
    // Read before the refused call: had that call used up a number, the receiver would see a gap.
    const uint16_t seq = channel->next_sequence_number();
    EXPECT_EQ(channel->BuildPacket({std::vector<uint8_t>(largest + 1), false}, 0, &framed),
              RtpChannel::Result::kTooLong);
    EXPECT_EQ(channel->next_sequence_number(), seq) << "a refused packet uses no number";
    EXPECT_EQ(channel->BuildPacket({std::vector<uint8_t>(largest), false}, 0, &framed),
              RtpChannel::Result::kOk);
    EXPECT_EQ(framed.size(), kInterleavedPrefixSize + kMaxRtpPacketSize);
  }
}

// A player in the same process owns libsrtp's life too: its srtp_init may
// come first (a second one answers bad_param) and its srtp_shutdown may come
// between two sessions.
TEST(RtpChannelTest, SurvivesAPlayerInitialisingAndShuttingDownLibsrtp) {
  srtp_init();
  EXPECT_TRUE(EnsureSrtpInitialised());
  // Undoes the initialisation just confirmed, so creating the channel below only works if libsrtp
  // is set up again when needed, not once per process.
  srtp_shutdown();
  std::string error;
  const ChannelParams params = Params(SrtpSuite::kAesCm128HmacSha1_80, 42);
  std::unique_ptr<RtpChannel> channel = RtpChannel::Create(params, &error);
  ASSERT_NE(channel, nullptr) << error;
  std::vector<uint8_t> framed;
  ASSERT_EQ(channel->BuildPacket({{1, 2, 3}, true}, 0, &framed), RtpChannel::Result::kOk);
  SrtpReceiver receiver(params);
  std::vector<uint8_t> clear;
  EXPECT_EQ(receiver.Unprotect(Unframe(framed), &clear), srtp_err_status_ok);
}

}  // namespace
}  // namespace service::media

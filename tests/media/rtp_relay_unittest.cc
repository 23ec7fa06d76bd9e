// The relay's reading of RTP packets from a third-party sender (RFC 3550
// §5.1), on hand-made packets: what it keeps of each, and what it refuses.

#include "media/rtp_relay.h"

#include <gtest/gtest.h>

#include <vector>

namespace service::media {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(RtpRelayTest, ReadsTheFieldsAndSkipsWhatComesBeforeAndAfterThePayload) {
  struct Case {
    const char* what;
    Bytes packet;
    Bytes payload;
  } cases[] = {
      // V=2 P=0 X=0 CC=0; M=1 PT=96; sequence 0x1234; timestamp 0x0A0B0C0D;
      // SSRC 0x01020304; payload.
      {"plain",
       {0x80, 0xE0, 0x12, 0x34, 0x0A, 0x0B, 0x0C, 0x0D, 0x01, 0x02, 0x03, 0x04, 0x65, 0x88},
       {0x65, 0x88}},
      // CC=2: two CSRCs.
      {"CSRC list",
       {0x82, 0xE0, 0x12, 0x34, 0x0A, 0x0B, 0x0C, 0x0D, 0x01, 0x02, 0x03,
        0x04, 1,    1,    1,    1,    2,    2,    2,    2,    0x65, 0x88},
       {0x65, 0x88}},
      // X=1: profile 0xBEDE, one word of extension.
      {"header extension",
       {0x90, 0xE0, 0x12, 0x34, 0x0A, 0x0B, 0x0C, 0x0D, 0x01, 0x02, 0x03,
        0x04, 0xBE, 0xDE, 0x00, 0x01, 0x10, 0xAA, 0x00, 0x00, 0x65, 0x88},
       {0x65, 0x88}},
      // P=1: the last byte counts the padding, itself included.
      {"padding",
       {0xA0, 0xE0, 0x12, 0x34, 0x0A, 0x0B, 0x0C, 0x0D, 0x01, 0x02, 0x03, 0x04, 0x65, 0x88, 0x00,
        0x00, 0x03},
       {0x65, 0x88}},
  };
  for (const Case& c : cases) {
    RelayedPacket packet;
    ASSERT_TRUE(ParseRtpPacket(c.packet.data(), c.packet.size(), &packet)) << c.what;
    EXPECT_TRUE(packet.marker) << c.what;
    EXPECT_EQ(packet.sequence_number, 0x1234) << c.what;
    EXPECT_EQ(packet.timestamp, 0x0A0B0C0Du) << c.what;
    EXPECT_EQ(packet.ssrc, 0x01020304u) << c.what;
    EXPECT_EQ(packet.payload, c.payload) << c.what;
  }
}

TEST(RtpRelayTest, RefusesWhatIsNotAnRtpPacket) {
  struct Case {
    const char* what;
    Bytes packet;
  } cases[] = {
      {"shorter than the header", {0x80, 0x60, 0, 1, 0, 0, 0, 1, 0, 0, 0}},
      {"version 1", {0x40, 0x60, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0x65}},
      // An RTCP sender report: PT 200 reads as M=1 PT=72.
      {"RTCP", {0x80, 0xC8, 0x00, 0x06, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0}},
      {"CSRC list past the end", {0x8F, 0x60, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0x65}},
      {"extension past the end",
       {0x90, 0x60, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0xBE, 0xDE, 0x00, 0x09, 0x65}},
      {"extension header cut off", {0x90, 0x60, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0xBE}},
      {"padding longer than the packet", {0xA0, 0x60, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0x65, 0x20}},
      {"padding of zero", {0xA0, 0x60, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0x65, 0x00}},
  };
  for (const Case& c : cases) {
    RelayedPacket packet;
    EXPECT_FALSE(ParseRtpPacket(c.packet.data(), c.packet.size(), &packet)) << c.what;
  }
}

}  // namespace
}  // namespace service::media

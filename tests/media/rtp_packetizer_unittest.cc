#include "media/rtp_packetizer.h"

#include <gtest/gtest.h>

#include <vector>

#include "media/bitstream.h"

namespace service::media {
namespace {

using Bytes = std::vector<uint8_t>;

// A NAL unit of `size` bytes: header then a counting payload.
Bytes Nal(uint8_t header, size_t size) {
  Bytes nal(size);
  nal[0] = header;
  for (size_t i = 1; i < size; ++i) {
    nal[i] = static_cast<uint8_t>(i);
  }
  return nal;
}

MediaUnit VideoUnit(std::vector<Bytes> parts, bool new_sequence = false) {
  MediaUnit unit;
  unit.kind = MediaKind::kVideo;
  unit.key = new_sequence;
  unit.new_sequence = new_sequence;
  unit.parts = std::move(parts);
  return unit;
}

struct H264Case {
  const char* name;
  std::vector<size_t> nal_sizes;  // Each NAL: header 0x65 (NRI 3, IDR).
  size_t max_payload;
  // Per packet: first two payload bytes (FU-A) or 0 for single NAL, size.
  std::vector<std::pair<uint16_t, size_t>> expected;
};

TEST(RtpPacketizerTest, H264SingleNalAndFuA) {
  const H264Case cases[] = {
      // One small NAL: RFC 6184 §5.6 single NAL unit packet, the NAL as is.
      {"single", {100}, 1200, {{0, 100}}},
      // Exactly the payload size still fits whole.
      {"fits", {1200}, 1200, {{0, 1200}}},
      // 1201 bytes: FU-A. Indicator 0x7C = F 0, NRI 3, type 28; header
      // 0x85 = S, type 5 then 0x45 = E, type 5. 1200 bytes of NAL data
      // (header dropped) in 1198 + 2.
      {"two fragments", {1201}, 1200, {{0x7C85, 1200}, {0x7C45, 4}}},
      // 3000 bytes: 2999 of data in 1198 + 1198 + 603.
      {"three fragments", {3000}, 1200, {{0x7C85, 1200}, {0x7C05, 1200}, {0x7C45, 605}}},
      // Parameter sets then a fragmented slice: one access unit.
      {"sps pps slice", {10, 4, 1300}, 1200, {{0, 10}, {0, 4}, {0x7C85, 1200}, {0x7C45, 103}}},
  };
  for (const H264Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Bytes> nals;
    for (size_t size : c.nal_sizes) {
      nals.push_back(Nal(0x65, size));
    }
    std::vector<RtpPayload> out;
    PacketizeH264(VideoUnit(nals), c.max_payload, false, &out);
    ASSERT_EQ(out.size(), c.expected.size());
    Bytes rebuilt;
    for (size_t i = 0; i < out.size(); ++i) {
      const Bytes& p = out[i].bytes;
      EXPECT_EQ(p.size(), c.expected[i].second) << i;
      EXPECT_LE(p.size(), c.max_payload);
      EXPECT_EQ(out[i].marker, i + 1 == out.size()) << "marker only on the picture's last";
      if (c.expected[i].first != 0) {
        EXPECT_EQ(p[0] << 8 | p[1], c.expected[i].first) << i;
      } else {
        EXPECT_EQ(p[0], 0x65);
      }
    }
    // The fragments of the last NAL rebuild it: header from the indicator's
    // F|NRI and the FU header's type, then the data in order.
    if (c.expected.back().first != 0) {
      for (const RtpPayload& p : out) {
        if ((p.bytes[0] & 0x1F) != 28) {
          continue;
        }
        if (p.bytes[1] & 0x80) {
          rebuilt = {static_cast<uint8_t>((p.bytes[0] & 0xE0) | (p.bytes[1] & 0x1F))};
        }
        rebuilt.insert(rebuilt.end(), p.bytes.begin() + 2, p.bytes.end());
      }
      EXPECT_EQ(rebuilt, nals.back());
    }
  }
}

TEST(RtpPacketizerTest, Av1OneObuElementPerPacket) {
  // A sequence header OBU (0x0A: type 1, has_size) of 12 bytes and a frame
  // OBU (0x32: type 6, has_size) of 2500 bytes behind a temporal delimiter
  // (0x12 0x00), which the payload format drops.
  Bytes td = {0x12, 0x00};
  Bytes sequence_header = Nal(0x0A, 12);
  Bytes frame = Nal(0x32, 2500);
  std::vector<RtpPayload> out;
  PacketizeAv1(VideoUnit({td, sequence_header, frame}, /*new_sequence=*/true), 1200,
               Av1Aggregation::kNone, &out);
  // 1200 - 1 aggregation header - 2 length bytes = 1197 per fragment:
  // 2500 = 1197 + 1197 + 106.
  ASSERT_EQ(out.size(), 4u);
  // Aggregation header 0x08: Z 0, Y 0, W 0, N 1 (new coded video sequence);
  // LEB128 length 0x0C; the whole OBU.
  EXPECT_EQ(out[0].bytes[0], 0x08);
  EXPECT_EQ(out[0].bytes[1], 0x0C);
  EXPECT_EQ(Bytes(out[0].bytes.begin() + 2, out[0].bytes.end()), sequence_header);
  // 0x40: Y (continues); length 1197 = 0xAD 0x09.
  EXPECT_EQ(out[1].bytes[0], 0x40);
  EXPECT_EQ(out[1].bytes[1], 0xAD);
  EXPECT_EQ(out[1].bytes[2], 0x09);
  EXPECT_EQ(out[1].bytes.size(), 1200u);
  // 0xC0: Z and Y (middle); 0x80: Z only (last), length 106 = 0x6A.
  EXPECT_EQ(out[2].bytes[0], 0xC0);
  EXPECT_EQ(out[3].bytes[0], 0x80);
  EXPECT_EQ(out[3].bytes[1], 0x6A);
  Bytes rebuilt;
  for (size_t i = 1; i < out.size(); ++i) {
    uint64_t length = 0;
    const size_t used = ReadLeb128(ByteView(out[i].bytes).subspan(1), &length);
    ASSERT_GT(used, 0u);
    EXPECT_EQ(length, out[i].bytes.size() - 1 - used) << "one element spans the packet";
    rebuilt.insert(rebuilt.end(), out[i].bytes.begin() + 1 + used, out[i].bytes.end());
    EXPECT_EQ(out[i].marker, i == 3);
  }
  EXPECT_EQ(rebuilt, frame);

  // Without a new sequence no packet carries N.
  out.clear();
  PacketizeAv1(VideoUnit({Nal(0x32, 50)}), 1200, Av1Aggregation::kNone, &out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].bytes[0], 0x00);
  EXPECT_TRUE(out[0].marker);
}

TEST(RtpPacketizerTest, OpusOnePacketPerRtpPacket) {
  MediaUnit unit;
  unit.parts = {Bytes(1275, 0xAB)};  // The largest Opus packet is not split.
  std::vector<RtpPayload> out;
  PacketizeOpus(unit, &out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].bytes, unit.parts[0]);
  EXPECT_TRUE(out[0].marker);
}

TEST(RtpPacketizerTest, FaultPayloads) {
  // FU-A with S and E: indicator 0x7C (NRI 3, type 28), header 0xC5.
  RtpPayload fua = MakeFuaStartAndEnd(Nal(0x65, 5));
  EXPECT_EQ(fua.bytes, (Bytes{0x7C, 0xC5, 1, 2, 3, 4}));
  // STAP-A (RFC 6184 §5.7.1): 0x78 = NRI 3, type 24; then per NAL a 16-bit
  // size and the NAL.
  RtpPayload stap = MakeStapA({{0x67, 0x42}, {0x68, 0xCE, 0x38}});
  EXPECT_EQ(stap.bytes, (Bytes{0x78, 0x00, 0x02, 0x67, 0x42, 0x00, 0x03, 0x68, 0xCE, 0x38}));
}

TEST(BitstreamTest, AnnexBAndLengthPrefixed) {
  // 4-byte code, SPS; 3-byte code, PPS; trailing zero byte before the next
  // 4-byte code belongs to it; IDR.
  const Bytes annex_b = {0,    0, 0, 1, 0x67, 0x42, 0,    0,    1,   0x68,
                         0xCE, 0, 0, 0, 0,    1,    0x65, 0x88, 0x84};
  const std::vector<Bytes> nals = SplitAnnexB(annex_b);
  ASSERT_EQ(nals.size(), 3u);
  EXPECT_EQ(nals[0], (Bytes{0x67, 0x42}));
  EXPECT_EQ(nals[1], (Bytes{0x68, 0xCE}));
  EXPECT_EQ(nals[2], (Bytes{0x65, 0x88, 0x84}));

  std::vector<Bytes> prefixed;
  EXPECT_TRUE(SplitLengthPrefixed(Bytes{0, 0, 0, 2, 0x67, 0x42, 0, 0, 0, 1, 0x68}, 4, &prefixed));
  EXPECT_EQ(prefixed.size(), 2u);
  prefixed.clear();
  EXPECT_FALSE(SplitLengthPrefixed(Bytes{0, 0, 0, 9, 0x67}, 4, &prefixed)) << "length overruns";

  // avcC: version 1, profile 0x42, compat 0xC0, level 0x1E, 0xFF (length
  // size 4), 0xE1 (one SPS), 00 02 SPS, 01 (one PPS), 00 01 PPS.
  const Bytes avcc = {1, 0x42, 0xC0, 0x1E, 0xFF, 0xE1, 0, 2, 0x67, 0x42, 1, 0, 1, 0x68};
  int length_size = 0;
  std::vector<Bytes> sps;
  std::vector<Bytes> pps;
  ASSERT_TRUE(ParseAvcConfig(avcc, &length_size, &sps, &pps));
  EXPECT_EQ(length_size, 4);
  EXPECT_EQ(sps, (std::vector<Bytes>{{0x67, 0x42}}));
  EXPECT_EQ(pps, (std::vector<Bytes>{{0x68}}));
  EXPECT_FALSE(ParseAvcConfig(Bytes(avcc.begin(), avcc.end() - 1), &length_size, &sps, &pps));
}

TEST(BitstreamTest, ObusGainSizeFields) {
  // TD with size 0 (0x12 0x00); a frame OBU without size field (0x30: type
  // 6), which runs to the end and is given one (0x32, 0x03).
  const Bytes stream = {0x12, 0x00, 0x30, 0xAA, 0xBB, 0xCC};
  std::vector<Obu> obus;
  ASSERT_TRUE(SplitObus(stream, &obus));
  ASSERT_EQ(obus.size(), 2u);
  EXPECT_EQ(obus[0].type, kObuTemporalDelimiter);
  EXPECT_EQ(obus[1].bytes, (Bytes{0x32, 0x03, 0xAA, 0xBB, 0xCC}));
  obus.clear();
  EXPECT_FALSE(SplitObus(Bytes{0x32, 0x05, 0xAA}, &obus)) << "size overruns";
  // av1C: 0x81 marker/version, three bytes, then the sequence header OBU.
  EXPECT_EQ(SequenceHeaderFromAv1Config(Bytes{0x81, 0, 0, 0, 0x0A, 0x01, 0x00}),
            (Bytes{0x0A, 0x01, 0x00}));
}

}  // namespace
}  // namespace service::media

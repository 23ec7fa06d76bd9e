// What the development service's packetisers send, in each of their modes,
// comes back out of the player's assembler as the picture that went in:
// H.264 with and without STAP-A aggregation, AV1 with one OBU element per
// packet, elements counted in W, and elements each with a length; OBUs
// long enough to be fragmented across packets among them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame_assembler.h"
#include "media/rtp_packetizer.h"

namespace {

using Bytes = std::vector<uint8_t>;
using service::media::Av1Aggregation;
using service::media::MediaKind;
using service::media::MediaUnit;
using service::media::RtpPayload;

// A unit part of `size` bytes: `header` then a counting body.
Bytes Part(uint8_t header, size_t size) {
  Bytes part(size);
  part[0] = header;
  for (size_t i = 1; i < size; ++i) {
    part[i] = static_cast<uint8_t>(i * 7);
  }
  return part;
}

class Collector : public AccessUnitSink {
 public:
  void OnAccessUnit(const AccessUnit& unit) override {
    units.emplace_back(unit.data, unit.data + unit.size);
    keys.push_back(unit.key_frame);
  }
  std::vector<Bytes> units;
  std::vector<bool> keys;
};

// Sends `payloads` as one picture at `timestamp`.
void Receive(const std::vector<RtpPayload>& payloads,
             bool h264,
             uint32_t timestamp,
             uint16_t* sequence,
             FrameAssembler* assembler,
             Collector* collector) {
  for (const RtpPayload& payload : payloads) {
    const RtpPacketInfo info{timestamp, (*sequence)++, payload.marker};
    const FrameAssembler::Result result =
        h264 ? assembler->PushH264(info, payload.bytes.data(), payload.bytes.size(), collector)
             : assembler->PushAv1(info, payload.bytes.data(), payload.bytes.size(), collector);
    ASSERT_EQ(result, FrameAssembler::Result::kOk);
  }
}

Bytes Prefixed(const std::vector<Bytes>& nals) {
  Bytes out;
  for (const Bytes& nal : nals) {
    const size_t n = nal.size();
    out.insert(out.end(), {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                           static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
    out.insert(out.end(), nal.begin(), nal.end());
  }
  return out;
}

TEST(PacketizerRoundTripTest, H264PicturesWithAndWithoutAggregation) {
  const Bytes sps = Part(0x67, 12);
  const Bytes pps = Part(0x68, 4);
  const Bytes sei = Part(0x06, 20);
  // A key frame of four slices, two small and two that need FU-A.
  const std::vector<Bytes> key = {
      sps, pps, sei, Part(0x65, 300), Part(0x65, 2600), Part(0x65, 90), Part(0x65, 1500)};
  const std::vector<Bytes> next = {Part(0x41, 200), Part(0x41, 150), Part(0x41, 3000)};
  for (const bool aggregate : {false, true}) {
    SCOPED_TRACE(aggregate ? "STAP-A" : "single NAL units");
    FrameAssembler assembler;
    Collector collector;
    uint16_t sequence = 1;
    for (const auto& [parts, timestamp] : {std::pair{key, 3000u}, std::pair{next, 6000u}}) {
      MediaUnit unit;
      unit.kind = MediaKind::kVideo;
      unit.parts = parts;
      std::vector<RtpPayload> payloads;
      service::media::PacketizeH264(unit, 1200, aggregate, &payloads);
      if (aggregate && timestamp == 3000u) {
        EXPECT_EQ(payloads[0].bytes[0] & 0x1F, 24) << "parameter sets not in a STAP-A";
      }
      Receive(payloads, true, timestamp, &sequence, &assembler, &collector);
    }
    ASSERT_EQ(collector.units.size(), 2u);
    // The key frame is led by its parameter sets, once; the rest in order.
    EXPECT_EQ(collector.units[0], Prefixed({sps, pps, sei, key[3], key[4], key[5], key[6]}));
    EXPECT_TRUE(collector.keys[0]);
    EXPECT_EQ(collector.units[1], Prefixed(next));
    EXPECT_FALSE(collector.keys[1]);
  }
}

TEST(PacketizerRoundTripTest, Av1TemporalUnitsInEveryAggregation) {
  // Sequence header (type 1), frame header (type 3), two tile groups
  // (type 4, one spread over several packets), metadata (type 5); OBU
  // headers with has_size_field, as encoders write them.
  const Bytes sequence_header = {0x0A, 0x03, 0x00, 0x00, 0x00};
  const Bytes frame_header = {0x1A, 0x02, 0x10, 0x00};
  Bytes tile_group_1 = Part(0x22, 3000);
  tile_group_1[1] = 0x00;  // Body bytes; the assembler does not read obu_size.
  const Bytes tile_group_2 = Part(0x22, 40);
  const Bytes metadata = Part(0x2A, 8);
  const std::vector<Bytes> key = {sequence_header, frame_header, tile_group_1, tile_group_2,
                                  metadata};
  // A temporal unit of two frames (type 6), as a shown frame after a hidden one.
  const std::vector<Bytes> next = {Part(0x32, 700), Part(0x32, 900)};
  for (const Av1Aggregation aggregation :
       {Av1Aggregation::kNone, Av1Aggregation::kCounted, Av1Aggregation::kLengths}) {
    SCOPED_TRACE(static_cast<int>(aggregation));
    FrameAssembler assembler;
    Collector collector;
    uint16_t sequence = 65000;
    size_t packets = 0;
    for (const auto& [parts, timestamp] : {std::pair{key, 3000u}, std::pair{next, 6000u}}) {
      MediaUnit unit;
      unit.kind = MediaKind::kVideo;
      unit.new_sequence = timestamp == 3000u;
      unit.parts = parts;
      std::vector<RtpPayload> payloads;
      service::media::PacketizeAv1(unit, 1200, aggregation, &payloads);
      packets += payloads.size();
      Receive(payloads, false, timestamp, &sequence, &assembler, &collector);
    }
    ASSERT_EQ(collector.units.size(), 2u);
    Bytes expected_key;
    for (const Bytes& obu : key) {
      expected_key.insert(expected_key.end(), obu.begin(), obu.end());
    }
    EXPECT_EQ(collector.units[0], expected_key);
    EXPECT_TRUE(collector.keys[0]);
    Bytes expected_next = next[0];
    expected_next.insert(expected_next.end(), next[1].begin(), next[1].end());
    EXPECT_EQ(collector.units[1], expected_next);
    EXPECT_FALSE(collector.keys[1]);
    // One element per packet: 9 packets; aggregated, the small OBUs share
    // packets with the fragments: 5.
    EXPECT_EQ(packets, aggregation == Av1Aggregation::kNone ? 9u : 5u);
  }
}

}  // namespace

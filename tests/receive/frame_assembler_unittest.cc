// The access-unit assembler on hand-made payloads, annotated byte by byte.
// Slice bytes are arbitrary: the assembler reads only NAL and OBU headers.

#include "frame_assembler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Result = FrameAssembler::Result;

// F=0 NRI=3 Type=7 (SPS), then three bytes; F=0 NRI=3 Type=8 (PPS), one.
const Bytes kSessionSps = {0x67, 0x42, 0xC0, 0x1F};
const Bytes kSessionPps = {0x68, 0xCE};
const Bytes kStreamSps = {0x67, 0x64, 0x00, 0x28};
const Bytes kStreamPps = {0x68, 0xEB};

struct Unit {
  Bytes data;
  uint32_t timestamp;
  bool key_frame;
  uint8_t nal_type;
  uint8_t obu_type;
};

// Bytes behind a 4-byte length prefix.
Bytes Prefixed(const Bytes& nal) {
  Bytes out = {0, 0, static_cast<uint8_t>(nal.size() >> 8), static_cast<uint8_t>(nal.size())};
  out.insert(out.end(), nal.begin(), nal.end());
  return out;
}

Bytes Join(const std::vector<Bytes>& parts) {
  Bytes out;
  for (const Bytes& part : parts) {
    out.insert(out.end(), part.begin(), part.end());
  }
  return out;
}

// Sends payloads with consecutive sequence numbers and keeps what comes out.
class Receiver : public AccessUnitSink {
 public:
  Receiver() { EXPECT_TRUE(assembler.ok()); }

  void OnAccessUnit(const AccessUnit& unit) override {
    units.push_back({Bytes(unit.data, unit.data + unit.size), unit.timestamp, unit.key_frame,
                     unit.nal_type, unit.obu_type});
  }

  Result H264(const Bytes& payload, uint32_t timestamp, bool marker) {
    return assembler.PushH264({timestamp, sequence++, marker}, payload.data(), payload.size(),
                              this);
  }
  Result Av1(const Bytes& payload, uint32_t timestamp, bool marker) {
    return assembler.PushAv1({timestamp, sequence++, marker}, payload.data(), payload.size(), this);
  }
  void SkipPacket() { ++sequence; }
  // The RTP timestamps of the units handed on, in order.
  std::vector<uint32_t> timestamps() const {
    std::vector<uint32_t> out;
    for (const Unit& unit : units) {
      out.push_back(unit.timestamp);
    }
    return out;
  }
  void WithSessionParameterSets() {
    assembler.SetSessionParameterSets(kSessionSps.data(), kSessionSps.size(), kSessionPps.data(),
                                      kSessionPps.size());
  }

  FrameAssembler assembler;
  std::vector<Unit> units;
  uint16_t sequence = 65530;  // Wraps during most tests.
};

// F=0 NRI=3 Type=5 (IDR slice) and F=0 NRI=2 Type=1 (non-IDR slice).
const Bytes kIdr = {0x65, 0x88, 0x84};
const Bytes kSlice = {0x41, 0x9A, 0x02};

TEST(H264AccessUnitTest, KeyFrameIsLedByTheSessionParameterSets) {
  Receiver receiver;
  receiver.WithSessionParameterSets();
  ASSERT_EQ(receiver.H264(kIdr, 3000, true), Result::kOk);
  ASSERT_EQ(receiver.units.size(), 1u);
  const Unit& unit = receiver.units[0];
  EXPECT_EQ(unit.data, Join({Prefixed(kSessionSps), Prefixed(kSessionPps), Prefixed(kIdr)}));
  EXPECT_TRUE(unit.key_frame);
  EXPECT_EQ(unit.nal_type, 5);
  EXPECT_EQ(unit.timestamp, 3000u);
}

TEST(H264AccessUnitTest, ParameterSetsInTheUnitAreTakenOutAndLeadIt) {
  // What the development service sends for a key frame: SPS, PPS and the
  // slice in single NAL unit packets of one timestamp. The decoder gets
  // the slice behind the parameter sets, each once.
  Receiver receiver;
  receiver.WithSessionParameterSets();
  receiver.H264(kSessionSps, 3000, false);
  receiver.H264(kSessionPps, 3000, false);
  receiver.H264(kIdr, 3000, true);
  // A picture of one slice: the slice alone.
  receiver.H264(kSlice, 6000, true);
  ASSERT_EQ(receiver.units.size(), 2u);
  EXPECT_EQ(receiver.units[0].data,
            Join({Prefixed(kSessionSps), Prefixed(kSessionPps), Prefixed(kIdr)}));
  EXPECT_EQ(receiver.units[1].data, Prefixed(kSlice));
  EXPECT_FALSE(receiver.units[1].key_frame);
  EXPECT_EQ(receiver.units[1].nal_type, 1);
}

TEST(H264AccessUnitTest, EverySliceAndSeiOfOnePictureGoOutTogether) {
  Receiver receiver;
  receiver.WithSessionParameterSets();
  const Bytes sei = {0x06, 0x05, 0x01, 0x80};  // Type=6 (SEI).
  const Bytes idr2 = {0x65, 0xB8, 0x41};       // A second IDR slice.
  receiver.H264(sei, 3000, false);
  receiver.H264(kIdr, 3000, false);
  receiver.H264(idr2, 3000, true);
  // Three non-IDR slices; the marker of the last was lost, and the next
  // picture's timestamp ends the unit.
  receiver.H264(kSlice, 6000, false);
  receiver.H264(kSlice, 6000, false);
  receiver.H264(kSlice, 6000, false);
  receiver.H264(kSlice, 9000, true);
  ASSERT_EQ(receiver.units.size(), 3u);
  EXPECT_EQ(receiver.units[0].data, Join({Prefixed(kSessionSps), Prefixed(kSessionPps),
                                          Prefixed(sei), Prefixed(kIdr), Prefixed(idr2)}));
  EXPECT_EQ(receiver.units[1].data, Join({Prefixed(kSlice), Prefixed(kSlice), Prefixed(kSlice)}));
  EXPECT_EQ(receiver.units[1].timestamp, 6000u);
  EXPECT_EQ(receiver.units[2].timestamp, 9000u);
}

TEST(H264AccessUnitTest, FuAFragmentsJoinIntoOneNalUnit) {
  Receiver receiver;
  receiver.WithSessionParameterSets();
  receiver.H264(kIdr, 3000, true);
  // FU indicator F=0, NRI=3, Type=28; FU header S=1, Type=1.
  receiver.H264({0x7C, 0x81, 0xA1, 0xA2}, 6000, false);
  // FU header S=0, E=0.
  receiver.H264({0x7C, 0x01, 0xB1}, 6000, false);
  // FU header E=1.
  receiver.H264({0x7C, 0x41, 0xC1, 0xC2}, 6000, false);
  receiver.H264(kSlice, 6000, true);
  ASSERT_EQ(receiver.units.size(), 2u);
  // The NAL header is rebuilt from the indicator's NRI and the header's type.
  EXPECT_EQ(receiver.units[1].data,
            Join({Prefixed({0x61, 0xA1, 0xA2, 0xB1, 0xC1, 0xC2}), Prefixed(kSlice)}));
}

TEST(H264AccessUnitTest, StapAIsSplitIntoItsUnits) {
  Receiver receiver;
  receiver.WithSessionParameterSets();
  // STAP-A: F=0 NRI=3 Type=24; then size 4, the stream's SPS; size 2, its PPS.
  const Bytes stap = Join({{0x78}, {0x00, 0x04}, kStreamSps, {0x00, 0x02}, kStreamPps});
  ASSERT_EQ(receiver.H264(stap, 3000, false), Result::kOk);
  ASSERT_EQ(receiver.H264(kIdr, 3000, true), Result::kOk);
  // STAP-A of two slices of one picture.
  const Bytes slices = Join({{0x58}, {0x00, 0x03}, kSlice, {0x00, 0x03}, kSlice});
  ASSERT_EQ(receiver.H264(slices, 6000, true), Result::kOk);
  ASSERT_EQ(receiver.units.size(), 2u);
  // The stream's parameter sets replace the session description's.
  EXPECT_EQ(receiver.units[0].data,
            Join({Prefixed(kStreamSps), Prefixed(kStreamPps), Prefixed(kIdr)}));
  EXPECT_EQ(receiver.units[1].data, Join({Prefixed(kSlice), Prefixed(kSlice)}));
}

TEST(H264AccessUnitTest, WithoutParameterSetsKeyFramesWaitForThem) {
  Receiver receiver;  // No sprop-parameter-sets.
  receiver.H264(kIdr, 3000, true);
  EXPECT_TRUE(receiver.units.empty()) << "a key frame no decoder can open for";
  // Parameter sets alone, in a picture of their own, are kept.
  receiver.H264(Join({{0x78}, {0x00, 0x04}, kStreamSps, {0x00, 0x02}, kStreamPps}), 6000, true);
  EXPECT_TRUE(receiver.units.empty());
  receiver.H264(kIdr, 9000, true);
  ASSERT_EQ(receiver.units.size(), 1u);
  EXPECT_EQ(receiver.units[0].data,
            Join({Prefixed(kStreamSps), Prefixed(kStreamPps), Prefixed(kIdr)}));
}

TEST(H264AccessUnitTest, PictureMissingAFragmentIsDroppedUntilTheNextKeyFrame) {
  Receiver receiver;
  receiver.WithSessionParameterSets();
  receiver.H264(kIdr, 3000, true);
  // FU-A start (S=1, Type=1), its middle lost, its end (E=1).
  receiver.H264({0x7C, 0x81, 0xA1}, 6000, false);
  receiver.SkipPacket();
  receiver.H264({0x7C, 0x41, 0xC1}, 6000, true);
  // Whole, but it refers to the picture that was lost.
  receiver.H264(kSlice, 9000, true);
  receiver.H264(kIdr, 12000, true);
  receiver.H264(kSlice, 15000, true);
  EXPECT_EQ(receiver.timestamps(), (std::vector<uint32_t>{3000, 12000, 15000}));
}

TEST(H264AccessUnitTest, KeyFrameThatLostItsFirstSliceIsNotHandedOn) {
  // The picture before ended with its marker, so the lost packet was the
  // key frame's: its other slice alone would show half a picture.
  Receiver receiver;
  receiver.WithSessionParameterSets();
  receiver.H264(kIdr, 3000, true);
  receiver.H264(kSlice, 6000, true);
  receiver.SkipPacket();            // IDR slice 1 of 2.
  receiver.H264(kIdr, 9000, true);  // IDR slice 2 of 2.
  receiver.H264(kSlice, 12000, true);
  receiver.H264(kIdr, 15000, true);
  EXPECT_EQ(receiver.timestamps(), (std::vector<uint32_t>{3000, 6000, 15000}));
}

TEST(H264AccessUnitTest, DamagedPicturesAreDroppedWhole) {
  struct Case {
    const char* what;
    std::vector<Bytes> packets;  // One picture (timestamp 6000); marker on the last.
  } cases[] = {
      {"FU-A middle without its start", {{0x7C, 0x01, 0xB1}, {0x7C, 0x41, 0xC1}}},
      {"FU-A end without its start", {kSlice, {0x7C, 0x41, 0xC1}}},
      {"FU-A start whose end never comes", {{0x7C, 0x81, 0xA1}, {0x7C, 0x01, 0xB1}}},
      {"FU-A cut by a single NAL unit", {{0x7C, 0x81, 0xA1}, kSlice}},
      {"empty payload", {kSlice, {}}},
      {"FU-A without its header", {{0x7C}}},
  };
  for (const Case& c : cases) {
    Receiver receiver;
    receiver.WithSessionParameterSets();
    receiver.H264(kIdr, 3000, true);
    for (size_t i = 0; i < c.packets.size(); ++i) {
      ASSERT_EQ(receiver.H264(c.packets[i], 6000, i + 1 == c.packets.size()), Result::kOk)
          << c.what;
    }
    receiver.H264(kSlice, 9000, true);  // Waits for a key frame.
    receiver.H264(kIdr, 12000, true);
    ASSERT_EQ(receiver.units.size(), 2u) << c.what;
    EXPECT_EQ(receiver.units[1].timestamp, 12000u) << c.what;
  }
}

TEST(H264AccessUnitTest, PacketizationsThePlayerDoesNotTakeEndTheConnection) {
  struct Case {
    const char* what;
    Bytes payload;
  } cases[] = {
      {"STAP-B (type 25)", {0x79, 0x00, 0x00, 0x00, 0x02, 0x41, 0x9A}},
      {"MTAP16 (type 26)", {0x7A, 0x00}},
      {"MTAP24 (type 27)", {0x7B, 0x00}},
      {"FU-B (type 29)", {0x7D, 0x85, 0x00}},
      {"type 0", {0x00, 0x01}},
      {"type 31", {0x1F, 0x01}},
      {"FU-A with S and E", {0x7C, 0xC5, 0xA1}},
      // STAP-A: F=0 NRI=3 Type=24, then (size, unit) pairs.
      {"STAP-A header alone", {0x78}},
      {"STAP-A size cut off", {0x78, 0x00}},
      {"STAP-A unit past the packet", {0x78, 0x00, 0x05, 0x41, 0x9A}},
      {"STAP-A second unit past the packet", {0x78, 0x00, 0x01, 0x41, 0x00, 0x09, 0x41}},
      {"STAP-A zero size", {0x78, 0x00, 0x00, 0x00, 0x01, 0x41}},
      {"STAP-A trailing byte", {0x78, 0x00, 0x01, 0x41, 0x00}},
      {"STAP-A inside STAP-A", {0x78, 0x00, 0x03, 0x78, 0x00, 0x00}},
      {"FU-A inside STAP-A", {0x78, 0x00, 0x03, 0x7C, 0x81, 0xA1}},
      {"type 0 inside STAP-A", {0x78, 0x00, 0x02, 0x00, 0x01}},
  };
  for (const Case& c : cases) {
    Receiver receiver;
    EXPECT_EQ(receiver.H264(c.payload, 3000, true), Result::kEndLoop) << c.what;
  }
}

TEST(H264AccessUnitTest, PictureOutgrowingTheBufferIsDroppedAndTheNextKeyFramePlays) {
  // Fill one picture close to the bound with an FU-A of 8000-byte
  // fragments, then add a STAP-A unit that would pass it.
  for (const bool stap : {false, true}) {
    Receiver receiver;
    receiver.WithSessionParameterSets();
    ASSERT_EQ(receiver.H264({0x7C, 0x85, 0x01}, 3000, false), Result::kOk);
    Bytes middle(2 + 8000, 0xEE);
    middle[0] = 0x7C;  // FU indicator, Type=28.
    middle[1] = 0x05;  // S=0 E=0 Type=5.
    // Header, prefix and the first byte: 6; each fragment adds 8000.
    const size_t fits = (FrameAssembler::kCapacity - 6) / 8000;
    const size_t fragments = stap ? fits : fits + 1;
    for (size_t i = 0; i < fragments; ++i) {
      ASSERT_EQ(receiver.H264(middle, 3000, false), Result::kOk);
    }
    ASSERT_EQ(receiver.H264({0x7C, 0x45, 0x02}, 3000, false), Result::kOk);
    Bytes unit(7000, 0x11);
    unit[0] = 0x65;
    Bytes aggregate = {0x78, static_cast<uint8_t>(unit.size() >> 8),
                       static_cast<uint8_t>(unit.size())};
    aggregate.insert(aggregate.end(), unit.begin(), unit.end());
    ASSERT_EQ(receiver.H264(aggregate, 3000, true), Result::kOk);
    EXPECT_TRUE(receiver.units.empty()) << (stap ? "STAP-A" : "FU-A") << " passed the bound";
    receiver.H264(kIdr, 6000, true);
    ASSERT_EQ(receiver.units.size(), 1u);
    EXPECT_EQ(receiver.units[0].timestamp, 6000u);
  }
}

TEST(H264AccessUnitTest, LateAndRepeatedPacketsAreIgnored) {
  Receiver receiver;
  receiver.WithSessionParameterSets();
  receiver.H264(kIdr, 3000, true);
  const uint16_t repeated = receiver.sequence - 1;
  ASSERT_EQ(
      receiver.assembler.PushH264({3000, repeated, true}, kIdr.data(), kIdr.size(), &receiver),
      Result::kOk);
  receiver.H264(kSlice, 6000, true);
  ASSERT_EQ(receiver.units.size(), 2u);
  EXPECT_EQ(receiver.units[1].timestamp, 6000u);
}

// AV1 OBU headers: 0x0A sequence header (type 1) with a size field; 0x32
// frame (type 6) with a size field; 0x30 the same without one.

TEST(Av1TemporalUnitTest, ElementsOfOnePacketAndOneTimestampMakeOneUnit) {
  Receiver receiver;
  // Z=0 Y=0 W=0 N=1: each element has a length. Sequence header of 3
  // bytes, frame OBU of 4.
  receiver.Av1({0x08, 0x03, 0x0A, 0x01, 0xAA, 0x04, 0x32, 0x02, 0xBB, 0xBC}, 3000, false);
  // W=2: the first has a length, the last takes the rest. Two frames.
  receiver.Av1({0x20, 0x03, 0x32, 0x01, 0xC1, 0x32, 0x01, 0xC2}, 3000, true);
  ASSERT_EQ(receiver.units.size(), 1u);
  EXPECT_EQ(receiver.units[0].data,
            (Bytes{0x0A, 0x01, 0xAA, 0x32, 0x02, 0xBB, 0xBC, 0x32, 0x01, 0xC1, 0x32, 0x01, 0xC2}));
  EXPECT_TRUE(receiver.units[0].key_frame);
  EXPECT_EQ(receiver.units[0].obu_type, 1);
}

TEST(Av1TemporalUnitTest, ObuFragmentsJoinAndGetTheirSizeField) {
  Receiver receiver;
  // W=1, Y=1: one element, no length, continued: a frame OBU without a
  // size field.
  receiver.Av1({0x50, 0x30, 0xA1, 0xA2}, 3000, false);
  // Z=1 Y=1 W=1: its middle.
  receiver.Av1({0xD0, 0xB1}, 3000, false);
  // Z=1 W=2: its end, then a whole OBU with a length (2) and one without.
  receiver.Av1({0xA0, 0x02, 0xC1, 0xC2, 0x30, 0xD1}, 3000, true);
  ASSERT_EQ(receiver.units.size(), 1u);
  EXPECT_EQ(receiver.units[0].data,
            (Bytes{0x32, 0x05, 0xA1, 0xA2, 0xB1, 0xC1, 0xC2, 0x32, 0x01, 0xD1}));
  EXPECT_FALSE(receiver.units[0].key_frame);
  EXPECT_EQ(receiver.units[0].obu_type, 6);
}

TEST(Av1TemporalUnitTest, MalformedPackets) {
  struct Case {
    const char* what;
    Bytes payload;
    Result result;
    bool unit;  // Whether the temporal unit survives.
  } cases[] = {
      {"aggregation header only", {0x00}, Result::kOk, true},
      {"empty payload", {}, Result::kOk, false},
      {"element longer than the packet", {0x00, 0x05, 0x32, 0x02}, Result::kOk, false},
      {"LEB128 runs past the packet", {0x00, 0x80, 0x80}, Result::kOk, false},
      {"LEB128 beyond 64 bits",
       {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x00},
       Result::kEndLoop,
       false},
      {"huge but 64-bit size",
       {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00},
       Result::kOk,
       false},
      {"two-byte LEB128", {0x00, 0x81, 0x00, 0x30}, Result::kOk, true},
      {"continuation without a start", {0x90, 0x32, 0x00}, Result::kOk, false},
      {"empty element", {0x00, 0x00}, Result::kOk, true},
      {"extension header cut off", {0x10, 0x34}, Result::kOk, false},
  };
  for (const Case& c : cases) {
    Receiver receiver;
    // A key frame first, so that a damaged unit shows as a missing one.
    receiver.Av1({0x10, 0x0A, 0x00}, 3000, true);
    EXPECT_EQ(receiver.Av1({0x10, 0x32, 0x00}, 6000, false), Result::kOk);
    EXPECT_EQ(receiver.Av1(c.payload, 6000, true), c.result) << c.what;
    EXPECT_EQ(receiver.units.size(), c.unit ? 2u : 1u) << c.what;
  }
}

}  // namespace

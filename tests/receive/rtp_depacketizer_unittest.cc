#include "rtp_depacketizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Result = FrameAssembler::Result;

Bytes Frame(FrameAssembler& assembler) {
  return Bytes(assembler.frame(), assembler.frame() + assembler.frame_size());
}

Result PushH264(FrameAssembler& assembler, const Bytes& payload) {
  return assembler.PushH264(payload.data(), payload.size());
}

Result PushAv1(FrameAssembler& assembler, const Bytes& payload) {
  return assembler.PushAv1(payload.data(), payload.size());
}

TEST(H264DepacketizerTest, SingleNalUnitGetsAStartCode) {
  FrameAssembler assembler;
  ASSERT_TRUE(assembler.ok());
  // F=0, NRI=3, Type=5 (IDR slice), then two slice bytes.
  ASSERT_EQ(PushH264(assembler, {0x65, 0x88, 0x84}), Result::kFrame);
  EXPECT_EQ(Frame(assembler), (Bytes{0, 0, 0, 1, 0x65, 0x88, 0x84}));
}

TEST(H264DepacketizerTest, FuAFragmentsJoinIntoOneNalUnit) {
  FrameAssembler assembler;
  // FU indicator F=0, NRI=3, Type=28; FU header S=1, Type=5.
  EXPECT_EQ(PushH264(assembler, {0x7C, 0x85, 0xA1, 0xA2}), Result::kPending);
  // FU header S=0, E=0.
  EXPECT_EQ(PushH264(assembler, {0x7C, 0x05, 0xB1}), Result::kPending);
  // FU header E=1.
  EXPECT_EQ(PushH264(assembler, {0x7C, 0x45, 0xC1, 0xC2}), Result::kFrame);
  // The NAL header is rebuilt from the indicator's NRI and the header's type.
  EXPECT_EQ(Frame(assembler), (Bytes{0, 0, 0, 1, 0x65, 0xA1, 0xA2, 0xB1, 0xC1, 0xC2}));
}

TEST(H264DepacketizerTest, PacketizationsThePlayerDoesNotTakeEndTheConnection) {
  struct Case {
    const char* what;
    Bytes payload;
    Result expected;
  } cases[] = {
      {"STAP-A (type 24)", {0x78, 0x00, 0x02, 0x67, 0x42}, Result::kEndLoop},
      {"MTAP16 (type 26)", {0x7A, 0x00}, Result::kEndLoop},
      {"FU-B (type 29)", {0x7D, 0x85, 0x00}, Result::kEndLoop},
      {"type 0", {0x00, 0x01}, Result::kEndLoop},
      {"FU-A with S and E", {0x7C, 0xC5, 0xA1}, Result::kEndLoop},
      {"empty payload", {}, Result::kDropped},
      {"FU-A without its header", {0x7C}, Result::kDropped},
      {"SEI (type 6) passes the depacketizer", {0x06, 0x05}, Result::kFrame},
  };
  for (const Case& c : cases) {
    FrameAssembler assembler;
    EXPECT_EQ(PushH264(assembler, c.payload), c.expected) << c.what;
  }
}

TEST(H264DepacketizerTest, FragmentsWithoutTheirStartAreDropped) {
  FrameAssembler assembler;
  // A complete single NAL unit, then a middle and an end fragment: without
  // their start they must not extend the previous unit.
  ASSERT_EQ(PushH264(assembler, {0x41, 0x9A}), Result::kFrame);
  EXPECT_EQ(PushH264(assembler, {0x7C, 0x05, 0xB1}), Result::kDropped);
  EXPECT_EQ(PushH264(assembler, {0x7C, 0x45, 0xC1}), Result::kDropped);
  // The next start fragment assembles normally.
  EXPECT_EQ(PushH264(assembler, {0x7C, 0x81, 0xA1}), Result::kPending);
  EXPECT_EQ(PushH264(assembler, {0x7C, 0x41, 0xC1}), Result::kFrame);
  EXPECT_EQ(Frame(assembler), (Bytes{0, 0, 0, 1, 0x61, 0xA1, 0xC1}));
}

TEST(H264DepacketizerTest, AUnitOutgrowingTheBufferIsDroppedAndAssemblyResynchronises) {
  FrameAssembler assembler;
  Bytes middle(2 + 8000, 0xEE);
  middle[0] = 0x7C;
  middle[1] = 0x05;
  ASSERT_EQ(PushH264(assembler, {0x7C, 0x85, 0x01}), Result::kPending);
  Result result = Result::kPending;
  int packets = 0;
  while (result == Result::kPending && packets < 1000) {
    result = PushH264(assembler, middle);
    ++packets;
  }
  EXPECT_EQ(result, Result::kDropped);
  EXPECT_EQ(packets, static_cast<int>((FrameAssembler::kCapacity - 6) / 8000) + 1);
  // The rest of the oversized unit is passed over, then the next one works.
  EXPECT_EQ(PushH264(assembler, middle), Result::kDropped);
  EXPECT_EQ(PushH264(assembler, {0x7C, 0x45, 0x02}), Result::kDropped);
  EXPECT_EQ(PushH264(assembler, {0x65, 0x03}), Result::kFrame);
}

TEST(Av1DepacketizerTest, ElementsByTheirZAndYBits) {
  FrameAssembler assembler;
  // Z=0 Y=0 W=1: a whole OBU of 3 bytes (sequence header, obu_type 1).
  ASSERT_EQ(PushAv1(assembler, {0x10, 0x03, 0x0A, 0x0B, 0x0C}), Result::kFrame);
  EXPECT_EQ(Frame(assembler), (Bytes{0x0A, 0x0B, 0x0C}));
  // Z=0 Y=1, then Z=1 Y=1, then Z=1 Y=0.
  EXPECT_EQ(PushAv1(assembler, {0x50, 0x02, 0x32, 0x01}), Result::kPending);
  EXPECT_EQ(PushAv1(assembler, {0xD0, 0x01, 0x02}), Result::kPending);
  EXPECT_EQ(PushAv1(assembler, {0x90, 0x02, 0x03, 0x04}), Result::kFrame);
  EXPECT_EQ(Frame(assembler), (Bytes{0x32, 0x01, 0x02, 0x03, 0x04}));
}

TEST(Av1DepacketizerTest, OnlyTheFirstElementCounts) {
  FrameAssembler assembler;
  // W=2: two elements; the first (2 bytes) decides the frame.
  ASSERT_EQ(PushAv1(assembler, {0x20, 0x02, 0x12, 0x00, 0x32, 0x05}), Result::kFrame);
  EXPECT_EQ(Frame(assembler), (Bytes{0x12, 0x00}));
}

TEST(Av1DepacketizerTest, MalformedSizes) {
  struct Case {
    const char* what;
    Bytes payload;
    Result expected;
  } cases[] = {
      {"aggregation header only", {0x10}, Result::kDropped},
      {"element longer than the packet", {0x10, 0x05, 0x01, 0x02}, Result::kDropped},
      {"LEB128 runs past the packet", {0x10, 0x80, 0x80}, Result::kDropped},
      {"LEB128 beyond 64 bits",
       {0x10, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x00},
       Result::kEndLoop},
      {"huge but 64-bit size",
       {0x10, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00},
       Result::kDropped},
      {"two-byte LEB128", {0x10, 0x81, 0x00, 0xAA}, Result::kFrame},
      {"continuation without a start", {0x90, 0x01, 0x07}, Result::kDropped},
      {"empty element", {0x10, 0x00}, Result::kFrame},
  };
  for (const Case& c : cases) {
    FrameAssembler assembler;
    EXPECT_EQ(PushAv1(assembler, c.payload), c.expected) << c.what;
  }
}

}  // namespace

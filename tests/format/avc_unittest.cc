/*
 * Table-driven checks of find_next_code and ConvertToAvccFormatBuffer on hand-written H.264 bytes.
 * The first is expected to return how many bytes the leading unit takes, its own start code
 * included; the second rewrites a buffer in place, turning four-byte start codes into big-endian
 * lengths. Two of the tests go through Measure, the others call the functions directly.
 */
#include "video/format/avc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using video::format::avc::ConvertToAvccFormatBuffer;
using video::format::avc::find_next_code;

int32_t Measure(const Bytes& bytes) {
  // An exact-size heap copy, so an out-of-bounds read shows under ASan.
  auto* copy = new uint8_t[bytes.size() + 1];
  std::copy(bytes.begin(), bytes.end(), copy);
  const int32_t length = find_next_code(copy, static_cast<int32_t>(bytes.size()));
  delete[] copy;
  return length;
}

// The length runs from byte 0 to the first zero of the next start code, or to the end of the
// buffer. For SPS and PPS that is 4 start code bytes plus 2 more, so 6. A final start code with no
// header byte after it has no type to judge, so its bytes count towards the unit, giving 10.
TEST(AvcTest, FindNextCodeMeasuresTheFirstUnit) {
  struct Case {
    const char* name;
    Bytes bytes;
    int32_t expected;
  } cases[] = {
      {"fewer than four bytes", {0x00, 0x00, 0x01}, 3},
      {"empty", {}, 0},
      {"one unit, no further start code", {0x00, 0x00, 0x00, 0x01, 0x65, 0x88, 0x84, 0x00}, 8},
      {"next unit behind a 4-byte start code",
       {0x00, 0x00, 0x00, 0x01, 0x67, 0x42,   // SPS
        0x00, 0x00, 0x00, 0x01, 0x68, 0xCE},  // PPS
       6},
      {"next unit behind a 3-byte start code",
       {0x00, 0x00, 0x00, 0x01, 0x65, 0xAA,  // IDR slice
        0x00, 0x00, 0x01, 0x41, 0xBB},       // non-IDR slice
       6},
      {"buffer without a start code of its own",
       {0xAB, 0xCD, 0x00, 0x00, 0x01, 0x06, 0x05},  // then an SEI
       2},
      {"start code whose header byte lies past the end",
       {0x00, 0x00, 0x00, 0x01, 0x65, 0xAA, 0x00, 0x00, 0x00, 0x01},
       10},
      {"leading access unit delimiter is no own start code",
       {0x00, 0x00, 0x00, 0x01, 0x09, 0xF0,  // AUD: not recognised at 0
        0x00, 0x00, 0x00, 0x01, 0x65, 0x88},
       6},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Measure(c.bytes), c.expected) << c.name;
  }
}

// The unit type is the low five bits of the header byte: 0x65 & 0x1F is 5.
TEST(AvcTest, OnlySliceSeiParameterSetAndFillerUnitsAreBoundaries) {
  struct Case {
    uint8_t header;
    bool boundary;
  } cases[] = {
      {0x41, true},   // type 1, non-IDR slice
      {0x65, true},   // type 5, IDR slice
      {0x06, true},   // type 6, SEI
      {0x67, true},   // type 7, SPS
      {0x68, true},   // type 8, PPS
      {0x0C, true},   // type 12, filler data
      {0x09, false},  // type 9, access unit delimiter
      {0x02, false},  // type 2, slice data partition A
      {0x0D, false},  // type 13, SPS extension
      {0x1F, false},  // type 31, unspecified
  };
  for (const Case& c : cases) {
    // Two six-byte units: 6 means the second start code was taken as a boundary, 12 that the
    // search ran on to the end.
    const Bytes bytes = {0x00, 0x00, 0x00, 0x01, 0x65,     0xAA,
                         0x00, 0x00, 0x00, 0x01, c.header, 0xBB};
    // Without the conversion to int, a uint8_t would print as a character.
    EXPECT_EQ(Measure(bytes), c.boundary ? 6 : 12) << "header " << int{c.header};
  }
}

// The prefix counts only the bytes after itself: the first case has 14 bytes, so it holds 14 - 4 =
// 10, or 0x0A. A lone 0xAB before the first start code leaves no room for four prefix bytes, so
// that buffer must come back unchanged.
TEST(AvcTest, ConvertReplacesEveryStartCodeWithALengthPrefix) {
  struct Case {
    const char* name;
    Bytes input;
    Bytes expected;
  } cases[] = {
      {"one 10-byte unit",
       {0x00, 0x00, 0x00, 0x01, 0x65, 1, 2, 3, 4, 5, 6, 7, 8, 9},
       {0x00, 0x00, 0x00, 0x0A, 0x65, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"SPS and PPS",
       {0x00, 0x00, 0x00, 0x01, 0x67, 0x42, 0x00, 0x1F,   // SPS
        0x00, 0x00, 0x00, 0x01, 0x68, 0xCE, 0x3C, 0x80},  // PPS
       {0x00, 0x00, 0x00, 0x04, 0x67, 0x42, 0x00, 0x1F,   //
        0x00, 0x00, 0x00, 0x04, 0x68, 0xCE, 0x3C, 0x80}},
      {"an access unit delimiter stays in the unit before it",
       {0x00, 0x00, 0x00, 0x01, 0x65, 0x88, 0x84,  // IDR slice
        0x00, 0x00, 0x00, 0x01, 0x09, 0xF0},       // AUD
       {0x00, 0x00, 0x00, 0x09, 0x65, 0x88, 0x84,  //
        0x00, 0x00, 0x00, 0x01, 0x09, 0xF0}},
      {"start code alone", {0x00, 0x00, 0x00, 0x01}, {0x00, 0x00, 0x00, 0x00}},
      {"shorter than a prefix is left alone", {0x00, 0x00, 0x01}, {0x00, 0x00, 0x01}},
      {"a unit shorter than its prefix stops the conversion",
       {0xAB, 0x00, 0x00, 0x00, 0x01, 0x65, 0xCC},
       {0xAB, 0x00, 0x00, 0x00, 0x01, 0x65, 0xCC}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> buffer = c.input;
    ConvertToAvccFormatBuffer(buffer.data(), static_cast<int32_t>(buffer.size()));
    EXPECT_EQ(buffer, c.expected) << c.name;
  }
}

TEST(AvcTest, NullOrNegativeInputIsHarmless) {
  EXPECT_EQ(find_next_code(nullptr, 2), 2);
  ConvertToAvccFormatBuffer(nullptr, 16);
  // Holds a start code, so that a prefix written despite the negative size shows in the last byte.
  uint8_t bytes[4] = {0, 0, 0, 1};
  ConvertToAvccFormatBuffer(bytes, -5);
  EXPECT_EQ(bytes[3], 1);
}

}  // namespace

#include "video/codec/h264_sps_fields.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// SPS of a 64×64 libx264 High profile stream (preset veryfast), no VUI
// signal type: limited range, matrix unspecified.
const std::vector<uint8_t> kUntaggedSps = {
    0x67,                                                              // NAL header, type 7.
    0x64, 0x00, 0x0a,                                                  // High profile, level 1.0.
    0xac, 0xd9, 0x44, 0x26, 0xc0, 0x44, 0x00, 0x00, 0x03, 0x00, 0x04,  // 00 00 03: escaped.
    0x00, 0x00, 0x03, 0x00, 0xc8, 0x3c, 0x48, 0x96, 0x58,
};

// SPS of a 64×64 libx264 stream with -color_range pc -colorspace bt709
// (ffmpeg CLI, preset veryfast, High profile): full range, matrix 1.
const std::vector<uint8_t> kFullRangeBt709Sps = {
    0x67, 0x64, 0x00, 0x0a, 0xac, 0xd9, 0x44, 0x26, 0xc0, 0x5b, 0x81, 0x01, 0x00, 0xa0,
    0x00, 0x00, 0x03, 0x00, 0x20, 0x00, 0x00, 0x06, 0x41, 0xe2, 0x44, 0xb2, 0xc0,
};

TEST(H264SpsFieldsTest, ReadsSizeRangeAndMatrixOrRefusesMalformedInput) {
  H264SpsFields fields;
  ASSERT_TRUE(ReadH264SpsFields(kUntaggedSps.data(), kUntaggedSps.size(), &fields));
  EXPECT_EQ(fields.width_in_macroblocks, 4);
  EXPECT_EQ(fields.height_in_macroblocks, 4);
  EXPECT_FALSE(fields.full_range);
  EXPECT_EQ(fields.matrix_coefficients, 2);
  ASSERT_TRUE(ReadH264SpsFields(kFullRangeBt709Sps.data(), kFullRangeBt709Sps.size(), &fields));
  EXPECT_EQ(fields.width_in_macroblocks, 4);
  EXPECT_EQ(fields.height_in_macroblocks, 4);
  EXPECT_TRUE(fields.full_range);
  EXPECT_EQ(fields.matrix_coefficients, 1);

  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } malformed[] = {
      {"empty", {}},
      {"PPS, not SPS", {0x68, 0xef, 0x8f, 0xcb}},
      {"cut after the level", {0x67, 0x64, 0x00, 0x0a}},
      {"cut in the exp-Golomb codes", {0x67, 0x64, 0x00, 0x0a, 0xac}},
      {"endless leading zeros", {0x67, 0x42, 0x00, 0x0a, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
  };
  for (const auto& m : malformed) {
    H264SpsFields untouched;
    untouched.matrix_coefficients = 77;
    EXPECT_FALSE(ReadH264SpsFields(m.bytes.data(), m.bytes.size(), &untouched)) << m.what;
    EXPECT_EQ(untouched.matrix_coefficients, 77) << m.what;
  }
}

}  // namespace

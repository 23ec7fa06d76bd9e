#include "video/format/av1.h"

#include "log.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Writes fields most significant bit first, as the AV1 bitstream does.
class BitWriter {
 public:
  BitWriter& Put(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      if (bit_ % 8 == 0) {
        bytes_.push_back(0);
      }
      bytes_.back() |= static_cast<uint8_t>(((value >> i) & 1) << (7 - bit_ % 8));
      ++bit_;
    }
    return *this;
  }
  Bytes bytes() const { return bytes_; }

 private:
  Bytes bytes_;
  int bit_ = 0;
};

// OBU header of a sequence header with a one-byte size field over `payload`.
Bytes SequenceHeaderObu(const Bytes& payload) {
  Bytes obu(2 + payload.size());
  obu[0] = 0x0A;  // type 1, has_size_field
  obu[1] = static_cast<uint8_t>(payload.size());
  std::copy(payload.begin(), payload.end(), obu.begin() + 2);
  return obu;
}

struct Result {
  int32_t length = -7;  // -7: not written
  int32_t width = -7;
  int32_t height = -7;
  std::string logged;
};

// What the engine logged during one parse; the tests run on one thread.
std::string g_logged;
void KeepLogLine(const char* line) {
  g_logged += line;
  g_logged += '\n';
}

Result Parse(const Bytes& bytes) {
  // An exact-size heap copy, so an out-of-bounds read shows under ASan.
  auto* copy = new uint8_t[bytes.empty() ? 1 : bytes.size()];
  std::copy(bytes.begin(), bytes.end(), copy);
  Result result;
  g_logged.clear();
  talvor::SetLogFunction(&KeepLogLine);
  video::format::av1::ParseSequenceHeader(copy, static_cast<int32_t>(bytes.size()), &result.length,
                                          &result.width, &result.height);
  talvor::SetLogFunction(nullptr);
  result.logged = g_logged;
  delete[] copy;
  return result;
}

TEST(Av1Test, ReadsARealSequenceHeader) {
  // The sequence header OBU libaom wrote for one 320x240 frame:
  //   ffmpeg -f lavfi -i testsrc=size=320x240:rate=1 -frames:v 1 -c:v libaom-av1
  //          -cpu-used 8 -f obu out.obu
  // (the file's temporal delimiter 12 00 and the frame OBU after it removed).
  const Bytes obu = {0x0A, 0x0D,  // type 1, has_size_field; obu_size 13
                     0x20, 0x00, 0x00, 0x04, 0x3C, 0xFF, 0xBC, 0xDA, 0xF9, 0x20, 0x21, 0xA0, 0x04};
  Bytes followed = obu;
  followed.insert(followed.end(), {0x32, 0x8C, 0x08});  // the frame OBU begins
  for (const Bytes& bytes : {obu, followed}) {
    const Result result = Parse(bytes);
    EXPECT_EQ(result.length, 15);
    EXPECT_EQ(result.width, 320);
    EXPECT_EQ(result.height, 240);
    EXPECT_EQ(result.logged, "");
  }
}

TEST(Av1Test, WalksBothHeaderForms) {
  struct Case {
    const char* name;
    Bytes payload;
    int32_t width;
    int32_t height;
  } cases[] = {
      {"reduced still picture header",
       BitWriter()
           .Put(0, 3)   // seq_profile
           .Put(1, 1)   // still_picture
           .Put(1, 1)   // reduced_still_picture_header
           .Put(1, 5)   // seq_level_idx[0]
           .Put(7, 4)   // frame_width_bits_minus_1
           .Put(7, 4)   // frame_height_bits_minus_1
           .Put(63, 8)  // max_frame_width_minus_1
           .Put(47, 8)  // max_frame_height_minus_1
           .bytes(),
       64, 48},
      {"two operating points, the first with a tier bit",
       BitWriter()
           .Put(0, 3)       // seq_profile
           .Put(0, 1)       // still_picture
           .Put(0, 1)       // reduced_still_picture_header
           .Put(0, 1)       // timing_info_present_flag
           .Put(0, 1)       // initial_display_delay_present_flag
           .Put(1, 5)       // operating_points_cnt_minus_1
           .Put(0x101, 12)  // operating_point_idc[0]
           .Put(8, 5)       // seq_level_idx[0] > 7
           .Put(1, 1)       // seq_tier[0]
           .Put(0x103, 12)  // operating_point_idc[1]
           .Put(4, 5)       // seq_level_idx[1]: no tier bit
           .Put(10, 4)      // frame_width_bits_minus_1
           .Put(10, 4)      // frame_height_bits_minus_1
           .Put(1919, 11)   // max_frame_width_minus_1
           .Put(1079, 11)   // max_frame_height_minus_1
           .bytes(),
       1920, 1080},
      {"widest size fields",
       BitWriter()
           .Put(0, 3)
           .Put(1, 1)
           .Put(1, 1)
           .Put(0, 5)
           .Put(15, 4)      // 16-bit width
           .Put(15, 4)      // 16-bit height
           .Put(65535, 16)  // max_frame_width_minus_1
           .Put(65535, 16)  // max_frame_height_minus_1
           .bytes(),
       65536, 65536},
  };
  for (const Case& c : cases) {
    const Bytes obu = SequenceHeaderObu(c.payload);
    const Result result = Parse(obu);
    EXPECT_EQ(result.length, static_cast<int32_t>(obu.size())) << c.name;
    EXPECT_EQ(result.width, c.width) << c.name;
    EXPECT_EQ(result.height, c.height) << c.name;
  }
}

TEST(Av1Test, LengthFromTheHeaderAndSizeField) {
  Bytes long_size_field = {0x0A, 0x80, 0x01};  // obu_size 128 in two LEB128 bytes
  long_size_field.resize(3 + 128);
  Bytes eight_byte_size_field = {0x0A, 0x85, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
  eight_byte_size_field.resize(9 + 5 + 2);  // the eighth byte ends the number: 5
  struct Case {
    const char* name;
    Bytes bytes;
    int32_t length;  // -7: not written
  } cases[] = {
      {"one-byte size field", SequenceHeaderObu(Bytes(11, 0)), 13},
      {"extension header", {0x0E, 0x40, 0x02, 0xAA, 0xBB, 0xCC}, 5},  // 2 + 1 + 2
      {"two-byte size field", long_size_field, 131},
      {"eighth size byte ends the number", eight_byte_size_field, 14},
      {"no size field: the whole buffer", {0x08, 0x00, 0x00, 0x00, 0x00}, 5},
      {"no size field, extension header", {0x0C, 0x40, 0x00}, 3},
      {"size field cut off counts as 0", {0x0A, 0x80}, 1},
      {"size field claims more than the buffer holds", SequenceHeaderObu(Bytes(11, 0)), -7},
      {"size field past the int range", {0x0A, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x00}, -7},
  };
  cases[7].bytes.resize(8);
  for (const Case& c : cases) {
    EXPECT_EQ(Parse(c.bytes).length, c.length) << c.name;
  }
}

TEST(Av1Test, CutShortHeaderReadsAsZeroBits) {
  // Only two payload bytes of the 11 the size field announces: the frame size
  // fields read as zero, and the claimed length is not reported.
  const Result result = Parse({0x0A, 0x0B, 0x00, 0x00});
  EXPECT_EQ(result.width, 1);
  EXPECT_EQ(result.height, 1);
  EXPECT_EQ(result.length, -7);
}

TEST(Av1Test, OtherObuTypesAreRefusedWithAMessage) {
  struct Case {
    Bytes bytes;
    const char* logged;
  } cases[] = {
      {{0x12, 0x00}, "Error: Not a Sequence Header OBU (Type: 2)\n"},  // temporal delimiter
      {{0x32, 0x05, 0, 0, 0, 0, 0}, "Error: Not a Sequence Header OBU (Type: 6)\n"},  // frame
      {{}, "Error: Not a Sequence Header OBU (Type: 0)\n"},
  };
  for (const Case& c : cases) {
    const Result result = Parse(c.bytes);
    EXPECT_EQ(result.logged, c.logged);
    EXPECT_EQ(result.length, -7);
    EXPECT_EQ(result.width, -7);
    EXPECT_EQ(result.height, -7);
  }
}

TEST(Av1Test, OutputsMayBeNull) {
  const Bytes obu = SequenceHeaderObu(Bytes(11, 0));
  int32_t length = 0;
  video::format::av1::ParseSequenceHeader(obu.data(), static_cast<int32_t>(obu.size()), &length,
                                          nullptr, nullptr);
  EXPECT_EQ(length, 13);
  video::format::av1::ParseSequenceHeader(obu.data(), static_cast<int32_t>(obu.size()), nullptr,
                                          nullptr, nullptr);
}

}  // namespace

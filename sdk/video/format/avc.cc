#include "video/format/avc.h"

namespace video::format::avc {
namespace {

// The unit types that end the unit before them (ITU-T H.264 Table 7-1): non-IDR
// slice, IDR slice, SEI, SPS, PPS and filler data. Other types, such as the
// access unit delimiter, stay part of the unit they follow.
bool StartsUnit(uint8_t nal_header) {
  switch (nal_header & 0x1F) {
    case 1:
    case 5:
    case 6:
    case 7:
    case 8:
    case 12:
      return true;
    default:
      return false;
  }
}

// The size (3 or 4) of a start code at `i` whose NAL header byte lies inside
// the buffer and opens a new unit; 0 for anything else.
int32_t StartCodeAt(const uint8_t* data, int32_t length, int32_t i) {
  if (length - i < 4 || data[i] != 0 || data[i + 1] != 0) {
    return 0;
  }
  if (data[i + 2] == 1) {
    return StartsUnit(data[i + 3]) ? 3 : 0;
  }
  if (data[i + 2] == 0 && data[i + 3] == 1 && length - i > 4) {
    return StartsUnit(data[i + 4]) ? 4 : 0;
  }
  return 0;
}

void WriteBigEndian32(uint8_t* p, uint32_t value) {
  p[0] = static_cast<uint8_t>(value >> 24);
  p[1] = static_cast<uint8_t>(value >> 16);
  p[2] = static_cast<uint8_t>(value >> 8);
  p[3] = static_cast<uint8_t>(value);
}

}  // namespace

int32_t find_next_code(const uint8_t* data, int32_t length) {
  if (data == nullptr || length < 4) {
    return length;
  }
  // The buffer's own start code is not a boundary; the scan resumes one byte
  // past its NAL header.
  const int32_t own = StartCodeAt(data, length, 0);
  for (int32_t i = own > 0 ? own + 1 : 1; i < length - 3; ++i) {
    if (StartCodeAt(data, length, i) > 0) {
      return i;
    }
  }
  return length;
}

void ConvertToAvccFormatBuffer(uint8_t* data, int32_t length) {
  if (data == nullptr) {
    return;
  }
  int32_t p = 0;
  while (p < length) {
    const int32_t n = find_next_code(data + p, length - p);
    if (n < 4) {
      return;
    }
    WriteBigEndian32(data + p, static_cast<uint32_t>(n - 4));
    p += n;
  }
}

}  // namespace video::format::avc

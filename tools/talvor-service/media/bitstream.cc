/*
 * Cuts H.264 and AV1 byte streams into units and copies each one out, so the results do not depend
 * on the input's lifetime. Lengths are compared with the bytes that remain rather than added to
 * the position first, so a huge length cannot wrap past a check. The splitters append to the
 * caller's list, and after a false return it may hold the units found before the bad one.
 * SequenceHeaderFromAv1Config builds on SplitObus, which reads and rewrites sizes as LEB128.
 */
#include "media/bitstream.h"

namespace service::media {
namespace {

// Offset of the next start code at or after `from` and its length, or
// data.size() when there is none.
size_t FindStartCode(ByteView data, size_t from, size_t* code_size) {
  // In 00 00 00 01 the match falls on the first zero with length 4, before the 3-byte code inside
  // it can be seen. Input shorter than 3 bytes has no match.
  for (size_t i = from; i + 3 <= data.size(); ++i) {
    if (data[i] != 0 || data[i + 1] != 0) {
      continue;
    }
    if (data[i + 2] == 1) {
      *code_size = 3;
      return i;
    }
    if (i + 4 <= data.size() && data[i + 2] == 0 && data[i + 3] == 1) {
      *code_size = 4;
      return i;
    }
  }
  *code_size = 0;
  return data.size();
}

}  // namespace

std::vector<Bytes> SplitAnnexB(ByteView data) {
  std::vector<Bytes> nals;
  size_t code_size = 0;
  size_t start = FindStartCode(data, 0, &code_size);
  // 00 00 01 67 42 00 00 00 01 68 gives {67 42} and {68}: the code at 0 has 3 bytes, the one at 5
  // has 4, and the end of the data closes the last unit.
  while (start < data.size()) {
    const size_t begin = start + code_size;
    size_t next_code = 0;
    size_t end = FindStartCode(data, begin, &next_code);
    // A NAL unit never ends in a zero byte (H.264 §7.4.1): zeros before a
    // start code are its zero_byte or trailing_zero_8bits.
    size_t last = end;
    while (last > begin && data[last - 1] == 0) {
      --last;
    }
    // Two codes in a row, or zeros alone between them, add nothing, so callers can read a unit's
    // first byte unchecked.
    if (last > begin) {
      nals.emplace_back(data.begin() + begin, data.begin() + last);
    }
    start = end;
    code_size = next_code;
  }
  return nals;
}

bool SplitLengthPrefixed(ByteView data, int length_size, std::vector<Bytes>* nals) {
  if (length_size != 1 && length_size != 2 && length_size != 4) {
    return false;
  }
  size_t pos = 0;
  while (pos < data.size()) {
    if (data.size() - pos < static_cast<size_t>(length_size)) {
      return false;
    }
    size_t length = 0;
    for (int i = 0; i < length_size; ++i) {
      // Big-endian: with a length size of 2, bytes 01 04 give 260.
      length = (length << 8) | data[pos + i];
    }
    pos += length_size;
    if (length > data.size() - pos) {
      return false;
    }
    // An empty unit is skipped, not an error; it would have no header byte to read.
    if (length > 0) {
      nals->emplace_back(data.begin() + pos, data.begin() + pos + length);
    }
    pos += length;
  }
  return true;
}

bool ParseAvcConfig(ByteView record,
                    int* length_size,
                    std::vector<Bytes>* sps,
                    std::vector<Bytes>* pps) {
  // version, profile, compatibility, level, 6 bits reserved + length size - 1,
  // 3 bits reserved + SPS count, then (16-bit length, SPS) pairs, PPS count
  // and (16-bit length, PPS) pairs.
  if (record.size() < 7 || record[0] != 1) {
    return false;
  }
  *length_size = (record[4] & 0x03) + 1;
  size_t pos = 5;
  for (int list = 0; list < 2; ++list) {
    if (pos >= record.size()) {
      return false;
    }
    // The SPS count shares its byte with reserved bits, so 0xE1 means 1; the PPS count takes the
    // whole byte. Bytes after the PPS list are ignored.
    const int count = list == 0 ? (record[pos] & 0x1F) : record[pos];
    ++pos;
    for (int i = 0; i < count; ++i) {
      if (record.size() - pos < 2) {
        return false;
      }
      const size_t length = (record[pos] << 8) | record[pos + 1];
      pos += 2;
      if (length > record.size() - pos) {
        return false;
      }
      (list == 0 ? sps : pps)->emplace_back(record.begin() + pos, record.begin() + pos + length);
      pos += length;
    }
  }
  return true;
}

size_t ReadLeb128(ByteView data, uint64_t* value) {
  *value = 0;
  // Seven bits a byte, lowest first: AC 02 gives 0x2C + (2 << 7) = 300 and returns 2. Eight bytes
  // carry at most 56 bits, so the shift stays within 64.
  for (size_t i = 0; i < 8 && i < data.size(); ++i) {
    *value |= static_cast<uint64_t>(data[i] & 0x7F) << (7 * i);
    if ((data[i] & 0x80) == 0) {
      return i + 1;
    }
  }
  return 0;
}

void AppendLeb128(uint64_t value, Bytes* out) {
  // The body runs at least once, so 0 is written as one zero byte.
  do {
    uint8_t byte = value & 0x7F;
    value >>= 7;
    if (value != 0) {
      byte |= 0x80;
    }
    out->push_back(byte);
  } while (value != 0);
}

size_t Leb128Size(uint64_t value) {
  size_t size = 1;
  // Matches what AppendLeb128 writes: 127 takes 1 byte, 128 takes 2.
  while (value >= 0x80) {
    value >>= 7;
    ++size;
  }
  return size;
}

bool SplitObus(ByteView data, std::vector<Obu>* obus) {
  size_t pos = 0;
  while (pos < data.size()) {
    const uint8_t header = data[pos];
    if (header & 0x80) {  // obu_forbidden_bit
      return false;
    }
    const bool has_extension = header & 0x04;
    const bool has_size = header & 0x02;
    const size_t header_size = has_extension ? 2 : 1;
    if (data.size() - pos < header_size) {
      return false;
    }
    uint64_t payload_size = 0;
    size_t size_field = 0;
    if (has_size) {
      size_field = ReadLeb128(data.subspan(pos + header_size), &payload_size);
      // The header and size field are known to fit by now, so the subtraction cannot wrap.
      if (size_field == 0 || payload_size > data.size() - pos - header_size - size_field) {
        return false;
      }
    } else {
      payload_size = data.size() - pos - header_size;
    }
    Obu obu;
    obu.type = ObuType(header);
    // Sets the has-size bit and keeps type and extension: 0x08 becomes 0x0A. The size is then
    // written in its shortest form, which may be shorter than the source's.
    obu.bytes.push_back(header | 0x02);
    if (has_extension) {
      obu.bytes.push_back(data[pos + 1]);
    }
    AppendLeb128(payload_size, &obu.bytes);
    const size_t payload_at = pos + header_size + size_field;
    obu.bytes.insert(obu.bytes.end(), data.begin() + payload_at,
                     data.begin() + payload_at + payload_size);
    obus->push_back(std::move(obu));
    pos = payload_at + payload_size;
  }
  return true;
}

Bytes SequenceHeaderFromAv1Config(ByteView record) {
  // av1C (AV1 ISOBMFF §2.3): marker/version, profile/level, flags, delay,
  // then configOBUs. Some muxers store the bare sequence header instead.
  ByteView obus_bytes = record;
  // 0x81 cannot begin a bare OBU, as its top bit is the forbidden one, so the two layouts do not
  // get confused.
  if (record.size() >= 4 && record[0] == 0x81) {
    obus_bytes = record.subspan(4);
  }
  std::vector<Obu> obus;
  if (!SplitObus(obus_bytes, &obus)) {
    return {};
  }
  for (Obu& obu : obus) {
    if (obu.type == kObuSequenceHeader) {
      return std::move(obu.bytes);
    }
  }
  return {};
}

}  // namespace service::media

// H.264 and AV1 bitstream plumbing for the media sources: splitting access
// units into NAL units (Annex B or length-prefixed), reading the AVC decoder
// configuration record, and splitting AV1 low-overhead streams into OBUs.

#ifndef TOOLS_TALVOR_SERVICE_MEDIA_BITSTREAM_H_
#define TOOLS_TALVOR_SERVICE_MEDIA_BITSTREAM_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace service::media {

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

inline constexpr uint8_t kNalSlice = 1;
inline constexpr uint8_t kNalIdr = 5;
inline constexpr uint8_t kNalSps = 7;
inline constexpr uint8_t kNalPps = 8;
inline constexpr uint8_t kNalAud = 9;

inline constexpr uint8_t kObuSequenceHeader = 1;
inline constexpr uint8_t kObuTemporalDelimiter = 2;
inline constexpr uint8_t kObuTileList = 8;
inline constexpr uint8_t kObuPadding = 15;

inline uint8_t NalType(uint8_t header) {
  return header & 0x1F;
}
inline uint8_t ObuType(uint8_t header) {
  return (header >> 3) & 0x0F;
}

// NAL units between Annex B start codes (3 or 4 bytes), without the codes.
// Bytes before the first start code are ignored.
std::vector<Bytes> SplitAnnexB(ByteView data);

// NAL units of a length-prefixed access unit. False when a length runs past
// the end or `length_size` is not 1, 2 or 4.
bool SplitLengthPrefixed(ByteView data, int length_size, std::vector<Bytes>* nals);

// The AVC decoder configuration record (ISO/IEC 14496-15 §5.3.3.1): NAL
// length size and the parameter sets. False when malformed.
bool ParseAvcConfig(ByteView record,
                    int* length_size,
                    std::vector<Bytes>* sps,
                    std::vector<Bytes>* pps);

// LEB128 (AV1 §4.10.5). Read returns the number of bytes used, 0 when the
// number runs past the end or beyond 8 bytes.
size_t ReadLeb128(ByteView data, uint64_t* value);
void AppendLeb128(uint64_t value, Bytes* out);
size_t Leb128Size(uint64_t value);

struct Obu {
  uint8_t type = 0;
  Bytes bytes;  // Header, size field, payload: always with a size field.
};

// OBUs of a low-overhead bitstream (AV1 §5.2). An OBU without a size field
// runs to the end of `data`; it is given one. False when malformed.
bool SplitObus(ByteView data, std::vector<Obu>* obus);

// The sequence header OBU of an AV1 codec configuration record (av1C), or
// of the configOBUs it carries. Empty when there is none.
Bytes SequenceHeaderFromAv1Config(ByteView record);

}  // namespace service::media

#endif  // TOOLS_TALVOR_SERVICE_MEDIA_BITSTREAM_H_

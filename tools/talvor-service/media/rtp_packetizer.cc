/*
 * Splits coded media units into RTP payloads no larger than a given size. H.264 NAL units go out
 * alone, bundled or fragmented; AV1 OBUs are packed as elements that may continue across packets;
 * each Opus packet becomes one payload. Payloads are appended to the caller's list, and for video
 * only the last one of a unit carries the marker that ends the picture. The Make functions build
 * single H.264 payloads of a set shape, and the H.264 path uses one of them for its bundles.
 */
#include "media/rtp_packetizer.h"

#include <algorithm>

#include "media/bitstream.h"

namespace service::media {
namespace {

constexpr uint8_t kFuA = 28;
constexpr uint8_t kStapA = 24;
constexpr uint8_t kFuStart = 0x80;
constexpr uint8_t kFuEnd = 0x40;

// AV1 aggregation header: Z (first element continues an OBU), Y (last
// element continues in the next packet), W (element count, 0: each element
// has a length field), N (first packet of a coded video sequence).
constexpr uint8_t kAv1Z = 0x80;
constexpr uint8_t kAv1Y = 0x40;
constexpr uint8_t kAv1N = 0x08;

// RFC 6184 §5.8: FU indicator = F|NRI of the NAL header with type 28; FU
// header = S|E|R and the NAL type; the NAL header itself is not repeated.
void AppendFuA(const std::vector<uint8_t>& nal,
               size_t max_payload_size,
               std::vector<RtpPayload>* out) {
  const uint8_t indicator = (nal[0] & 0xE0) | kFuA;
  const uint8_t type = NalType(nal[0]);
  // Two bytes of each payload go to the indicator and the FU header.
  const size_t chunk = max_payload_size - 2;
  // Starts at 1 because the NAL header travels in those two bytes. A 3000-byte NAL with a limit of
  // 1200 gives fragments of 1198, 1198 and 603 bytes. For NAL header 0x65 the indicator is 0x7C
  // and the FU headers are 0x85, 0x05 and 0x45.
  for (size_t pos = 1; pos < nal.size(); pos += chunk) {
    const size_t size = std::min(chunk, nal.size() - pos);
    RtpPayload payload;
    uint8_t header = type;
    if (pos == 1) {
      header |= kFuStart;
    }
    if (pos + size == nal.size()) {
      header |= kFuEnd;
    }
    payload.bytes.reserve(size + 2);
    payload.bytes.push_back(indicator);
    payload.bytes.push_back(header);
    payload.bytes.insert(payload.bytes.end(), nal.begin() + pos, nal.begin() + pos + size);
    out->push_back(std::move(payload));
  }
}

bool SkippedObu(uint8_t type) {
  // The AV1 RTP payload format drops temporal delimiters and tile lists;
  // padding carries nothing a receiver needs.
  return type == kObuTemporalDelimiter || type == kObuTileList || type == kObuPadding;
}

}  // namespace

void PacketizeH264(const MediaUnit& unit,
                   size_t max_payload_size,
                   bool aggregate,
                   std::vector<RtpPayload>* out) {
  max_payload_size = std::max(max_payload_size, kMinPayloadSize);
  // The list may already hold other units' payloads, so the marker is set only if this unit added
  // something.
  const size_t first = out->size();
  const std::vector<std::vector<uint8_t>>& parts = unit.parts;
  for (size_t i = 0; i < parts.size();) {
    const std::vector<uint8_t>& nal = parts[i];
    if (nal.empty()) {
      ++i;
      continue;
    }
    if (aggregate) {
      // As many following units as fit behind the STAP-A header, each
      // with its 16-bit size.
      size_t end = i;
      // Starts with the one-byte STAP-A header. NALs of 20 and 4 bytes bring it to 1 + 22 + 6 =
      // 29.
      size_t bytes = 1;
      while (end < parts.size() && !parts[end].empty() &&
             bytes + 2 + parts[end].size() <= max_payload_size) {
        bytes += 2 + parts[end].size();
        ++end;
      }
      // A bundle of one would only add three bytes, so a lone NAL falls through to the plain or
      // fragmented form.
      if (end - i >= 2) {
        out->push_back(MakeStapA({parts.begin() + static_cast<std::ptrdiff_t>(i),
                                  parts.begin() + static_cast<std::ptrdiff_t>(end)}));
        // MakeStapA sets the marker, but more payloads of this unit may follow; the end of the
        // function sets it on the last.
        out->back().marker = false;
        i = end;
        continue;
      }
    }
    if (nal.size() <= max_payload_size) {
      out->push_back(RtpPayload{nal, false});  // RFC 6184 §5.6.
    } else {
      AppendFuA(nal, max_payload_size, out);
    }
    ++i;
  }
  if (out->size() > first) {
    out->back().marker = true;
  }
}

void PacketizeAv1(const MediaUnit& unit,
                  size_t max_payload_size,
                  Av1Aggregation aggregation,
                  std::vector<RtpPayload>* out) {
  max_payload_size = std::max(max_payload_size, kMinPayloadSize);
  const size_t first = out->size();
  // Room each element keeps for the largest length field a fragment of
  // this size needs.
  const size_t length_room = Leb128Size(max_payload_size);
  // The counted form has a two-bit count field, so three elements is its maximum. For the
  // remaining form the payload size is a bound that the byte budget reaches first.
  const size_t max_elements = aggregation == Av1Aggregation::kNone      ? 1
                              : aggregation == Av1Aggregation::kCounted ? 3
                                                                        : max_payload_size;
  struct Element {
    // Elements point into the unit's parts and copy nothing until the flush, so the unit must stay
    // unchanged until then.
    const std::vector<uint8_t>* obu;
    size_t start;
    size_t size;
  };
  std::vector<Element> elements;
  size_t used = 1;  // The aggregation header.
  auto flush = [&] {
    if (elements.empty()) {
      return;
    }
    const Element& last = elements.back();
    uint8_t header = 0;
    // Only the first element can continue an earlier fragment and only the last can be cut short,
    // because a cut always ends the packet.
    if (elements.front().start > 0) {
      header |= kAv1Z;
    }
    if (last.start + last.size < last.obu->size()) {
      header |= kAv1Y;
    }
    const bool counted = aggregation == Av1Aggregation::kCounted;
    if (counted) {
      header |= static_cast<uint8_t>(elements.size() << 4);
    }
    // Checked before this payload is appended, so it holds for the unit's first packet alone.
    if (unit.new_sequence && out->size() == first) {
      header |= kAv1N;
    }
    RtpPayload payload;
    payload.bytes.push_back(header);
    for (size_t i = 0; i < elements.size(); ++i) {
      const Element& e = elements[i];
      // In the counted form the last element has no length field, as it runs to the end of the
      // payload. Its reserved room then simply stays unused.
      if (!counted || i + 1 < elements.size()) {
        AppendLeb128(e.size, &payload.bytes);
      }
      payload.bytes.insert(payload.bytes.end(),
                           e.obu->begin() + static_cast<std::ptrdiff_t>(e.start),
                           e.obu->begin() + static_cast<std::ptrdiff_t>(e.start + e.size));
    }
    out->push_back(std::move(payload));
    elements.clear();
    used = 1;
  };
  for (const std::vector<uint8_t>& obu : unit.parts) {
    if (obu.empty() || SkippedObu(ObuType(obu[0]))) {
      continue;
    }
    for (size_t pos = 0; pos < obu.size();) {
      // Flushing when no room is left for a length field plus one byte keeps the subtraction below
      // from wrapping and makes each element at least one byte long.
      if (elements.size() == max_elements || used + length_room >= max_payload_size) {
        flush();
      }
      const size_t size = std::min(obu.size() - pos, max_payload_size - used - length_room);
      elements.push_back({&obu, pos, size});
      used += length_room + size;
      pos += size;
      if (pos < obu.size()) {
        flush();  // A fragment continues in the next packet: it ends this one.
      }
    }
  }
  // Sends what is left, since the loop flushes only for a full or cut packet.
  flush();
  if (out->size() > first) {
    out->back().marker = true;
  }
}

void PacketizeOpus(const MediaUnit& unit, std::vector<RtpPayload>* out) {
  for (const std::vector<uint8_t>& packet : unit.parts) {
    // Each packet is complete in itself, so each one carries the marker.
    out->push_back(RtpPayload{packet, true});
  }
}

// Puts the whole NAL into one FU-A with both start and end bits set, whatever its size. An empty
// NAL gives just the two header bytes, with kNalSlice standing in for the missing header.
RtpPayload MakeFuaStartAndEnd(const std::vector<uint8_t>& nal) {
  RtpPayload payload;
  const uint8_t header = nal.empty() ? kNalSlice : nal[0];
  payload.bytes = {static_cast<uint8_t>((header & 0xE0) | kFuA),
                   static_cast<uint8_t>(kFuStart | kFuEnd | NalType(header))};
  if (nal.size() > 1) {
    payload.bytes.insert(payload.bytes.end(), nal.begin() + 1, nal.end());
  }
  payload.marker = true;
  return payload;
}

RtpPayload MakeStapA(const std::vector<std::vector<uint8_t>>& nals) {
  RtpPayload payload;
  uint8_t nri = 0;
  for (const std::vector<uint8_t>& nal : nals) {
    if (!nal.empty()) {
      // The bundle takes the highest NRI among its NALs, so it ranks as high as its most important
      // one.
      nri = std::max<uint8_t>(nri, nal[0] & 0x60);
    }
  }
  payload.bytes.push_back(nri | kStapA);
  for (const std::vector<uint8_t>& nal : nals) {
    payload.bytes.push_back(static_cast<uint8_t>(nal.size() >> 8));
    payload.bytes.push_back(static_cast<uint8_t>(nal.size()));
    payload.bytes.insert(payload.bytes.end(), nal.begin(), nal.end());
  }
  payload.marker = true;
  return payload;
}

RtpPayload MakeMalformedStapA(const std::vector<std::vector<uint8_t>>& nals) {
  RtpPayload payload = MakeStapA(nals);
  if (!nals.empty() && !nals.back().empty()) {
    // Makes the last size field claim one byte more than follows: for a final NAL of 5 bytes the
    // field, 7 bytes before the end, says 6. Without a non-empty last NAL the payload stays as
    // MakeStapA built it.
    const size_t claimed = nals.back().size() + 1;
    const size_t at = payload.bytes.size() - nals.back().size() - 2;
    payload.bytes[at] = static_cast<uint8_t>(claimed >> 8);
    payload.bytes[at + 1] = static_cast<uint8_t>(claimed);
  }
  return payload;
}

}  // namespace service::media

/*
 * Moves H.264 and AV1 parameter sets between a source's description and its units: one function
 * collects them from units, the other puts them in front of key pictures that lack them.
 */
#include "media/media_source.h"

#include <algorithm>

#include "media/bitstream.h"

namespace service::media {
namespace {

// The type is read from a part's first byte, so empty parts are passed over.
bool HasPart(const MediaUnit& unit, VideoCodec codec, uint8_t type) {
  return std::any_of(unit.parts.begin(), unit.parts.end(), [&](const std::vector<uint8_t>& part) {
    return !part.empty() &&
           (codec == VideoCodec::kH264 ? NalType(part[0]) : ObuType(part[0])) == type;
  });
}

}  // namespace

void PrependParameterSets(const SourceInfo& info, MediaUnit* unit) {
  if (unit->kind != MediaKind::kVideo || !unit->key) {
    return;
  }
  if (info.video == VideoCodec::kH264) {
    // An IDR picture without its parameter sets: put them in front, PPS
    // behind SPS (RFC 6184 §8.4 lets them travel in band).
    const bool has_idr = HasPart(*unit, VideoCodec::kH264, kNalIdr);
    // PPS goes in first and SPS is then put before it: IDR becomes PPS, IDR and then SPS, PPS,
    // IDR.
    if (has_idr && !HasPart(*unit, VideoCodec::kH264, kNalPps) && !info.pps.empty()) {
      unit->parts.insert(unit->parts.begin(), info.pps);
    }
    if (has_idr && !HasPart(*unit, VideoCodec::kH264, kNalSps) && !info.sps.empty()) {
      unit->parts.insert(unit->parts.begin(), info.sps);
    }
  } else if (info.video == VideoCodec::kAv1) {
    if (!HasPart(*unit, VideoCodec::kAv1, kObuSequenceHeader) && !info.sequence_header.empty()) {
      unit->parts.insert(unit->parts.begin(), info.sequence_header);
    }
    // True whether the header was already there or was just added.
    unit->new_sequence = HasPart(*unit, VideoCodec::kAv1, kObuSequenceHeader);
  }
}

void TakeParameterSets(const MediaUnit& unit, SourceInfo* info) {
  for (const std::vector<uint8_t>& part : unit.parts) {
    if (part.empty()) {
      continue;
    }
    if (info->video == VideoCodec::kH264) {
      // The first set seen stays; later ones do not replace it.
      if (NalType(part[0]) == kNalSps && info->sps.empty()) {
        info->sps = part;
      } else if (NalType(part[0]) == kNalPps && info->pps.empty()) {
        info->pps = part;
      }
    } else if (info->video == VideoCodec::kAv1 && ObuType(part[0]) == kObuSequenceHeader &&
               info->sequence_header.empty()) {
      info->sequence_header = part;
    }
  }
}

}  // namespace service::media

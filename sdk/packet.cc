/*
 * Allocates and frees coded frames on the C heap, and looks decoder names up in a fixed table.
 */
#include "packet.h"

#include <cstdlib>
#include <cstring>

namespace talvor {

FramePtr NewFrame(MediaType media_type, const uint8_t* data, uint32_t size, uint32_t timestamp) {
  // calloc zeroes the fields not set below, so arrival_ns starts out as unstamped.
  FramePtr frame(static_cast<Frame*>(calloc(1, sizeof(Frame))));
  if (frame == nullptr) {
    return nullptr;
  }
  // With size 0, data stays null and the source pointer is not read.
  if (size > 0) {
    frame->data = static_cast<uint8_t*>(malloc(size));
    if (frame->data == nullptr) {
      // Returning here destroys `frame`, whose deleter frees the record; free accepts the null
      // data.
      return nullptr;
    }
    memcpy(frame->data, data, size);
  }
  frame->media_type = media_type;
  frame->size = size;
  frame->timestamp = timestamp;
  return frame;
}

void FrameDeleter::operator()(Frame* frame) const {
  if (frame == nullptr) {
    return;
  }
  // The bytes go first, because their pointer is read from the record.
  free(frame->data);
  free(frame);
}

DecoderSelection SelectDecoder(std::string_view name) {
  struct Entry {
    std::string_view name;
    DecoderSelection selection;
  };
  static constexpr Entry kDecoders[] = {
      {"AMF_AV1", {VideoCodec::AMF, VideoCodingFormat::AV1}},
      {"AMF_H264", {VideoCodec::AMF, VideoCodingFormat::H264}},
      {"MFX_AV1", {VideoCodec::MFX, VideoCodingFormat::AV1}},
      {"MFX_H264", {VideoCodec::MFX, VideoCodingFormat::H264}},
      {"NVDEC_AV1", {VideoCodec::NVDEC, VideoCodingFormat::AV1}},
      {"NVDEC_H264", {VideoCodec::NVDEC, VideoCodingFormat::H264}},
      {"VT_AV1", {VideoCodec::VideoToolbox, VideoCodingFormat::AV1}},
      {"VT_H264", {VideoCodec::VideoToolbox, VideoCodingFormat::H264}},
      {"OpenH264", {VideoCodec::OpenH264, VideoCodingFormat::H264}},
      {"FFMPEG_H264", {VideoCodec::FFmpeg, VideoCodingFormat::H264}},
      {"FFMPEG_AV1", {VideoCodec::FFmpeg, VideoCodingFormat::AV1}},
  };
  // The match is exact and case-sensitive: "OpenH264" is found, while "OPENH264" falls through to
  // None.
  for (const Entry& entry : kDecoders) {
    if (entry.name == name) {
      return entry.selection;
    }
  }
  return {VideoCodec::None, VideoCodingFormat::None};
}

}  // namespace talvor

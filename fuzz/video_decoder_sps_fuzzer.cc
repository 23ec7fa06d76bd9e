// Parameter sets from the session description: the input is an SPS, read
// for its colour signalling and given to both H.264 decoders with the
// probe's PPS, after which each decodes the probe's key frame. No input may
// crash, hang or leak.
//
// FFmpeg's decoder reads the SPS only while it opens, so it opens from each
// input. OpenH264's Open decodes the parameter sets as an ordinary frame on
// a decoder it has just created, and creating one costs ten times the rest
// (it clears megabytes of buffers): one decoder is held instead and fed the
// same frame. After each input it decodes the probe's own parameter sets
// and key frame, which restore the ids the probe uses and every reference.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/length_prefixed.h"
#include "video/codec/h264_sps_fields.h"
#include "video/linux/probe_frames.h"
#include "video/video_decoder.h"

namespace {

// The parameter sets as one frame, as OpenH264's Open decodes them.
std::vector<uint8_t> ParameterSets(const talvor::VideoParameter& parameter) {
  std::vector<uint8_t> frame;
  AppendLengthPrefixed(parameter.sps, static_cast<size_t>(parameter.sps_size), &frame);
  AppendLengthPrefixed(parameter.pps, static_cast<size_t>(parameter.pps_size), &frame);
  return frame;
}

void DecodeKeyFrame(VideoDecoder& decoder) {
  std::vector<uint8_t> frame(std::begin(probe_frames::kH264Idr), std::end(probe_frames::kH264Idr));
  decoder.Decompression(frame.data(), static_cast<int>(frame.size()));
}

void DecodeFrame(VideoDecoder& decoder, std::vector<uint8_t> frame) {
  decoder.Decompression(frame.data(), static_cast<int>(frame.size()));
}

talvor::VideoParameter ProbeParameter() {
  talvor::VideoParameter parameter = {};
  parameter.sps = probe_frames::kH264Sps;
  parameter.sps_size = sizeof(probe_frames::kH264Sps);
  parameter.pps = probe_frames::kH264Pps;
  parameter.pps_size = sizeof(probe_frames::kH264Pps);
  return parameter;
}

VideoDecoder* OpenHeldOpenH264() {
  auto* decoder = new VideoDecoder;
  decoder->set_codec(talvor::VideoCodec::OpenH264);
  decoder->set_coding_format(talvor::VideoCodingFormat::H264);
  decoder->CreateFormatDescription(ProbeParameter());
  if (!decoder->Open()) {
    abort();
  }
  DecodeKeyFrame(*decoder);
  return decoder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static VideoDecoder* const openh264 = OpenHeldOpenH264();
  static const std::vector<uint8_t> probe_sets = ParameterSets(ProbeParameter());
  H264SpsFields fields;
  ReadH264SpsFields(data, size, &fields);
  if (size > 256)  // The render's SPS buffer holds 256 bytes.
    return 0;
  const std::vector<uint8_t> sps(data, data + size);
  talvor::VideoParameter parameter = ProbeParameter();
  parameter.sps = sps.data();
  parameter.sps_size = static_cast<int32_t>(sps.size());

  VideoDecoder ffmpeg;
  ffmpeg.set_codec(talvor::VideoCodec::FFmpeg);
  ffmpeg.set_coding_format(talvor::VideoCodingFormat::H264);
  ffmpeg.CreateFormatDescription(parameter);
  if (ffmpeg.Open()) {
    DecodeKeyFrame(ffmpeg);
    ffmpeg.Close();
  }

  // What OpenH264's Open refuses never reaches its decoder.
  if (!talvor::video::HasH264ParameterSets(parameter))
    return 0;
  DecodeFrame(*openh264, ParameterSets(parameter));
  DecodeKeyFrame(*openh264);
  DecodeFrame(*openh264, probe_sets);
  DecodeKeyFrame(*openh264);
  return 0;
}

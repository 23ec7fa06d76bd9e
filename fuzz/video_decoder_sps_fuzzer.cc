// Parameter sets from the session description: the input is an SPS, read
// for its colour signalling and used to open both H.264 decoders, which then
// decode the probe's key frame. No input may crash, hang or leak.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "video/codec/h264_signal_type.h"
#include "video/linux/probe_frames.h"
#include "video/video_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  H264SignalType signal;
  ReadH264SignalType(data, size, &signal);
  if (size > 256)  // The render's SPS buffer holds 256 bytes.
    return 0;
  const std::vector<uint8_t> sps(data, data + size);
  for (talvor::VideoCodec codec : {talvor::VideoCodec::FFmpeg, talvor::VideoCodec::OpenH264}) {
    VideoDecoder decoder;
    decoder.set_codec(codec);
    decoder.set_coding_format(talvor::VideoCodingFormat::H264);
    talvor::VideoParameter parameter = {};
    parameter.sps = sps.data();
    parameter.sps_size = static_cast<int32_t>(sps.size());
    parameter.pps = probe_frames::kH264Pps;
    parameter.pps_size = sizeof(probe_frames::kH264Pps);
    decoder.CreateFormatDescription(parameter);
    if (!decoder.Open())
      continue;
    std::vector<uint8_t> frame(std::begin(probe_frames::kH264Idr),
                               std::end(probe_frames::kH264Idr));
    decoder.Decompression(frame.data(), static_cast<int>(frame.size()));
    decoder.Close();
  }
  return 0;
}

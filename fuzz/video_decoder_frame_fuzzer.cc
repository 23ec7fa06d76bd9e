// Coded frames from the service into every decoder: the first byte picks
// the decoder, the rest is one frame, given after the probe's key frame so
// that inter frames have something to refer to. No input may crash, hang or
// leak, and a picture's planes must lie inside what the decoder reports.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "video/linux/probe_frames.h"
#include "video/video_decoder.h"

namespace {

void Decode(VideoDecoder& decoder, const uint8_t* data, size_t size) {
  std::vector<uint8_t> frame(data, data + size);  // The render's heap copy.
  decoder.Decompression(frame.data(), static_cast<int>(frame.size()));
  if (decoder.decoded_frame() != 1)
    return;
  // Touch the last byte of both planes: ASan catches a bound that lies.
  const int width = decoder.width();
  const int height = decoder.height();
  volatile uint8_t sink =
      decoder.y()[static_cast<size_t>(height - 1) * decoder.stride1() + width - 1];
  sink = decoder.uv()[static_cast<size_t>((height + 1) / 2 - 1) * decoder.stride2() +
                      2 * ((width + 1) / 2) - 1];
  (void)sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1)
    return 0;
  const int choice = data[0] % 3;
  VideoDecoder decoder;
  talvor::VideoParameter parameter = {};
  if (choice == 2) {
    decoder.set_codec(talvor::VideoCodec::FFmpeg);
    decoder.set_coding_format(talvor::VideoCodingFormat::AV1);
    parameter.header = probe_frames::kAv1SequenceHeader;
    parameter.header_size = sizeof(probe_frames::kAv1SequenceHeader);
  } else {
    decoder.set_codec(choice == 0 ? talvor::VideoCodec::FFmpeg : talvor::VideoCodec::OpenH264);
    decoder.set_coding_format(talvor::VideoCodingFormat::H264);
    parameter.sps = probe_frames::kH264Sps;
    parameter.sps_size = sizeof(probe_frames::kH264Sps);
    parameter.pps = probe_frames::kH264Pps;
    parameter.pps_size = sizeof(probe_frames::kH264Pps);
  }
  decoder.CreateFormatDescription(parameter);
  if (!decoder.Open())
    return 0;
  if (choice == 2) {
    Decode(decoder, probe_frames::kAv1SequenceHeader, sizeof(probe_frames::kAv1SequenceHeader));
    Decode(decoder, probe_frames::kAv1Frame, sizeof(probe_frames::kAv1Frame));
  } else {
    Decode(decoder, probe_frames::kH264Idr, sizeof(probe_frames::kH264Idr));
  }
  Decode(decoder, data + 1, size - 1);
  decoder.Close();
  return 0;
}

// Coded frames from the service into every decoder: the first byte picks
// the decoder, the rest is one frame. No input may crash, hang or leak, and
// a picture's planes must lie inside what the decoder reports.
//
// Each decoder opens once and is held across inputs, as the render holds
// it across a stream (opening one costs far more than a frame). After it
// opens and after every input it decodes the probe's key frame, with the
// H.264 parameter sets in band or after the AV1 sequence header: that
// restores the parameter sets the probe uses and every reference, so inter
// frames have something to refer to and meet the same pictures whatever ran
// before, and a picture a decoder gives out a call late is still the
// input's. Only parameter sets an input defines under other ids can outlive
// it, so a finding that needs them would not reproduce alone.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "support/length_prefixed.h"
#include "video/linux/probe_frames.h"
#include "video/video_decoder.h"

namespace {

void Decode(VideoDecoder& decoder, const uint8_t* data, size_t size) {
  std::vector<uint8_t> frame(data, data + size);  // The render's heap copy.
  decoder.Decompression(frame.data(), static_cast<int>(frame.size()));
  if (decoder.decoded_frame() != 1)
    return;
  // Touch the last byte of every plane: ASan catches a bound that lies.
  const int width = decoder.width();
  const int height = decoder.height();
  const PicturePlanes planes = decoder.planes();
  const size_t last_chroma_row = static_cast<size_t>((height + 1) / 2 - 1) * planes.chroma_stride;
  volatile uint8_t sink =
      planes.luma[static_cast<size_t>(height - 1) * planes.luma_stride + width - 1];
  if (planes.interleaved()) {
    sink = planes.cb[last_chroma_row + 2 * ((width + 1) / 2) - 1];
  } else {
    sink = planes.cb[last_chroma_row + (width + 1) / 2 - 1];
    sink = planes.cr[last_chroma_row + (width + 1) / 2 - 1];
  }
  (void)sink;
}

// One held decoder and the frames that bring it back to the probe's state.
struct HeldDecoder {
  HeldDecoder(talvor::VideoCodec codec, talvor::VideoCodingFormat format) {
    decoder.set_codec(codec);
    decoder.set_coding_format(format);
    talvor::VideoParameter parameter = {};
    if (format == talvor::VideoCodingFormat::AV1) {
      parameter.header = probe_frames::kAv1SequenceHeader;
      parameter.header_size = sizeof(probe_frames::kAv1SequenceHeader);
      reset.emplace_back(std::begin(probe_frames::kAv1SequenceHeader),
                         std::end(probe_frames::kAv1SequenceHeader));
      reset.emplace_back(std::begin(probe_frames::kAv1Frame), std::end(probe_frames::kAv1Frame));
    } else {
      parameter.sps = probe_frames::kH264Sps;
      parameter.sps_size = sizeof(probe_frames::kH264Sps);
      parameter.pps = probe_frames::kH264Pps;
      parameter.pps_size = sizeof(probe_frames::kH264Pps);
      std::vector<uint8_t> key;
      AppendLengthPrefixed(probe_frames::kH264Sps, sizeof(probe_frames::kH264Sps), &key);
      AppendLengthPrefixed(probe_frames::kH264Pps, sizeof(probe_frames::kH264Pps), &key);
      key.insert(key.end(), std::begin(probe_frames::kH264Idr), std::end(probe_frames::kH264Idr));
      reset.push_back(std::move(key));
    }
    decoder.CreateFormatDescription(parameter);
    open = decoder.Open();
    Reset();
  }

  void Reset() {
    for (const std::vector<uint8_t>& frame : reset)
      Decode(decoder, frame.data(), frame.size());
  }

  VideoDecoder decoder;
  std::vector<std::vector<uint8_t>> reset;
  bool open = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static HeldDecoder* const held[] = {
      new HeldDecoder(talvor::VideoCodec::FFmpeg, talvor::VideoCodingFormat::H264),
      new HeldDecoder(talvor::VideoCodec::OpenH264, talvor::VideoCodingFormat::H264),
      new HeldDecoder(talvor::VideoCodec::FFmpeg, talvor::VideoCodingFormat::AV1),
  };
  if (size < 1)
    return 0;
  HeldDecoder& chosen = *held[data[0] % 3];
  if (!chosen.open)
    return 0;
  Decode(chosen.decoder, data + 1, size - 1);
  chosen.Reset();
  return 0;
}

#include "video/linux/video_decoder_linux.h"

#include <memory>
#include <string>
#include <thread>

#include "video/codec/ffmpeg_decoder.h"
#include "video/codec/openh264_decoder.h"
#include "video/video_codec.h"

namespace {

// A 64×64 grey H.264 High profile key frame (ffmpeg CLI with libx264,
// preset veryfast, tune zerolatency, SEI removed), split as the session
// description and the receive loop give it.
constexpr uint8_t kH264Sps[] = {
    0x67,              // NAL header: nal_ref_idc 3, type 7 (SPS).
    0x64, 0x00, 0x0a,  // profile_idc 100 (High), constraints, level 1.0.
    0xac, 0xb4, 0x21, 0x36, 0x02, 0x20, 0x00, 0x00, 0x03,
    0x00, 0x20, 0x00, 0x00, 0x06, 0x51, 0xe2, 0x44, 0xd4,
};
constexpr uint8_t kH264Pps[] = {0x68, 0xef, 0x0f, 0xcb};  // Type 8 (PPS).
constexpr uint8_t kH264Idr[] = {
    0x00, 0x00, 0x00, 0x21,  // Length prefix: 33 bytes.
    0x65,                    // NAL header: type 5 (IDR slice).
    0x88, 0x84, 0x04, 0xbf, 0xfa, 0x7f, 0xe3, 0xfc, 0xa7, 0xfe, 0x12, 0xbb, 0xde, 0xf4, 0x79, 0xa6,
    0x55, 0x09, 0xd7, 0x64, 0x1a, 0xd3, 0x4f, 0xc4, 0x43, 0xc9, 0x8b, 0x12, 0x21, 0xb4, 0x07, 0x99,
};

// The same picture in AV1 (libaom-av1, realtime, cpu-used 8), as RTP
// carries the OBUs: one per frame, without size field.
constexpr uint8_t kAv1SequenceHeader[] = {
    0x08,  // OBU header: type 1 (sequence header), no extension, no size field.
    0x00, 0x00, 0x00, 0x02, 0xaf, 0xff, 0x9b, 0x5f, 0x20, 0x08,
};
constexpr uint8_t kAv1Frame[] = {
    0x30,  // OBU header: type 6 (frame), no extension, no size field.
    0x10, 0x00, 0x90, 0x00, 0x08, 0x20, 0x82, 0x20, 0x00, 0x00, 0xc1, 0xb4, 0xd0, 0xc1, 0x4d, 0xf8,
};

struct Candidate {
  const char* name;
  const char* description;
  const char* format;
  talvor::VideoCodec family;
  talvor::VideoCodingFormat coding_format;
};

// The catalogue's order.
constexpr Candidate kCandidates[] = {
    {"FFMPEG_H264", "H.264 (FFmpeg)", "AVC", talvor::VideoCodec::FFmpeg,
     talvor::VideoCodingFormat::H264},
    {"FFMPEG_AV1", "AV1 (FFmpeg)", "AV1", talvor::VideoCodec::FFmpeg,
     talvor::VideoCodingFormat::AV1},
    {"OpenH264", "H.264 (OpenH264)", "AVC", talvor::VideoCodec::OpenH264,
     talvor::VideoCodingFormat::H264},
};

// Counts the pictures a probe decode produces.
class PictureCounter : public DecoderCallback {
 public:
  void OnDecodedWidth(int) override {}
  void OnDecodedHeight(int) override {}
  void OnVideoFormat(talvor::VideoFormat) override {}
  talvor::VideoFormat OnVideoFormat() override { return talvor::VideoFormat::NV12; }
  void OnDecodedFrame() override { ++pictures_; }
  void OnResetDecodedFrame() override {}
  int pictures() const { return pictures_; }

 private:
  int pictures_ = 0;
};

struct ProbeResult {
  bool works = false;
  bool hardware = false;
  std::wstring device_name;
  unsigned int render_node_number = 0;
};

void TakeDevice(const FFmpegDecoder& decoder, ProbeResult* result) {
  result->device_name = decoder.device_name();
  result->render_node_number = decoder.render_node_number();
}

void TakeDevice(const OpenH264Decoder& /*decoder*/, ProbeResult* /*result*/) {}

template <typename Decoder>
ProbeResult Probe(const Candidate& candidate) {
  auto decoder = std::make_unique<Decoder>();
  decoder->set_coding_format(candidate.coding_format);
  talvor::VideoParameter parameter = {};
  PictureCounter counter;
  if (candidate.coding_format == talvor::VideoCodingFormat::H264) {
    parameter.sps = kH264Sps;
    parameter.sps_size = sizeof(kH264Sps);
    parameter.pps = kH264Pps;
    parameter.pps_size = sizeof(kH264Pps);
    if (decoder->Open(&counter, parameter))
      decoder->Decompression(const_cast<uint8_t*>(kH264Idr), sizeof(kH264Idr));
  } else {
    parameter.header = kAv1SequenceHeader;
    parameter.header_size = sizeof(kAv1SequenceHeader);
    if (decoder->Open(&counter, parameter)) {
      decoder->Decompression(const_cast<uint8_t*>(kAv1SequenceHeader), sizeof(kAv1SequenceHeader));
      decoder->Decompression(const_cast<uint8_t*>(kAv1Frame), sizeof(kAv1Frame));
    }
  }
  ProbeResult result;
  result.works = counter.pictures() == 1;
  result.hardware = decoder->hardware_accelerated();
  if (result.hardware)
    TakeDevice(*decoder, &result);
  decoder->Close();
  return result;
}

}  // namespace

void VideoDecoderLinux::GetCodecLists(std::vector<talvor::video::VideoCodec*>& list,
                                      const wchar_t* presenter_gpu) {
  const std::wstring software_gpu = presenter_gpu && *presenter_gpu ? presenter_gpu : L"CPU";
  std::thread probe([&list, &software_gpu] {
    for (const Candidate& candidate : kCandidates) {
      const ProbeResult result = candidate.family == talvor::VideoCodec::FFmpeg
                                     ? Probe<FFmpegDecoder>(candidate)
                                     : Probe<OpenH264Decoder>(candidate);
      if (!result.works)
        continue;
      auto* entry = new talvor::video::VideoCodec;
      entry->set_name(candidate.name);
      entry->set_description(candidate.description);
      entry->set_format(candidate.format);
      entry->set_hardware_accelerated(result.hardware);
      auto* gpu = new talvor::video::VideoCodecGpu;
      gpu->set_name(result.hardware ? result.device_name.c_str() : software_gpu.c_str());
      gpu->set_drm_render_node_number(result.render_node_number);
      entry->AddGpu(gpu);
      list.push_back(entry);
    }
  });
  probe.join();
}

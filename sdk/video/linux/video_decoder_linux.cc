/*
 * Builds the decoder catalogue by trying each candidate on a built-in key frame instead of
 * trusting that a library is usable. GetCodecLists walks the candidate table on a worker thread,
 * and Probe opens the matching decoder, feeds it the sample and counts the pictures delivered
 * through the callback. Candidates that pass become heap-allocated entries, each with one GPU, in
 * table order.
 */
#include "video/linux/video_decoder_linux.h"

#include <memory>
#include <string>
#include <thread>

#include "video/codec/ffmpeg_decoder.h"
#include "video/codec/openh264_decoder.h"
#include "video/linux/probe_frames.h"
#include "video/video_codec.h"

namespace {

// The three strings are passed on to the catalogue entry; `family` picks the decoder class to
// probe and `coding_format` the sample stream it is fed.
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

// The device name and render node stay empty and 0 unless the decoder reports hardware
// acceleration.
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

// Probe is a template, so its TakeDevice call must compile for this decoder too, though there is
// no device to report here.
void TakeDevice(const OpenH264Decoder& /*decoder*/, ProbeResult* /*result*/) {}

template <typename Decoder>
ProbeResult Probe(const Candidate& candidate) {
  auto decoder = std::make_unique<Decoder>();
  decoder->set_coding_format(candidate.coding_format);
  // Zeroed first, so the fields of the codec not being probed stay null with size 0.
  talvor::VideoParameter parameter = {};
  PictureCounter counter;
  if (candidate.coding_format == talvor::VideoCodingFormat::H264) {
    parameter.sps = probe_frames::kH264Sps;
    parameter.sps_size = sizeof(probe_frames::kH264Sps);
    parameter.pps = probe_frames::kH264Pps;
    parameter.pps_size = sizeof(probe_frames::kH264Pps);
    if (decoder->Open(&counter, parameter)) {
      decoder->Decompression(const_cast<uint8_t*>(probe_frames::kH264Idr),
                             sizeof(probe_frames::kH264Idr));
    }
  } else {
    parameter.header = probe_frames::kAv1SequenceHeader;
    parameter.header_size = sizeof(probe_frames::kAv1SequenceHeader);
    if (decoder->Open(&counter, parameter)) {
      // The sequence header goes in as stream data as well as in the open parameters, ahead of the
      // frame that depends on it.
      decoder->Decompression(const_cast<uint8_t*>(probe_frames::kAv1SequenceHeader),
                             sizeof(probe_frames::kAv1SequenceHeader));
      decoder->Decompression(const_cast<uint8_t*>(probe_frames::kAv1Frame),
                             sizeof(probe_frames::kAv1Frame));
    }
  }
  ProbeResult result;
  // Exactly one picture must have come out by now. A failed Open leaves the count at 0, and
  // pictures delivered during Close would come too late to count.
  result.works = counter.pictures() == 1;
  // Asked after the decode and before Close, while the decoder still has its device.
  result.hardware = decoder->hardware_accelerated();
  if (result.hardware) {
    TakeDevice(*decoder, &result);
  }
  decoder->Close();
  return result;
}

}  // namespace

void VideoDecoderLinux::GetCodecLists(std::vector<talvor::video::VideoCodec*>& list,
                                      const wchar_t* presenter_gpu) {
  // A null or empty name falls back to "CPU".
  const std::wstring software_gpu = presenter_gpu && *presenter_gpu ? presenter_gpu : L"CPU";
  // Capturing locals by reference is sound because the join below ends the thread before they go
  // out of scope; it also means `list` needs no lock, as the caller is blocked meanwhile.
  std::thread probe([&list, &software_gpu] {
    for (const Candidate& candidate : kCandidates) {
      const ProbeResult result = candidate.family == talvor::VideoCodec::FFmpeg
                                     ? Probe<FFmpegDecoder>(candidate)
                                     : Probe<OpenH264Decoder>(candidate);
      if (!result.works) {
        continue;
      }
      auto* entry = new talvor::video::VideoCodec;
      entry->set_name(candidate.name);
      entry->set_description(candidate.description);
      entry->set_format(candidate.format);
      entry->set_hardware_accelerated(result.hardware);
      auto* gpu = new talvor::video::VideoCodecGpu;
      // A hardware decoder names its own device; a software one is listed under the presenter's
      // GPU, with render node 0.
      gpu->set_name(result.hardware ? result.device_name.c_str() : software_gpu.c_str());
      gpu->set_drm_render_node_number(result.render_node_number);
      entry->AddGpu(gpu);
      list.push_back(entry);
    }
  });
  probe.join();
}

// Records the fuzz targets' seed corpus from the development service: a
// player plays an H.264 and then an AV1 live stream (320x240, unprotected
// video, as the receive loop's fuzzer announces it) through the scripted
// peer, which keeps what the service sent in each target's input form.
//
//   record_fuzz_corpus OUT_DIR     (writes OUT_DIR/<target>/<name>)

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "base64.h"
#include "e2e_harness.h"
#include "frame_assembler.h"
#include "globals.h"
#include "json_util.h"
#include "session_recording.h"
#include "video/format/avc.h"

namespace {

using hostile_test::Bytes;
using hostile_test::RecordedVideoPacket;
using hostile_test::Recording;

class Corpus {
 public:
  explicit Corpus(std::string root) : root_(std::move(root)) { mkdir(root_.c_str(), 0755); }

  void Write(const std::string& target, const std::string& name, const Bytes& bytes) {
    const std::string folder = root_ + "/" + target;
    mkdir(folder.c_str(), 0755);
    std::ofstream(folder + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  void Write(const std::string& target, const std::string& name, const std::string& text) {
    Write(target, name, Bytes(text.begin(), text.end()));
  }

 private:
  const std::string root_;
};

constexpr size_t kStreamBytes = 24 * 1024;

void Record(talvor::VideoCodingFormat format, Recording* recording) {
  service::ServiceConfig config = e2e_test::SmallLiveConfig();
  config.streams[0].video = format;
  config.streams[0].video_suite = "";
  handshake_test::Service service(config);
  hostile_test::RecordSession(talvor::ServicePort(), format, kStreamBytes, recording);
}

// The receive loop's fuzzer: its first byte picks the codec (0 H.264, 1 AV1,
// audio without a context: the service's audio keys are not the fuzzer's).
void WriteStreams(Corpus* corpus, const Recording& r, uint8_t codec, const std::string& name) {
  Bytes input = {codec};
  input.insert(input.end(), r.stream.begin(), r.stream.end());
  corpus->Write("receive_loop_fuzzer", name, input);

  // The depacketiser's: the codec, then chunks of [control][length / 37]
  // and the payload padded to a multiple of 37 bytes; the control byte
  // carries the marker (bit 1), a new timestamp (bit 2) and, on the first
  // chunk, the session's parameter sets (bit 4).
  Bytes chunks = {codec};
  uint32_t timestamp = 0;
  for (size_t i = 0; i < r.video.size() && chunks.size() < 16 * 1024; ++i) {
    Bytes payload = r.video[i].payload;
    if (payload.size() > 255 * 37) {
      continue;
    }
    payload.resize((payload.size() + 36) / 37 * 37);
    uint8_t control = r.video[i].info.marker ? 0x02 : 0x00;
    if (i > 0 && r.video[i].info.timestamp != timestamp) {
      control |= 0x04;
    }
    if (i == 0) {
      control |= 0x10;
    }
    timestamp = r.video[i].info.timestamp;
    chunks.push_back(control);
    chunks.push_back(static_cast<uint8_t>(payload.size() / 37));
    chunks.insert(chunks.end(), payload.begin(), payload.end());
  }
  corpus->Write("frame_assembler_fuzzer", name, chunks);
}

// The first `count` frames the receive loop would assemble.
std::vector<Bytes> Frames(const Recording& r, bool av1, size_t count) {
  class Collect : public AccessUnitSink {
   public:
    void OnAccessUnit(const AccessUnit& unit) override {
      frames.emplace_back(unit.data, unit.data + unit.size);
    }
    std::vector<Bytes> frames;
  } sink;
  FrameAssembler assembler;
  for (const RecordedVideoPacket& packet : r.video) {
    const uint8_t* payload = packet.payload.data();
    const size_t size = packet.payload.size();
    if (av1) {
      assembler.PushAv1(packet.info, payload, size, &sink);
    } else {
      assembler.PushH264(packet.info, payload, size, &sink);
    }
    if (sink.frames.size() >= count) {
      break;
    }
  }
  sink.frames.resize(std::min(sink.frames.size(), count));
  return sink.frames;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: record_fuzz_corpus OUT_DIR\n");
    return 2;
  }
  e2e_test::SetUpProcess();
  Corpus corpus(argv[1]);

  Recording h264;
  Record(talvor::VideoCodingFormat::H264, &h264);
  Recording av1;
  Record(talvor::VideoCodingFormat::AV1, &av1);
  if (h264.stream.empty() || av1.stream.empty()) {
    fprintf(stderr, "record_fuzz_corpus: the service sent no media\n");
    return 1;
  }

  corpus.Write("handshake_reply_fuzzer", "service-reply", h264.reply);
  corpus.Write("handshake_sdp_reply_fuzzer", "service-h264", h264.description);
  corpus.Write("handshake_sdp_reply_fuzzer", "service-av1", av1.description);
  for (const auto& [name, recording] : {std::pair{"service-h264", &h264}, {"service-av1", &av1}}) {
    const service::JsonDocument document = service::ParseJson(recording->description);
    const json_value* sdp = service::Member(document.get(), "sdp", json_string);
    if (sdp != nullptr) {
      corpus.Write("sdp_parse_fuzzer", name, std::string(sdp->u.string.ptr, sdp->u.string.length));
    }
  }
  WriteStreams(&corpus, h264, 0, "service-h264");
  WriteStreams(&corpus, av1, 1, "service-av1");

  // Frames as the receive loop hands them on: H.264 in Annex B form for the
  // converter, length-prefixed for the decoders (first byte: 0 FFmpeg, 1
  // OpenH264, 2 FFmpeg AV1).
  const std::vector<Bytes> h264_frames = Frames(h264, false, 4);
  for (size_t i = 0; i < h264_frames.size(); ++i) {
    corpus.Write("avc_convert_fuzzer", "service-frame-" + std::to_string(i), h264_frames[i]);
    Bytes converted = h264_frames[i];
    video::format::avc::ConvertToAvccFormatBuffer(converted.data(),
                                                  static_cast<int32_t>(converted.size()));
    for (uint8_t decoder : {0, 1}) {
      Bytes input = {decoder};
      input.insert(input.end(), converted.begin(), converted.end());
      corpus.Write("video_decoder_frame_fuzzer",
                   "service-h264-" + std::to_string(decoder) + "-" + std::to_string(i), input);
    }
  }
  // The SPS of the description's sprop-parameter-sets, as the render gets it.
  const service::JsonDocument document = service::ParseJson(h264.description);
  const json_value* sdp = service::Member(document.get(), "sdp", json_string);
  const std::string text = sdp != nullptr ? sdp->u.string.ptr : "";
  const size_t sprop = text.find("sprop-parameter-sets=");
  if (sprop != std::string::npos) {
    const size_t start = sprop + 21;
    const std::string first = text.substr(start, text.find(',', start) - start);
    char sps[256] = {};
    const int length = first.size() < 300 ? Base64Decode(first.c_str(), sps) : 0;
    corpus.Write("video_decoder_sps_fuzzer", "service-sps", Bytes(sps, sps + std::max(length, 0)));
  }
  const std::vector<Bytes> av1_frames = Frames(av1, true, 4);
  for (size_t i = 0; i < av1_frames.size(); ++i) {
    if (i == 0) {
      corpus.Write("av1_sequence_header_fuzzer", "service-sequence-header", av1_frames[i]);
    }
    Bytes input = {2};
    input.insert(input.end(), av1_frames[i].begin(), av1_frames[i].end());
    corpus.Write("video_decoder_frame_fuzzer", "service-av1-" + std::to_string(i), input);
  }
  printf("record_fuzz_corpus: %zu + %zu stream bytes, %zu + %zu frames\n", h264.stream.size(),
         av1.stream.size(), h264_frames.size(), av1_frames.size());
  return 0;
}

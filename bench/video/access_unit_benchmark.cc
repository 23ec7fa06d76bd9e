// The receive loop's picture assembly, per 1080p picture: one slice, and
// the 15 slices x264's sliced threads make, both as the development
// service packetises them (FU-A at 1200 bytes, the 15 slices also with
// STAP-A aggregation). The reference, in the same run, is one memcpy of
// the picture's bytes: what the hand-off to the render costs anyway.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "frame_assembler.h"
#include "media/rtp_packetizer.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kPictureBytes = 40000;  // A 1080p P picture at about 10 Mbit/s.

class NullSink : public AccessUnitSink {
 public:
  void OnAccessUnit(const AccessUnit& unit) override {
    benchmark::DoNotOptimize(unit.data);
    ++units;
  }
  int64_t units = 0;
};

std::vector<service::media::RtpPayload> Packets(int slices, bool aggregate) {
  service::media::MediaUnit unit;
  unit.kind = service::media::MediaKind::kVideo;
  for (int i = 0; i < slices; ++i) {
    Bytes slice(kPictureBytes / slices, 0x5A);
    slice[0] = 0x41;  // Non-IDR slice.
    unit.parts.push_back(std::move(slice));
  }
  std::vector<service::media::RtpPayload> payloads;
  service::media::PacketizeH264(unit, 1200, aggregate, &payloads);
  return payloads;
}

void BM_AssemblePicture(benchmark::State& state, int slices, bool aggregate) {
  const std::vector<service::media::RtpPayload> payloads = Packets(slices, aggregate);
  FrameAssembler assembler;
  NullSink sink;
  uint32_t timestamp = 0;
  uint16_t sequence = 0;
  for (auto _ : state) {
    timestamp += 3000;
    for (const service::media::RtpPayload& payload : payloads) {
      assembler.PushH264({timestamp, sequence++, payload.marker}, payload.bytes.data(),
                         payload.bytes.size(), &sink);
    }
  }
  if (sink.units != static_cast<int64_t>(state.iterations())) {
    state.SkipWithError("a picture did not come out");
  }
}

void BM_CopyPicture(benchmark::State& state) {
  const Bytes picture(kPictureBytes, 0x5A);
  Bytes copy(kPictureBytes);
  for (auto _ : state) {
    memcpy(copy.data(), picture.data(), picture.size());
    benchmark::DoNotOptimize(copy.data());
  }
}

}  // namespace

BENCHMARK_CAPTURE(BM_AssemblePicture, OneSlice, 1, false);
BENCHMARK_CAPTURE(BM_AssemblePicture, FifteenSlices, 15, false);
BENCHMARK_CAPTURE(BM_AssemblePicture, FifteenSlicesStapA, 15, true);
BENCHMARK(BM_CopyPicture);

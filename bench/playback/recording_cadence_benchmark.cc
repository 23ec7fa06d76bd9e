// The pace of a recording as a person watches it (see watched_recording.h),
// in real time: pictures a second, the 99th percentile and the longest step
// between pictures, and how far the sound is from the picture on screen
// (95th percentile and largest), for each pace of the service and each
// video format. The goals are the recording's own rate (30 fps, within 2 %),
// no step longer than two pictures but one in a hundred and none longer than
// six, and sound within a picture of the picture (none beyond 250 ms); there
// is no other player of these recordings to measure beside it.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "watched_recording.h"

namespace {

using e2e_test::Presented;

constexpr double kPictureSeconds = 1.0 / e2e_test::kRecordingFps;

// The video's media time on screen at steady time `t`: the latest picture
// shown by then, held until the next.
double VideoMediaAt(const std::vector<Presented>& shown, uint32_t origin, double t) {
  auto next = std::upper_bound(shown.begin(), shown.end(), t,
                               [](double time, const Presented& p) { return time < p.seconds; });
  if (next == shown.begin()) {
    return -1;
  }
  const Presented& on = *(next - 1);
  return static_cast<uint32_t>(on.timestamp - origin) / 90000.0 +
         std::min(t - on.seconds, kPictureSeconds);
}

double Percentile(std::vector<double> values, int percent) {
  std::sort(values.begin(), values.end());
  return values[values.size() * static_cast<size_t>(percent) / 100];
}

void BM_RecordingCadence(benchmark::State& state,
                         service::media::RecordingPace pace,
                         talvor::VideoCodingFormat format) {
  for (auto _ : state) {
    e2e_test::WatchedRecording recording(pace, format);
    std::string failure;
    uint32_t audio_origin = 0;
    uint32_t video_origin = 0;
    if (!recording.Play(&failure) ||
        !e2e_test::RecordingStart(recording.service(), &audio_origin, &video_origin)) {
      state.SkipWithError(failure.empty() ? "no session description" : failure.c_str());
      return;
    }
    // The times are taken as each picture leaves the decoder, before it is
    // drawn; the first is drawn late (the presenter's set-up), so the steps
    // count from the second.
    const std::vector<Presented> shown = recording.playing().viewer.pictures_shown();
    if (shown.size() < 3) {
      state.SkipWithError("no pictures");
      return;
    }
    std::vector<double> steps;
    for (size_t i = 2; i < shown.size(); ++i) {
      steps.push_back(shown[i].seconds - shown[i - 1].seconds);
    }
    std::vector<double> offsets;
    for (const Presented& sound : recording.playing().viewer.sounds_played()) {
      if (sound.seconds < shown[1].seconds || sound.seconds > shown.back().seconds) {
        continue;
      }
      const double audio = static_cast<uint32_t>(sound.timestamp - audio_origin) / 48000.0;
      offsets.push_back(std::fabs(audio - VideoMediaAt(shown, video_origin, sound.seconds)));
    }
    if (offsets.empty()) {
      state.SkipWithError("the sound was not heard");
      return;
    }
    state.SetIterationTime(shown.back().seconds - shown.front().seconds);
    state.counters["pictures"] = static_cast<double>(shown.size());
    state.counters["fps"] =
        static_cast<double>(shown.size() - 2) / (shown.back().seconds - shown[1].seconds);
    state.counters["step_p99_ms"] = Percentile(steps, 99) * 1000;
    state.counters["step_max_ms"] = *std::max_element(steps.begin(), steps.end()) * 1000;
    state.counters["av_offset_p95_ms"] = Percentile(offsets, 95) * 1000;
    state.counters["av_offset_max_ms"] = *std::max_element(offsets.begin(), offsets.end()) * 1000;
  }
}

// One recording each: it takes its own ten seconds.
#define RECORDING_CADENCE(name, pace, format)                                       \
  BENCHMARK_CAPTURE(BM_RecordingCadence, name, service::media::RecordingPace::pace, \
                    talvor::VideoCodingFormat::format)                              \
      ->Iterations(1)                                                               \
      ->UseManualTime()                                                             \
      ->Unit(benchmark::kMillisecond)

RECORDING_CADENCE(burst_h264, kBurst, H264);
RECORDING_CADENCE(realtime_h264, kRealtime, H264);
RECORDING_CADENCE(burst_av1, kBurst, AV1);
RECORDING_CADENCE(realtime_av1, kRealtime, AV1);

}  // namespace

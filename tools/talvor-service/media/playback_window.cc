/*
 * Works out which units of a recording fall into a requested time window and which RTP timestamps
 * that selection spans. A recording index lists the unit positions in clock ticks; selecting a
 * window turns it into half-open index ranges, and the range step turns those into timestamps by
 * adding each medium's base. The same index must serve both steps, because the ranges are
 * subscripts into it.
 */
#include "media/playback_window.h"

namespace service::media {
namespace {

// The operands are 128 bits wide because both sides are products of 64-bit times and a scale
// factor.
bool Compare(int op, __int128 lhs, __int128 rhs) {
  switch (op) {
    case kEqual:
      return lhs == rhs;
    case kGreater:
      return lhs > rhs;
    case kLess:
      return lhs < rhs;
    case kGreaterOrEqual:
      return lhs >= rhs;
    case kLessOrEqual:
      return lhs <= rhs;
    default:
      return false;
  }
}

bool Bounding(int op) {
  return op == kEqual || op == kGreater || op == kLess || op == kGreaterOrEqual ||
         op == kLessOrEqual;
}

}  // namespace

bool ValidWindow(const PlaybackWindow& window) {
  return Bounding(window.start_operator) && Bounding(window.end_operator);
}

bool InWindow(const PlaybackWindow& window, int64_t position, int clock_rate) {
  // position / clock_rate s against ms / 1000 s, compared exactly.
  const __int128 at = static_cast<__int128>(position) * 1000;
  // At 90 kHz, position 720000 gives 720000000, and a bound of 8000 ms gives the same number. The
  // picture therefore lies inside "<= 8000" and outside "> 8000", with no rounding to put it in
  // both windows or neither.
  return Compare(window.start_operator, at, static_cast<__int128>(window.start_ms) * clock_rate) &&
         Compare(window.end_operator, at, static_cast<__int128>(window.end_ms) * clock_rate);
}

RecordingIndex GeneratedRecordingIndex(int64_t duration_ms,
                                       int fps,
                                       int keyframe_interval_frames,
                                       bool video,
                                       bool audio) {
  RecordingIndex index;
  index.duration_ms = duration_ms;
  if (video && fps > 0 && keyframe_interval_frames > 0) {
    // Pictures n with n / fps < duration.
    for (int64_t n = 0; n * 1000 < duration_ms * fps; ++n) {
      // Multiplying before dividing keeps rounding from building up: at 30 fps picture 1 is at
      // 3000, and a rate that does not divide 90000 loses less than one tick per position.
      index.video_positions.push_back(n * kVideoClockRate / fps);
      index.video_keys.push_back(n % keyframe_interval_frames == 0);
    }
  }
  if (audio) {
    // A frame counts when it starts before the end, so 50 ms gives three frames, at 0, 960 and
    // 1920.
    for (int64_t k = 0; k * 20 < duration_ms; ++k) {
      index.audio_positions.push_back(k * kAudioSamplesPerFrame);
    }
  }
  return index;
}

WindowSelection SelectWindow(const RecordingIndex& index, const PlaybackWindow& window) {
  WindowSelection selection;
  if (!ValidWindow(window)) {
    return selection;
  }
  const int64_t pictures = static_cast<int64_t>(index.video_positions.size());
  int64_t first = -1;
  int64_t end = -1;
  for (int64_t n = 0; n < pictures;) {
    // The group of pictures that starts at n (the first picture always
    // starts one) runs to the next key frame.
    int64_t next = n + 1;
    while (next < pictures && !index.video_keys[next]) {
      ++next;
    }
    // Only the group's first picture is tested. With 25 fps and a key frame every 50 pictures, "<=
    // 8000" still takes the group starting at picture 200 (8 s) as a whole, so the range ends at
    // 250 and a following "> 8000" window begins there.
    if (InWindow(window, index.video_positions[n], kVideoClockRate)) {
      if (first < 0) {
        first = n;
      }
      // Positions ascend, so matching groups adjoin and moving the end forward leaves no gap.
      end = next;
    }
    n = next;
  }
  if (first >= 0) {
    selection.video = UnitRange{first, end};
  }
  // The old end value may stay, since it is used only after a match has set both ends.
  first = -1;
  for (int64_t k = 0; k < static_cast<int64_t>(index.audio_positions.size()); ++k) {
    if (InWindow(window, index.audio_positions[k], kAudioClockRate)) {
      if (first < 0) {
        first = k;
      }
      end = k + 1;
    }
  }
  if (first >= 0) {
    selection.audio = UnitRange{first, end};
  }
  return selection;
}

std::string TimestampRanges::presentation_range() const {
  return std::to_string(audio_start) + "/" + std::to_string(video_start);
}

std::string TimestampRanges::timestamp_range() const {
  return std::to_string(audio_start) + "/" + std::to_string(video_start) + "-" +
         std::to_string(audio_end) + "/" + std::to_string(video_end);
}

TimestampRanges RangesFor(const RecordingIndex& index,
                          const WindowSelection& selection,
                          uint32_t audio_timestamp_base,
                          uint32_t video_timestamp_base) {
  TimestampRanges ranges;
  if (!selection.audio.empty()) {
    ranges.audio_start = audio_timestamp_base + index.audio_positions[selection.audio.first];
    // The end is exclusive, so the last unit is at end - 1. This needs a bounded range: the -1 of
    // a live range would index before the vector.
    ranges.audio_end = audio_timestamp_base + index.audio_positions[selection.audio.end - 1];
  }
  if (!selection.video.empty()) {
    ranges.video_start = video_timestamp_base + index.video_positions[selection.video.first];
    ranges.video_end = video_timestamp_base + index.video_positions[selection.video.end - 1];
  }
  return ranges;
}

}  // namespace service::media

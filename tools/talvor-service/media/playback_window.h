// Playback windows: which units of a recording a request's window covers,
// and the timestamp ranges the session description announces for them.
//
// A window is "start <op> t <op> end" in milliseconds of the recording with
// the user data's comparison codes (1 =, 3 >, 4 <, 5 >=, 6 <=). Audio frames
// are chosen by their own time. Video is chosen by group of pictures: a
// group belongs to the window that holds its key frame, so that every
// window starts on a key frame and each picture lies in exactly one of a
// series of adjoining windows (>= 0 <= 8000, > 8000 <= 20000, ...).

#ifndef TOOLS_TALVOR_SERVICE_MEDIA_PLAYBACK_WINDOW_H_
#define TOOLS_TALVOR_SERVICE_MEDIA_PLAYBACK_WINDOW_H_

#include <cstdint>
#include <string>
#include <vector>

#include "media/media_source.h"

namespace service::media {

enum ComparisonOperator : int {
  kEqual = 1,
  kNotEqual = 2,  // Not a window: refused.
  kGreater = 3,
  kLess = 4,
  kGreaterOrEqual = 5,
  kLessOrEqual = 6,
};

struct PlaybackWindow {
  int start_operator = kGreaterOrEqual;
  int64_t start_ms = 0;
  int end_operator = kLessOrEqual;
  int64_t end_ms = 0;
};

// False for an operator that does not bound an interval.
bool ValidWindow(const PlaybackWindow& window);

// Whether `position` ticks of a `clock_rate` clock lie inside the window.
bool InWindow(const PlaybackWindow& window, int64_t position, int clock_rate);

// The unit timeline of a recording: positions from its start in ticks of
// each medium's clock, in send order.
struct RecordingIndex {
  std::vector<int64_t> video_positions;
  std::vector<bool> video_keys;
  std::vector<int64_t> audio_positions;
  int64_t duration_ms = 0;
};

// A generated recording of `duration_ms`: pictures at n / fps, a key frame
// every `keyframe_interval_frames`, 20 ms audio frames.
RecordingIndex GeneratedRecordingIndex(int64_t duration_ms,
                                       int fps,
                                       int keyframe_interval_frames,
                                       bool video,
                                       bool audio);

struct WindowSelection {
  UnitRange video{0, 0};
  UnitRange audio{0, 0};
  bool empty() const { return video.empty() && audio.empty(); }
};

WindowSelection SelectWindow(const RecordingIndex& index, const PlaybackWindow& window);

// RTP timestamps of the first and last unit of each medium, announced as
// "a=presentation-timestamp-range:" (the starts) and "a=timestamp-range:".
// A medium the window does not hold reads 0.
struct TimestampRanges {
  int64_t audio_start = 0;
  int64_t video_start = 0;
  int64_t audio_end = 0;
  int64_t video_end = 0;

  std::string presentation_range() const;  // "audio_start/video_start"
  std::string timestamp_range() const;     // "as/vs-ae/ve"
};

TimestampRanges RangesFor(const RecordingIndex& index,
                          const WindowSelection& selection,
                          uint32_t audio_timestamp_base,
                          uint32_t video_timestamp_base);

}  // namespace service::media

#endif  // TOOLS_TALVOR_SERVICE_MEDIA_PLAYBACK_WINDOW_H_

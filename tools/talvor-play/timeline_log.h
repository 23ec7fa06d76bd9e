// talvor-play's use of the player's per-frame timeline: one JSON line per
// frame to the --timeline file, and at exit a summary of each stage (median
// and 99th percentile, in milliseconds) as one JSON object. Main thread only.

#ifndef TOOLS_TALVOR_PLAY_TIMELINE_LOG_H_
#define TOOLS_TALVOR_PLAY_TIMELINE_LOG_H_

#include <QJsonObject>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "stage_samples.h"

#include <talvor/talvorplayer.h>

namespace play {

class TimelineLog {
 public:
  TimelineLog() = default;
  ~TimelineLog();
  TimelineLog(const TimelineLog&) = delete;
  TimelineLog& operator=(const TimelineLog&) = delete;

  // Writes the per-frame lines to `path` from now on; false (with `error`)
  // when it cannot be created.
  bool Open(const std::string& path, std::string* error);
  // Takes the records the player added since the last call.
  void Collect(const TalvorPlayer& player);
  QJsonObject Summary() const;

 private:
  void Add(const TalvorPlayerVideoFrameTimes& times);
  void Add(const TalvorPlayerAudioFrameTimes& times);
  void Sample(const char* stage, int64_t from_ns, int64_t to_ns);

  FILE* file_ = nullptr;
  uint64_t video_cursor_ = 0;
  uint64_t audio_cursor_ = 0;
  uint64_t lost_ = 0;
  std::map<std::string, int64_t> counts_;
  std::map<std::string, StageSamples> stages_ms_;
};

}  // namespace play

#endif  // TOOLS_TALVOR_PLAY_TIMELINE_LOG_H_

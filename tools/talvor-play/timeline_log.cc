/*
 * Drains the player's video and audio records, turns them into counts and stage durations in
 * milliseconds, and writes each as a JSON line when a file is open. Collect brings the data in and
 * hands each record to the Add for its medium; Summary reads what has gathered, so it covers
 * records up to the last Collect. Counting does not depend on Open, which concerns the lines
 * alone.
 */
#include "timeline_log.h"

#include <QJsonDocument>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace play {

namespace {

// Compact JSON holds no line breaks of its own, which keeps one record to one line.
void WriteLine(FILE* file, const QJsonObject& object) {
  const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact);
  fwrite(line.constData(), 1, line.size(), file);
  fputc('\n', file);
}

}  // namespace

TimelineLog::~TimelineLog() {
  if (file_ != nullptr) {
    fclose(file_);
  }
}

bool TimelineLog::Open(const std::string& path, std::string* error) {
  // Mode "w" empties an existing file. On failure file_ stays null, so Collect still counts and
  // the destructor has nothing to close.
  file_ = fopen(path.c_str(), "w");
  if (file_ == nullptr) {
    *error = "cannot write the timeline to " + path + ": " + strerror(errno);
    return false;
  }
  return true;
}

void TimelineLog::Collect(const TalvorPlayer& player) {
  std::vector<TalvorPlayerVideoFrameTimes> video;
  std::vector<TalvorPlayerAudioFrameTimes> audio;
  // Both reads report into one total, so records_lost does not tell which medium lost them.
  lost_ += player.readVideoTimeline(&video_cursor_, &video);
  lost_ += player.readAudioTimeline(&audio_cursor_, &audio);
  for (const auto& times : video) {
    Add(times);
  }
  for (const auto& times : audio) {
    Add(times);
  }
  // One flush for the whole batch: the lines reach the file after each Collect, without a flush
  // per frame.
  if (file_ != nullptr) {
    fflush(file_);
  }
}

void TimelineLog::Sample(const char* stage, int64_t from_ns, int64_t to_ns) {
  // A zero time marks a step the frame did not reach; a difference from it would be a huge false
  // duration. The map entry is made on the first real sample, so a stage that exists is not empty.
  // From 2000000 to 5500000 ns adds 3.5 ms; an end before its start adds a negative value.
  if (from_ns != 0 && to_ns != 0) {
    stages_ms_[stage].Add(static_cast<double>(to_ns - from_ns) / 1e6);
  }
}

void TimelineLog::Add(const TalvorPlayerVideoFrameTimes& t) {
  ++counts_["video_frames"];
  // Adding 0 still creates the key, so after the first video frame the summary shows a zero count
  // instead of leaving it out.
  counts_["video_presented"] += t.presented ? 1 : 0;
  counts_["video_dropped"] += t.dropped ? 1 : 0;
  counts_["video_decoded_not_shown"] += t.picture && !t.presented ? 1 : 0;
  Sample("video_arrival_to_taken", t.arrivalNs, t.takenNs);
  Sample("video_taken_to_decode", t.takenNs, t.decodeStartNs);
  Sample("video_decode", t.decodeStartNs, t.decodeEndNs);
  if (t.presented) {
    Sample("video_decoded_to_presented", t.decodeEndNs, t.presentNs);
    Sample("video_arrival_to_presented", t.arrivalNs, t.presentNs);
    Sample("video_due_to_presented", t.dueNs, t.presentNs);
  }
  if (file_ != nullptr) {
    WriteLine(file_, {{"kind", "video"},
                      {"rtp_timestamp", static_cast<qint64>(t.rtpTimestamp)},
                      {"key_frame", t.keyFrame},
                      {"decoded", t.decoded},
                      {"picture", t.picture},
                      {"presented", t.presented},
                      {"dropped", t.dropped},
                      {"arrival_ns", static_cast<qint64>(t.arrivalNs)},
                      {"due_ns", static_cast<qint64>(t.dueNs)},
                      {"taken_ns", static_cast<qint64>(t.takenNs)},
                      {"decode_start_ns", static_cast<qint64>(t.decodeStartNs)},
                      {"decode_end_ns", static_cast<qint64>(t.decodeEndNs)},
                      {"present_ns", static_cast<qint64>(t.presentNs)}});
  }
}

void TimelineLog::Add(const TalvorPlayerAudioFrameTimes& t) {
  // An underrun record stands for missing sound, not a frame, so it stays out of audio_frames; its
  // line is still written below.
  if (t.underrun) {
    ++counts_["audio_underruns"];
  } else {
    ++counts_["audio_frames"];
    counts_["audio_dropped"] += t.dropped ? 1 : 0;
  }
  if (t.played) {
    Sample("audio_arrival_to_handed", t.arrivalNs, t.handedNs);
    Sample("audio_due_to_handed", t.dueNs, t.handedNs);
    // Where the sound leaves the device against where the schedule wanted
    // it, for the offset to the picture.
    Sample("audio_due_to_device_out", t.dueNs, t.handedNs + t.deviceLatencyNs);
    // Already a duration, so it bypasses Sample, and a latency of 0 counts as a sample.
    stages_ms_["audio_device_latency"].Add(static_cast<double>(t.deviceLatencyNs) / 1e6);
  }
  if (file_ != nullptr) {
    WriteLine(file_, {{"kind", "audio"},
                      {"rtp_timestamp", static_cast<qint64>(t.rtpTimestamp)},
                      {"played", t.played},
                      {"dropped", t.dropped},
                      {"underrun", t.underrun},
                      {"arrival_ns", static_cast<qint64>(t.arrivalNs)},
                      {"due_ns", static_cast<qint64>(t.dueNs)},
                      {"handed_ns", static_cast<qint64>(t.handedNs)},
                      {"device_latency_ns", static_cast<qint64>(t.deviceLatencyNs)}});
  }
}

QJsonObject TimelineLog::Summary() const {
  QJsonObject summary;
  for (const auto& [name, count] : counts_) {
    summary[QString::fromStdString(name)] = static_cast<qint64>(count);
  }
  summary["records_lost"] = static_cast<qint64>(lost_);
  QJsonObject stages;
  for (const auto& [name, values] : stages_ms_) {
    if (!values.empty()) {
      stages[QString::fromStdString(name)] =
          QJsonObject{{"median_ms", values.Percentile(0.5)}, {"p99_ms", values.Percentile(0.99)}};
    }
  }
  summary["stages"] = stages;
  // Sound later than picture (positive) for one media time, from the two
  // schedules' lateness: both are due together for frames sent together.
  const auto audio = stages_ms_.find("audio_due_to_device_out");
  const auto video = stages_ms_.find("video_due_to_presented");
  // Needs a sample of both stages; without sound or picture the key is left out. It is the
  // difference of two medians, not a median of pairs: sound 30 ms late and picture 12 ms late give
  // 18.
  if (audio != stages_ms_.end() && video != stages_ms_.end()) {
    summary["av_offset_median_ms"] = audio->second.Percentile(0.5) - video->second.Percentile(0.5);
  }
  return summary;
}

}  // namespace play

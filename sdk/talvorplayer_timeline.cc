// The view's reading of its engine's timelines.

#include "talvor/talvorplayer.h"

#include "audio/audio_render.h"
#include "player_instance.h"
#include "pull_stream.h"
#include "video/video_render.h"

namespace {

// Splits the flag word into booleans and copies the times unchanged. With only the key and decoded
// bits set, keyFrame and decoded are true and the other three false.
TalvorPlayerVideoFrameTimes ToPublic(const talvor::VideoFrameTimes& times) {
  TalvorPlayerVideoFrameTimes out;
  out.rtpTimestamp = times.rtp_timestamp;
  out.keyFrame = (times.flags & talvor::kVideoFrameKey) != 0;
  out.decoded = (times.flags & talvor::kVideoFrameDecoded) != 0;
  out.picture = (times.flags & talvor::kVideoFramePicture) != 0;
  out.presented = (times.flags & talvor::kVideoFramePresented) != 0;
  out.dropped = (times.flags & talvor::kVideoFrameDropped) != 0;
  out.arrivalNs = times.arrival_ns;
  out.dueNs = times.due_ns;
  out.takenNs = times.taken_ns;
  out.decodeStartNs = times.decode_start_ns;
  out.decodeEndNs = times.decode_end_ns;
  out.presentNs = times.present_ns;
  return out;
}

TalvorPlayerAudioFrameTimes ToPublic(const talvor::AudioFrameTimes& times) {
  TalvorPlayerAudioFrameTimes out;
  out.rtpTimestamp = times.rtp_timestamp;
  out.played = (times.flags & talvor::kAudioFramePlayed) != 0;
  out.dropped = (times.flags & talvor::kAudioFrameDropped) != 0;
  out.underrun = (times.flags & talvor::kAudioFrameUnderrun) != 0;
  out.arrivalNs = times.arrival_ns;
  out.dueNs = times.due_ns;
  out.handedNs = times.handed_ns;
  out.deviceLatencyNs = times.device_latency_ns;
  return out;
}

// Appends the records from the cursor up to the newest and returns how many could not be read.
// With the cursor at 10, 15 written and records 10 and 11 unreadable, it appends three, returns 2
// and leaves the cursor at 15. `out` is not cleared first.
template <typename Record, typename Public>
uint64_t ReadRing(const talvor::TimelineRing<Record>& ring,
                  uint64_t* cursor,
                  std::vector<Public>* out) {
  // Read once, so the loop has a fixed end; records written meanwhile wait for the next call.
  const uint64_t written = ring.written();
  if (*cursor > written) {
    *cursor = 0;  // A rebuilt engine counts from 0 again.
  }
  uint64_t lost = 0;
  for (; *cursor < written; ++*cursor) {
    Record record;
    if (ring.Read(*cursor, &record)) {
      out->push_back(ToPublic(record));
    } else {
      ++lost;
    }
  }
  return lost;
}

}  // namespace

// The caller keeps the cursor between calls, starting from 0. A result of 0 means nothing was lost
// or there was no engine to read; in the latter case the cursor does not move.
uint64_t TalvorPlayer::readVideoTimeline(uint64_t* cursor,
                                         std::vector<TalvorPlayerVideoFrameTimes>* out) const {
  if (instance_ == nullptr || instance_->pull_stream == nullptr || cursor == nullptr ||
      out == nullptr) {
    return 0;
  }
  return ReadRing(instance_->pull_stream->video_render()->timeline(), cursor, out);
}

// Needs a cursor of its own, since the audio ring counts separately from the video ring.
uint64_t TalvorPlayer::readAudioTimeline(uint64_t* cursor,
                                         std::vector<TalvorPlayerAudioFrameTimes>* out) const {
  if (instance_ == nullptr || instance_->pull_stream == nullptr || cursor == nullptr ||
      out == nullptr) {
    return 0;
  }
  return ReadRing(instance_->pull_stream->audio_render()->timeline(), cursor, out);
}

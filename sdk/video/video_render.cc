#include "video/video_render.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <utility>

#include "thread_attributes.h"
#include "video/video_decoder.h"

namespace {

constexpr float kRtpClockRate = 90000.0f;
// Lateness beyond the buffer time that starts dropping at a check.
constexpr float kDropMargin = 0.2f;
// Playback: frames are never held longer than this after the one before: a
// timestamp that jumps ahead (a restarted or damaged stream) must not freeze
// the video.
constexpr float kMaxFrameWait = 1.0f;
// Live, buffer time 0, nothing queued: DoPacket wakes the render sooner.
constexpr unsigned kIdleWaitMs = 100;
// Live: a picture is shown at least this often while a backlog is decoded.
constexpr int64_t kMaxHiddenNs = 100'000'000;
// Weight of the newest sample in the running means of decode and draw times.
constexpr float kDecodeMeanWeight = 0.125f;
// Staged playback frames are released in batches of 100 x 2^e, e up to 8.
constexpr double kFirstFlushSize = 100.0;
constexpr int kMaxFlushExponent = 8;
// Playback: a picture this late (the decoder could not keep up) moves the
// schedule rather than have the following pictures rush to catch up; a gap
// in the media this long is passed over rather than shown as a freeze.
constexpr double kMaxPlaybackLateSeconds = 0.25;
constexpr double kMaxPlaybackGapSeconds = 1.0;
// The longest single wait of the playback loop, so that new frames and
// stops are seen promptly.
constexpr unsigned kMaxPlaybackWaitMs = 20;

constexpr uint8_t kNalNonIdrSlice = 1;
constexpr uint8_t kNalIdrSlice = 5;
constexpr uint8_t kNalSequenceParameterSet = 7;
constexpr uint8_t kNalPictureParameterSet = 8;

}  // namespace

VideoRender::VideoRender(RenderClock* clock) : clock_(clock != nullptr ? clock : &steady_clock_) {}

VideoRender::~VideoRender() {
  UnInit();
}

bool VideoRender::Init() {
  if (!decoder_) {
    decoder_ = std::make_unique<VideoDecoder>();
    decoder_->set_codec(codec_);
    decoder_->set_coding_format(video_coding_format_);
  }
  ClearQueue(&staging_);
  {
    talvor::MutexLock lock(&mutex_);
    ClearQueue(&queue_);
  }
  schedule_.set_reporter(&VideoRender::ReportScheduleState, this);
  return true;
}

void VideoRender::UnInit() {
  if (thread_running_) {
    Stop();
  }
  decoder_.reset();
  if (surface_) {
    surface_->UnInit();
    surface_.reset();
  }
  ClearQueue(&staging_);
  {
    talvor::MutexLock lock(&mutex_);
    ClearQueue(&queue_);
  }
}

bool VideoRender::Start() {
  if (!decoder_) {
    return false;
  }
  if (thread_running_ && running_type_ == stream_type_) {
    // A new playback connection while the thread runs: the thread and its
    // decoder stay; the connection's first frame starts the timeline step.
    first_frame_ = true;
    return true;
  }
  // A thread paced for a recording cannot play live (a peer that answered
  // a live request with a recording, then behaved).
  if (thread_running_) {
    Stop();
  }
  running_type_ = stream_type_;
  ZeroStatistics();
  last_timestamp_ = 0;
  first_frame_ = true;
  stop_ = false;

  talvor::VideoParameter parameter = {};
  decoder_open_ = false;
  decoder_sps_.clear();
  decoder_pps_.clear();
  switch (video_coding_format_) {
    case talvor::VideoCodingFormat::H264:
      parameter.sps = sps_;
      parameter.sps_size = sps_size_;
      parameter.pps = pps_;
      parameter.pps_size = pps_size_;
      break;
    case talvor::VideoCodingFormat::AV1:
      parameter.header = sequence_header_;
      parameter.header_size = sequence_header_size_;
      break;
    case talvor::VideoCodingFormat::None:
      break;
  }
  // Without parameter sets in the session description the decoder opens
  // from those that lead the first key frame (DoFrame).
  const bool open_later =
      video_coding_format_ == talvor::VideoCodingFormat::H264 && (sps_size_ == 0 || pps_size_ == 0);
  if (!open_later) {
    decoder_->CreateFormatDescription(parameter);
    if (!decoder_->Open()) {
      return false;
    }
    decoder_open_ = true;
    decoder_sps_.assign(sps_, sps_ + sps_size_);
    decoder_pps_.assign(pps_, pps_ + pps_size_);
  }

  void* (*body)(void*) = nullptr;
  switch (stream_type_) {
    case talvor::StreamType::Live:
      body = &VideoRender::Run;
      break;
    case talvor::StreamType::Playback:
      body = &VideoRender::RunPlayback;
      break;
  }
  if (!body) {
    return true;
  }
  ThreadAttributes attributes;
  pthread_attr_setstacksize(attributes.attr(), kEngineThreadStackBytes);
  thread_running_ = pthread_create(&thread_, attributes.attr(), body, this) == 0;
  return thread_running_;
}

void VideoRender::Stop() {
  stop_ = true;
  clock_->Wake();
  // Without a render thread nothing has been drawn since the last Stop
  // blanked the view.
  const bool drew = thread_running_;
  if (thread_running_) {
    pthread_join(thread_, nullptr);
    thread_running_ = false;
  }
  if (surface_ && drew) {
    surface_->Restore();
  }
  if (surface_restore_callback_) {
    surface_restore_callback_(instance_);
  }
  if (decoder_) {
    decoder_->Close();
  }
  decoder_open_ = false;
  {
    talvor::MutexLock lock(&mutex_);
    ClearQueue(&queue_);
    live_queued_bytes_ = 0;
  }
  overflow_dropping_ = false;
  // What was presented stays presented: a playback resumed later goes on
  // from there.
  schedule_.Clear();
  ZeroStatistics();
}

void VideoRender::PrepareSurface() {
  if (surface_ && !thread_running_) {
    surface_->Prepare();
  }
}

void VideoRender::DoPacket(talvor::FramePtr frame) {
  if (!frame) {
    return;
  }
  if (stream_type_ != talvor::StreamType::Playback) {
    if (frame->arrival_ns == 0) {
      frame->arrival_ns = NowNs();
    }
    const uint32_t t = frame->timestamp;
    newest_timestamp_ = t;
    received_duration_ = received_duration_ + StepSeconds(t, previous_received_timestamp_);
    duration_ = static_cast<float>(timeline_position_) / kRtpClockRate + received_duration_;
    previous_received_timestamp_ = t;
    std::deque<talvor::FramePtr> discarded;
    if (overflow_dropping_ && IsKeyFrame(frame.get())) {
      overflow_dropping_ = false;
    }
    if (overflow_dropping_) {
      discarded.push_back(std::move(frame));
    } else {
      talvor::MutexLock lock(&mutex_);
      if (queue_.size() >= kMaxQueuedFrames || live_queued_bytes_ + frame->size > kMaxQueuedBytes) {
        // Everything queued is older than the frame that does not fit, and
        // nothing after it decodes before the next key frame.
        discarded.swap(queue_);
        live_queued_bytes_ = 0;
        overflow_dropping_ = !IsKeyFrame(frame.get());
        if (overflow_dropping_) {
          discarded.push_back(std::move(frame));
        } else {
          live_queued_bytes_ = frame->size;
          queue_.push_back(std::move(frame));
        }
      } else {
        live_queued_bytes_ += frame->size;
        queue_.push_back(std::move(frame));
      }
    }
    DropOverflow(&discarded);
    clock_->Wake();
    return;
  }

  frame->position = PassOver(frame->timestamp);
  if (frame->position > newest_position_) {
    newest_position_ = frame->position;
  }
  queued_bytes_ += frame->size;
  // Key frames open groups of pictures.
  if (IsKeyFrame(frame.get())) {
    if (last_key_position_ >= 0 && frame->position > last_key_position_) {
      key_frame_interval_seconds_ =
          static_cast<double>(frame->position - last_key_position_) / kRtpClockRate;
    }
    last_key_position_ = frame->position;
  }

  bool release = frame->position == range_end_;
  staging_.push_back(std::move(frame));
  if (release) {
    window_complete_ = true;
  }
  if (static_cast<double>(staging_.size()) == kFirstFlushSize * std::ldexp(1.0, flush_exponent_)) {
    if (flush_exponent_ < kMaxFlushExponent) {
      ++flush_exponent_;
    }
    release = true;
  }
  // The batches must never keep the render waiting: it asks for frames
  // whenever its queue holds less than twice its lead.
  if (release || wants_frames_) {
    ReleaseStaging();
  }
}

int64_t VideoRender::PassOver(uint32_t timestamp) {
  if (first_frame_) {
    first_frame_ = false;
  } else {
    timeline_position_ += static_cast<uint32_t>(timestamp - last_timestamp_);
  }
  last_timestamp_ = timestamp;
  if (!has_origin_) {
    origin_ = timeline_position_;
    has_origin_ = true;
  }
  return timeline_position_;
}

void VideoRender::ClearPlayback() {
  ClearQueue(&staging_);
  last_timestamp_ = 0;
  first_frame_ = false;
  flush_exponent_ = 0;
  timeline_position_ = 0;
  range_end_ = -1;
  has_origin_ = false;
  origin_ = 0;
  newest_position_ = 0;
  presented_position_ = 0;
  presented_any_ = false;
  wants_frames_ = true;
  window_complete_ = false;
  end_of_stream_ = false;
  queued_bytes_ = 0;
  last_key_position_ = -1;
  key_frame_interval_seconds_ = 0;
  schedule_.Clear();
}

void VideoRender::SetEndOfStream() {
  ReleaseStaging();
  end_of_stream_ = true;
}

bool VideoRender::PlaybackFull() const {
  if (queued_bytes_ > kMaxPlaybackBytes) {
    return true;
  }
  const int64_t shown = presented_any_ ? presented_position_.load() : origin_.load();
  return schedule_.playing() &&
         static_cast<double>(newest_position_ - shown) / kRtpClockRate > kMaxPlaybackAheadSeconds;
}

void VideoRender::ReleaseStaging() {
  if (staging_.empty()) {
    return;
  }
  // Arrival order is decoding order; a window asked for again never hands
  // over what was received before (the receive loop passes it over).
  talvor::MutexLock lock(&mutex_);
  queue_.insert(queue_.end(), std::make_move_iterator(staging_.begin()),
                std::make_move_iterator(staging_.end()));
  staging_.clear();
}

void VideoRender::DoFrame(talvor::Frame* frame) {
  if (video_coding_format_ == talvor::VideoCodingFormat::H264 &&
      frame->nal_type != kNalNonIdrSlice && frame->nal_type != kNalIdrSlice) {
    return;
  }
  talvor::VideoFrameTimes times;
  times.rtp_timestamp = frame->timestamp;
  times.arrival_ns = frame->arrival_ns;
  times.taken_ns = NowNs();
  times.flags = IsKeyFrame(frame) ? talvor::kVideoFrameKey : 0;
  if (DecodeFrame(frame, &times)) {
    PresentPicture(&times);
  }
  timeline_.Append(times);
}

bool VideoRender::DecodeFrame(talvor::Frame* frame, talvor::VideoFrameTimes* times) {
  if (video_coding_format_ == talvor::VideoCodingFormat::H264 &&
      frame->nal_type != kNalNonIdrSlice && frame->nal_type != kNalIdrSlice) {
    return false;
  }
  const uint8_t* data = frame->data;
  uint32_t size = frame->size;
  ++frame_count_;
  times->decode_start_ns = NowNs();
  if (video_coding_format_ == talvor::VideoCodingFormat::H264) {
    const uint32_t parameter_bytes = OpenForParameterSets(*frame);
    data += parameter_bytes;
    size -= parameter_bytes;
  }
  decoder_->Decompression(const_cast<uint8_t*>(data), static_cast<int>(size));
  times->decode_end_ns = NowNs();
  times->flags |= talvor::kVideoFrameDecoded;
  if (!decoder_open_ || decoder_->decoded_frame() != 1) {
    return false;
  }
  times->flags |= talvor::kVideoFramePicture;
  ++pictures_;
  video_width_ = decoder_->width();
  video_height_ = decoder_->height();
  video_format_ = decoder_->format();
  return true;
}

void VideoRender::PresentPicture(talvor::VideoFrameTimes* times) {
  VideoSurface* surface = surface_.get();
  if (!surface) {
    return;
  }
  const int orientation = orientation_;
  const int rotate = rotate_;
  const int mirror_horizontal = mirror_horizontal_;
  const int mirror_vertical = mirror_vertical_;
  const int width = video_width_;
  const int height = video_height_;
  if (surface->video_format() != decoder_->format() || surface->orientation() != orientation ||
      surface->rotate() != rotate || surface->mirror_horizontal() != mirror_horizontal ||
      surface->mirror_vertical() != mirror_vertical || surface->video_width() != width ||
      surface->video_height() != height) {
    surface->set_video_format(decoder_->format());
    surface->set_video_width(width);
    surface->set_video_height(height);
    surface->set_orientation(orientation);
    surface->set_rotate(rotate);
    surface->set_mirror_horizontal(mirror_horizontal);
    surface->set_mirror_vertical(mirror_vertical);
    surface->UnInit();
    surface->Init();
    if (video_size_callback_) {
      video_size_callback_(instance_, width, height);
    }
  }
  if (!surface->init()) {
    return;
  }
  // The rectangle is refitted to the client first, so that a presenter that
  // converts the picture for the size it is drawn at converts it for the
  // size it has now.
  int display_width = 0;
  int display_height = 0;
  surface->GetViewports(&display_width, &display_height);
  display_width_ = display_width;
  display_height_ = display_height;
  surface->set_color_range(decoder_->color_range());
  surface->set_color_matrix(decoder_->color_matrix());
  surface->UpdatePicture(decoder_->planes());
  if (!surface->Render()) {
    surface->UnInit();
    surface->Init();
    return;
  }
  times->present_ns = NowNs();
  times->flags |= talvor::kVideoFramePresented;
}

uint32_t VideoRender::OpenForParameterSets(const talvor::Frame& frame) {
  // A key frame is led by the SPS and PPS it needs (4-byte lengths); the
  // decoder reopens with them when they differ from those it has: a new
  // picture size, profile or level, or the first pair of a stream whose
  // session description had none.
  const uint8_t* sets[2] = {};
  uint32_t sizes[2] = {};
  uint32_t at = 0;
  while (frame.size - at > 4) {
    const uint32_t length = (static_cast<uint32_t>(frame.data[at]) << 24) |
                            (static_cast<uint32_t>(frame.data[at + 1]) << 16) |
                            (static_cast<uint32_t>(frame.data[at + 2]) << 8) | frame.data[at + 3];
    if (length == 0 || length > frame.size - at - 4) {
      break;
    }
    const uint8_t type = frame.data[at + 4] & 0x1F;
    if (type != kNalSequenceParameterSet && type != kNalPictureParameterSet) {
      break;
    }
    const int index = type == kNalSequenceParameterSet ? 0 : 1;
    sets[index] = frame.data + at + 4;
    sizes[index] = length;
    at += 4 + length;
  }
  if (!frame.key_frame || sets[0] == nullptr || sets[1] == nullptr) {
    return at;
  }
  const bool same = decoder_open_ && decoder_sps_.size() == sizes[0] &&
                    decoder_pps_.size() == sizes[1] &&
                    std::equal(decoder_sps_.begin(), decoder_sps_.end(), sets[0]) &&
                    std::equal(decoder_pps_.begin(), decoder_pps_.end(), sets[1]);
  if (same) {
    return at;
  }
  decoder_sps_.assign(sets[0], sets[0] + sizes[0]);
  decoder_pps_.assign(sets[1], sets[1] + sizes[1]);
  talvor::VideoParameter parameter = {};
  parameter.sps = decoder_sps_.data();
  parameter.sps_size = static_cast<int32_t>(decoder_sps_.size());
  parameter.pps = decoder_pps_.data();
  parameter.pps_size = static_cast<int32_t>(decoder_pps_.size());
  decoder_->Close();
  decoder_->CreateFormatDescription(parameter);
  decoder_open_ = decoder_->Open();
  return at;
}

void* VideoRender::Run(void* render) {
  static_cast<VideoRender*>(render)->RunLive();
  return nullptr;
}

void* VideoRender::RunPlayback(void* render) {
  static_cast<VideoRender*>(render)->RunPlaybackLoop();
  return nullptr;
}

void VideoRender::RunLive() {
  RenderClock* render_clock = clock_;
  live_schedule_.Reset();
  last_due_ns_ = 0;
  last_spacing_ns_ = 0;
  last_present_ns_ = 0;
  playing_ = false;
  int checked_second = 0;
  // Start has just zeroed the statistics.
  while (WaitForFrame(render_clock)) {
    size_t backlog = 0;
    const talvor::FramePtr taken = TakeFrame(&backlog);
    talvor::Frame* frame = taken.get();
    if (!frame) {
      continue;
    }
    if (frame->nal_type == kNalSequenceParameterSet || frame->nal_type == kNalPictureParameterSet) {
      continue;
    }
    talvor::VideoFrameTimes times;
    times.rtp_timestamp = frame->timestamp;
    times.arrival_ns = frame->arrival_ns;
    times.taken_ns = NowNs();
    times.flags = IsKeyFrame(frame) ? talvor::kVideoFrameKey : 0;

    const uint32_t t = frame->timestamp;
    live_schedule_.Observe(t, frame->arrival_ns);
    times.due_ns = live_schedule_.DueTime(t, frame->arrival_ns, BufferNs());
    last_spacing_ns_ =
        static_cast<int64_t>(static_cast<double>(FrameSpacing(t, previous_timestamp_)) * 1e9);
    last_due_ns_ = times.due_ns;
    last_arrival_ns_ = frame->arrival_ns;

    current_timestamp_ = t;
    const float lateness = StepSeconds(newest_timestamp_, t);
    latency_ = lateness;
    if (DecideDecode(frame, lateness, backlog, &checked_second)) {
      // Decoded as soon as it is taken, so that a slow decode does not make
      // the picture late; drawn when due, less what drawing takes.
      const bool picture = DecodeFrame(frame, &times);
      UpdateDecodeTime(times);
      if (picture) {
        WaitUntil(render_clock, times.due_ns - draw_ns_);
        if (stop_) {
          timeline_.Append(times);
          break;
        }
        // A backlog is decoded without being shown, but for its newest
        // picture (and one now and then, so the picture never stands still
        // for long).
        const int64_t now_ns = NowNs();
        if (!NextFrameDue(now_ns) || now_ns - last_present_ns_ >= kMaxHiddenNs) {
          PresentPicture(&times);
          if (times.present_ns != 0) {
            last_present_ns_ = times.present_ns;
            UpdateDrawTime(times.present_ns - now_ns);
          }
        }
      }
    } else {
      ++dropped_frames_;
      times.flags |= talvor::kVideoFrameDropped;
    }
    timeline_.Append(times);
    previous_timestamp_ = current_timestamp_.load();
  }
  if (surface_) {
    surface_->ReleaseThread();
  }
}

void VideoRender::UpdateBufferingState() {
  if (!playing_ && (buffer_time_ < 0 || received_duration_ > buffer_time_)) {
    playing_ = true;
    ReportState(talvor::PlayerState::Playing);
  }
}

bool VideoRender::WaitForFrame(RenderClock* render_clock) {
  while (!stop_) {
    UpdateBufferingState();
    {
      talvor::MutexLock lock(&mutex_);
      if (!queue_.empty()) {
        return true;
      }
    }
    if (!playing_) {
      render_clock->Wait(1);
      continue;
    }
    if (buffer_time_ == 0) {
      render_clock->Wait(kIdleWaitMs);
      continue;
    }
    // The queue has run dry only once the next frame is overdue: a buffer
    // time shorter than the frame spacing leaves it empty between frames,
    // and late frames, shown as they come, leave it empty until the next.
    const int64_t next_due_ns = std::max(last_due_ns_, last_arrival_ns_) + last_spacing_ns_;
    const int64_t now_ns = NowNs();
    if (last_due_ns_ != 0 && now_ns < next_due_ns) {
      render_clock->Wait(static_cast<unsigned>((next_due_ns - now_ns + 999'999) / 1'000'000));
      continue;
    }
    render_clock->Wait(1);
    bool empty = false;
    {
      talvor::MutexLock lock(&mutex_);
      empty = queue_.empty();
    }
    if (empty && !stop_) {
      // Buffering again: the received media counts from zero. The schedule
      // stays: after a stall the backlog is late and caught up, and what
      // came within the buffer time is shown on time.
      ReportState(talvor::PlayerState::Buffering);
      ZeroStatistics();
      playing_ = false;
      last_due_ns_ = 0;
    }
  }
  return false;
}

talvor::FramePtr VideoRender::TakeFrame(size_t* still_queued) {
  talvor::MutexLock lock(&mutex_);
  if (queue_.empty()) {
    *still_queued = 0;
    return nullptr;
  }
  talvor::FramePtr frame = std::move(queue_.front());
  queue_.pop_front();
  if (frame) {
    live_queued_bytes_ -= std::min<size_t>(live_queued_bytes_, frame->size);
  }
  *still_queued = queue_.size();
  return frame;
}

int64_t VideoRender::BufferNs() const {
  return static_cast<int64_t>(static_cast<double>(std::max(0.0f, buffer_time_.load())) * 1e9);
}

void VideoRender::UpdateDrawTime(int64_t draw_ns) {
  draw_ns_ = draw_ns_ == 0
                 ? draw_ns
                 : draw_ns_ + static_cast<int64_t>(static_cast<float>(draw_ns - draw_ns_) *
                                                   kDecodeMeanWeight);
}

void VideoRender::UpdateDecodeTime(const talvor::VideoFrameTimes& times) {
  if ((times.flags & talvor::kVideoFrameDecoded) == 0) {
    return;
  }
  const float seconds = static_cast<float>(times.decode_end_ns - times.decode_start_ns) / 1e9f;
  decode_seconds_ = decode_seconds_ == 0
                        ? seconds
                        : decode_seconds_ + (seconds - decode_seconds_) * kDecodeMeanWeight;
}

bool VideoRender::NextFrameDue(int64_t now_ns) {
  const int64_t buffer_ns = BufferNs();
  talvor::MutexLock lock(&mutex_);
  for (const talvor::FramePtr& next : queue_) {
    if (next && next->nal_type != kNalSequenceParameterSet &&
        next->nal_type != kNalPictureParameterSet) {
      return live_schedule_.DueTime(next->timestamp, next->arrival_ns, buffer_ns) <= now_ns;
    }
  }
  return false;
}

void VideoRender::WaitUntil(RenderClock* render_clock, int64_t due_ns) {
  while (!stop_) {
    UpdateBufferingState();
    const int64_t ahead_ns = due_ns - NowNs();
    if (ahead_ns <= 0) {
      return;
    }
    render_clock->Wait(static_cast<unsigned>((ahead_ns + 999'999) / 1'000'000));
  }
}

bool VideoRender::DecideDecode(const talvor::Frame* frame,
                               float lateness,
                               size_t backlog,
                               int* checked_second) {
  const float buffer_time = buffer_time_;
  // At most one lateness check per whole second of received media. A late
  // frame starts dropping only when decoding the backlog would take longer
  // than the budget; otherwise decoding it is the faster way back.
  const int second = static_cast<int>(received_duration_);
  if (!check_pending_ && second != *checked_second) {
    check_pending_ = true;
  }
  if (check_pending_) {
    if (lateness > buffer_time + kDropMargin) {
      if (static_cast<float>(backlog + 1) * decode_seconds_ > kCatchUpBudget) {
        dropping_ = true;
      }
    } else {
      check_pending_ = false;
    }
  }
  *checked_second = second;

  // A key frame ends the drop once it is no later than what starts one: the
  // frames after it are caught up by decoding.
  if (dropping_ && IsKeyFrame(frame) && lateness <= buffer_time + kDropMargin) {
    dropping_ = false;
    check_pending_ = false;
  }
  return !dropping_;
}

bool VideoRender::IsKeyFrame(const talvor::Frame* frame) const {
  return frame->key_frame;
}

void VideoRender::DropOverflow(std::deque<talvor::FramePtr>* discarded) {
  for (const talvor::FramePtr& frame : *discarded) {
    if (frame && frame->nal_type != kNalSequenceParameterSet &&
        frame->nal_type != kNalPictureParameterSet) {
      ++dropped_frames_;
    }
  }
  discarded->clear();
}

int64_t VideoRender::NowNs() {
  return static_cast<int64_t>(std::llround(clock_->Now() * 1e9));
}

void VideoRender::RunPlaybackLoop() {
  RenderClock* render_clock = clock_;
  lead_seconds_ = std::max(static_cast<double>(buffer_time_), PlaybackSchedule::kMinLeadSeconds);
  if (!stop_) {
    ZeroStatistics();
    schedule_.Buffer();
  }
  double last_media = -1;
  double buffering_since = -1;
  while (!stop_) {
    double ahead = 0;
    talvor::Frame* frame = PeekPlayback(&ahead);
    wants_frames_ = ahead < 2 * lead_seconds_;
    const int64_t shown = presented_any_ ? presented_position_.load() : origin_.load();
    latency_ = static_cast<float>(static_cast<double>(newest_position_ - shown) / kRtpClockRate);
    if (!frame) {
      if (end_of_stream_) {
        schedule_.End();
      } else if (schedule_.playing()) {
        // Ran dry: wait for a longer lead next time.
        schedule_.Buffer();
        lead_seconds_ = std::min(2 * lead_seconds_, PlaybackSchedule::kMaxLeadSeconds);
      }
      render_clock->Wait(1);
      continue;
    }
    const double media = MediaSeconds(frame->position);
    if (!schedule_.playing()) {
      const double now = render_clock->Now();
      if (buffering_since < 0) {
        buffering_since = now;
      }
      bool ready = ahead >= lead_seconds_ || window_complete_ || end_of_stream_;
      // Media that took more than half its length to arrive comes about as
      // fast as it plays. Each window then starts late by its start-up and,
      // since a window's pictures begin with a group of pictures, by up to
      // one group after its sound: the lead covers that for two windows.
      const double paced_lead =
          std::min(std::max(PlaybackSchedule::kPacedLeadSeconds,
                            PlaybackSchedule::kMinLeadSeconds + 2 * key_frame_interval_seconds_),
                   PlaybackSchedule::kMaxLeadSeconds);
      if (ready && !window_complete_ && !end_of_stream_ && lead_seconds_ < paced_lead &&
          now - buffering_since > lead_seconds_ / 2) {
        lead_seconds_ = paced_lead;
        ready = false;
      }
      if (!ready) {
        render_clock->Wait(1);
        continue;
      }
    } else {
      const double wait = schedule_.DueAt(media) - render_clock->Now();
      if (wait > 0) {
        render_clock->Wait(
            std::min(kMaxPlaybackWaitMs, static_cast<unsigned>(std::ceil(wait * 1000))));
        continue;
      }
    }
    // The schedule is anchored when a picture is on the screen: the first
    // one (or the first after buffering), one after a gap in the media, and
    // one the decoder made late, so that the sound waits for the picture
    // rather than run ahead of it.
    const bool anchor = !schedule_.playing() ||
                        (last_media >= 0 && media - last_media > kMaxPlaybackGapSeconds) ||
                        render_clock->Now() - schedule_.DueAt(media) > kMaxPlaybackLateSeconds;
    talvor::FramePtr taken;
    {
      talvor::MutexLock lock(&mutex_);
      taken = std::move(queue_.front());
      queue_.pop_front();
    }
    current_timestamp_ = frame->timestamp;
    const uint64_t pictures = pictures_;
    DoFrame(frame);
    if (pictures_ != pictures) {
      presented_position_ = frame->position;
      presented_any_ = true;
      duration_ = static_cast<float>(media);
      last_media = media;
      if (anchor) {
        schedule_.Play(media);
        buffering_since = -1;
      }
    }
    previous_timestamp_ = current_timestamp_.load();
    FreeCounted(std::move(taken));
  }
  if (surface_) {
    surface_->ReleaseThread();
  }
}

talvor::Frame* VideoRender::PeekPlayback(double* ahead_seconds) {
  talvor::MutexLock lock(&mutex_);
  if (queue_.empty()) {
    *ahead_seconds = 0;
    return nullptr;
  }
  *ahead_seconds =
      static_cast<double>(queue_.back()->position - queue_.front()->position) / kRtpClockRate;
  return queue_.front().get();
}

double VideoRender::MediaSeconds(int64_t position) const {
  return static_cast<double>(position - origin_) / kRtpClockRate;
}

void VideoRender::ReportScheduleState(void* render, talvor::PlayerState state) {
  static_cast<VideoRender*>(render)->ReportState(state);
}

float VideoRender::StepSeconds(uint32_t later, uint32_t earlier) {
  if (later == 0 || earlier == 0) {
    return 0;
  }
  // A signed step reads a wrap of the 32-bit clock as the small step it is,
  // and a step back (reordered or restarted timestamps) as no time at all
  // rather than as thirteen hours.
  const int32_t step = static_cast<int32_t>(later - earlier);
  if (step <= 0) {
    return 0;
  }
  return static_cast<float>(step) / kRtpClockRate;
}

float VideoRender::FrameSpacing(uint32_t t, uint32_t previous) {
  return std::min(StepSeconds(t, previous), kMaxFrameWait);
}

void VideoRender::ZeroStatistics() {
  duration_ = 0;
  received_duration_ = 0;
  dropped_frames_ = 0;
  latency_ = 0;
  dropping_ = false;
  check_pending_ = false;
  frame_count_ = 0;
  newest_timestamp_ = 0;
  previous_timestamp_ = 0;
  current_timestamp_ = 0;
  previous_received_timestamp_ = 0;
}

void VideoRender::ReportState(talvor::PlayerState state) {
  if (state_callback_) {
    state_callback_(instance_, static_cast<int>(state));
  }
}

void VideoRender::ClearQueue(std::deque<talvor::FramePtr>* frames) {
  for (talvor::FramePtr& frame : *frames) {
    FreeCounted(std::move(frame));
  }
  frames->clear();
}

void VideoRender::FreeCounted(talvor::FramePtr frame) {
  if (frame != nullptr && stream_type_ == talvor::StreamType::Playback) {
    queued_bytes_ -= frame->size;
  }
}

void VideoRender::set_video_coding_format(talvor::VideoCodingFormat format) {
  video_coding_format_ = format;
  if (decoder_) {
    decoder_->set_coding_format(format);
  }
}

void VideoRender::set_codec(talvor::VideoCodec codec) {
  codec_ = codec;
  if (decoder_) {
    decoder_->set_codec(codec);
  }
}

void VideoRender::SetDecoderDeviceUUID(unsigned char* uuid, unsigned int length) {
  if (decoder_) {
    decoder_->set_device_uuid(uuid, length);
  }
}

void VideoRender::SetDecoderAdapterId(long long adapter_id) {
  if (decoder_) {
    decoder_->set_adapter_id(adapter_id);
  }
}

void VideoRender::SetDecoderDrmRenderNodeNumber(unsigned int number) {
  if (decoder_) {
    decoder_->set_drm_render_node_number(number);
  }
}

void VideoRender::ResetConnectionState() {
  video_format_ = static_cast<talvor::VideoFormat>(0);
  video_width_ = 0;
  video_height_ = 0;
  display_width_ = 0;
  display_height_ = 0;
  memset(sps_, 0, sizeof(sps_));
  memset(pps_, 0, sizeof(pps_));
  sps_size_ = 0;
  pps_size_ = 0;
  key_frame_seen_ = false;
  orientation_ = 0;
  rotate_ = 0;
  mirror_horizontal_ = 0;
  mirror_vertical_ = 0;
  memset(sequence_header_, 0, sizeof(sequence_header_));
  sequence_header_size_ = 0;
}

void VideoRender::SetTimeline(int64_t presentation_start,
                              int64_t /*range_start*/,
                              int64_t range_end) {
  timeline_position_ = presentation_start;
  range_end_ = range_end;
  window_complete_ = false;
}

void VideoRender::SetOrientation(int orientation,
                                 int rotation,
                                 int mirror_horizontal,
                                 int mirror_vertical) {
  orientation_ = orientation;
  rotate_ = rotation;
  mirror_horizontal_ = mirror_horizontal;
  mirror_vertical_ = mirror_vertical;
}

bool VideoRender::SetParameterSets(const uint8_t* sps,
                                   int sps_size,
                                   const uint8_t* pps,
                                   int pps_size) {
  if (sps_size < 0 || sps_size > kParameterSetCapacity || pps_size < 0 ||
      pps_size > kParameterSetCapacity || (sps_size > 0 && !sps) || (pps_size > 0 && !pps)) {
    return false;
  }
  memset(sps_, 0, sizeof(sps_));
  memset(pps_, 0, sizeof(pps_));
  if (sps_size > 0) {
    memcpy(sps_, sps, static_cast<size_t>(sps_size));
  }
  if (pps_size > 0) {
    memcpy(pps_, pps, static_cast<size_t>(pps_size));
  }
  sps_size_ = sps_size;
  pps_size_ = pps_size;
  return true;
}

bool VideoRender::SetSequenceHeader(const uint8_t* header, int size) {
  if (size < 0 || size > kSequenceHeaderCapacity || (size > 0 && !header)) {
    return false;
  }
  memset(sequence_header_, 0, sizeof(sequence_header_));
  if (size > 0) {
    memcpy(sequence_header_, header, static_cast<size_t>(size));
  }
  sequence_header_size_ = size;
  return true;
}

void VideoRender::set_surface(std::unique_ptr<VideoSurface> surface) {
  if (surface_) {
    surface_->UnInit();
  }
  surface_ = std::move(surface);
}

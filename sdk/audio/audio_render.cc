#include "audio/audio_render.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "audio/audio_thread.h"
#include "audio/sdl/sdl_audio_output.h"
#include "video/playback_schedule.h"

namespace {

constexpr int kSampleRate = 48000;
constexpr int kChannels = 2;
constexpr int kBitsPerSample = 16;
// 3840 bytes of PCM are one 20 ms frame: 960 samples per channel.
constexpr int kFrameBytes = 3840;
constexpr int kFrameSamples = kFrameBytes / ((kBitsPerSample / 8) * kChannels);
// One frame, 0.02 s; the float form serves the single-precision statistics.
constexpr double kFrameDurationSeconds = static_cast<double>(kFrameSamples) / kSampleRate;
constexpr float kFrameSeconds = static_cast<float>(kFrameDurationSeconds);

// Live: when every frame of a second left the device later than this after
// it was due, one frame is skipped (while another waits behind it), so that
// the sound of a media time stays within a video frame of its picture: the
// lag then settles between this less one audio frame and this. Lateness that
// only some frames show is jitter, and skipping would not help it.
constexpr int64_t kMaxLateNs = 25'000'000;
constexpr int64_t kLatenessWindowNs = 1'000'000'000;

constexpr double kBytesPerSecond = kSampleRate * kChannels * (kBitsPerSample / 8);
// Live: how early a first sound may leave the device before silence is put
// ahead of it.
constexpr int64_t kEarlyToleranceNs = 2'000'000;
// Live: how late after its due time the sound is meant to leave the device
// at the least. Arrivals on a busy machine come up to about this much after
// the fastest path the schedule follows; a buffer time shorter than that
// would run the device dry at every late one, and the sound (which the eye
// forgives a lag of up to a picture) waits this much instead.
constexpr int64_t kSoundJitterNs = 20'000'000;

constexpr unsigned kPollMs = 1;
// No audio frame is larger than the receive loop's largest packet.
constexpr int64_t kMaxFrameBytes = 8192;
// Bounds the render thread's wait while playing, so a signal sent just
// before it waited costs at most this long.
constexpr unsigned kPlayWaitMs = 10;

}  // namespace

void AudioRenderStats::Zero() {
  play_time = 0;
  base_time = 0;
  previous_timestamp = 0;
  last_received_timestamp = 0;
  buffered = 0;
  latency_check = false;
  last_decoded_timestamp = 0;
  received_duration = 0;
  dropped_frames = 0;
}

AudioRender::AudioRender(RenderClock* clock, std::unique_ptr<AudioOutput> output)
    : clock_(clock != nullptr ? clock : &steady_clock_),
      output_(std::move(output)),
      play_queue_(kMaxPlaybackFrames) {}

AudioRender::~AudioRender() {
  UnInit();
}

bool AudioRender::InitOutput() {
  return SdlAudioOutput::InitOutput();
}

void AudioRender::UnInitOutput() {
  SdlAudioOutput::UnInitOutput();
}

bool AudioRender::Init() {
  if (decoder_ != nullptr) {
    return true;
  }
  if (output_ == nullptr) {
    output_ = std::make_unique<SdlAudioOutput>();
  }
  decoder_ = std::make_unique<AudioDecoder>();
  return true;
}

void AudioRender::UnInit() {
  if (started_) {
    Stop();
  }
  output_.reset();
  decoder_.reset();
  FreePlayQueue();
}

void AudioRender::SetTimeline(int64_t presentation_start,
                              int64_t /*range_start*/,
                              int64_t range_end) {
  // Frames are placed from the presentation start; where the range begins
  // adds nothing to that.
  position_ = presentation_start;
  window_end_ = range_end;
  first_frame_ = true;
}

bool AudioRender::Start() {
  if (started_ && started_type_ == stream_type_) {
    return true;
  }
  // A thread paced for a recording cannot play live, nor the reverse.
  if (started_) {
    Stop();
  }
  if (decoder_ == nullptr) {
    return false;
  }
  stats_.Zero();
  first_frame_ = true;
  accumulated_ = 0;
  decoder_->CreateFormatDescription({talvor::AudioCodingFormat::Opus, kChannels, kSampleRate});
  if (!decoder_->Open()) {
    return false;
  }
  stop_ = false;
  // A recording without pictures buffers until its sound has a lead.
  if (stream_type_ == talvor::StreamType::Playback && schedule_ != nullptr && !schedule_->video()) {
    schedule_->Buffer();
  }
  if (stream_type_ == talvor::StreamType::Playback) {
    thread_started_ = StartAudioThread(&thread_, &AudioRender::PlaybackThread, this,
                                       AudioThreadScheduling::kDefault);
  } else {
    thread_started_ = StartAudioThread(&thread_, &AudioRender::LiveThread, this,
                                       AudioThreadScheduling::kRealtime);
  }
  if (!thread_started_) {
    decoder_->Close();
    return false;
  }
  started_type_ = stream_type_;
  started_ = true;
  return true;
}

void AudioRender::Stop() {
  stop_ = true;
  clock_->Wake();
  if (thread_started_) {
    pthread_join(thread_, nullptr);
    thread_started_ = false;
  }
  if (decoder_ != nullptr) {
    decoder_->Close();
  }
  FreePlayQueue();
  stats_.Zero();
  started_ = false;
}

void AudioRender::ClearPlayback() {
  FreePlayQueue();
  position_ = 0;
  window_end_ = 0;
  finish_ = false;
  first_frame_ = false;
  has_origin_ = false;
  origin_ = 0;
  newest_position_ = 0;
  played_position_ = 0;
  played_any_ = false;
  queued_bytes_ = 0;
  end_of_stream_ = false;
}

void AudioRender::FreePlayQueue() {
  talvor::MutexLock lock(&play_mutex_);
  while (talvor::FramePtr frame = play_queue_.PopFront()) {
    FreeCounted(std::move(frame));
  }
}

void AudioRender::FreeCounted(talvor::FramePtr frame) {
  if (frame != nullptr && stream_type_ == talvor::StreamType::Playback) {
    queued_bytes_ -= frame->size;
  }
}

double AudioRender::MediaSeconds(int64_t position) const {
  return static_cast<double>(position - origin_) / kSampleRate;
}

bool AudioRender::PlaybackFull() const {
  {
    talvor::MutexLock lock(&play_mutex_);
    if (play_queue_.full()) {
      return true;
    }
  }
  // Room is kept for the largest frame a packet can carry.
  if (queued_bytes_ + kMaxFrameBytes > kMaxPlaybackBytes) {
    return true;
  }
  return schedule_ != nullptr && schedule_->playing() &&
         static_cast<double>(newest_position_ - played_position_) / kSampleRate >
             kMaxPlaybackAheadSeconds;
}

void* AudioRender::LiveThread(void* self) {
  static_cast<AudioRender*>(self)->LiveCycle();
  return nullptr;
}

void* AudioRender::PlaybackThread(void* self) {
  static_cast<AudioRender*>(self)->PlaybackCycle();
  return nullptr;
}

void AudioRender::LiveCycle() {
  while (!stop_) {
    stats_.Zero();
    accumulated_ = 0;
    live_schedule_.Reset();
    lateness_window_start_ns_ = 0;
    skip_pending_ = false;
    sound_continuous_ = false;
    first_frame_ = true;
    FreePlayQueue();
    // A device that fails to open is waited on like one that has not pulled
    // yet, until the render stops.
    output_->set_wanted_latency_ns(DeviceLatencyFor(buffer_time_));
    output_->Open(this, nullptr);
    while (!output_pulled_ && !stop_) {
      clock_->Wait(kPollMs);
    }
    stats_.received_duration = 0;
    if (buffer_time_ >= 0) {
      // What the device buffers is part of the buffer time, and its next
      // pull may come up to a buffer later: playing begins that much sooner,
      // and the first sound waits in silence until it is due (FillLive).
      const float device_seconds = static_cast<float>(output_->latency_ns()) / 1e9f;
      while (!stop_) {
        clock_->Wait(kPollMs);
        if (std::max(0.0f, buffer_time_ - 2 * device_seconds) < stats_.received_duration) {
          break;
        }
      }
    }
    // Playing before it is reported: a pull that follows the report plays.
    playing_ = true;
    ReportState(talvor::PlayerState::Playing);
    PlayUntilStopOrReset();
    output_->Close();
  }
}

int64_t AudioRender::DeviceLatencyFor(float buffer_seconds) {
  const auto wanted = static_cast<int64_t>(static_cast<double>(buffer_seconds) * 1e9 / 4);
  return std::clamp<int64_t>(wanted, 0, kMaxDeviceLatencyNs);
}

void AudioRender::PlaybackCycle() {
  while (!stop_) {
    accumulated_ = 0;
    if (!output_->Open(this, nullptr)) {
      output_->Close();
      return;
    }
    PlayUntilStopOrReset();
    output_->Close();
  }
}

void AudioRender::PlayUntilStopOrReset() {
  reset_ = false;
  playing_ = true;
  while (!stop_) {
    clock_->Wait(kPlayWaitMs);
    if (reset_ && !stop_) {
      ReportState(talvor::PlayerState::Buffering);
      break;
    }
  }
  reset_ = false;
  playing_ = false;
}

void AudioRender::ReportState(talvor::PlayerState state) {
  if (state_callback_ != nullptr) {
    state_callback_(instance_, static_cast<int>(state));
  }
}

int64_t AudioRender::NowNs() const {
  return static_cast<int64_t>(std::llround(clock_->Now() * 1e9));
}

void AudioRender::OnOutputReset() {
  reset_ = true;
  clock_->Wake();
}

void AudioRender::DoPacket(talvor::FramePtr frame) {
  if (frame == nullptr) {
    return;
  }
  if (stream_type_ == talvor::StreamType::Playback) {
    DoPlaybackPacket(std::move(frame));
  } else {
    DoLivePacket(std::move(frame));
  }
}

void AudioRender::DoLivePacket(talvor::FramePtr frame) {
  const int64_t now_ns = NowNs();
  if (frame->arrival_ns == 0) {
    frame->arrival_ns = now_ns;
  }
  const int64_t now = now_ns / 1'000'000;
  if (first_frame_.exchange(false)) {
    stats_.base_time = now;
  } else {
    frame->arrival_time = static_cast<float>(now - stats_.base_time) / 1000.0f;
  }
  const float received = stats_.received_duration.fetch_add(kFrameSeconds) + kFrameSeconds;
  stats_.play_time = static_cast<float>(position_) / kSampleRate + received;
  stats_.last_received_timestamp = frame->timestamp;

  // At the bound the oldest frame goes: it is the latest to be late.
  talvor::FramePtr discarded;
  {
    talvor::MutexLock lock(&play_mutex_);
    if (play_queue_.size() >= kMaxLiveFrames) {
      discarded = play_queue_.PopFront();
    }
    play_queue_.PushBack(std::move(frame));
  }
  if (discarded != nullptr) {
    ++stats_.dropped_frames;
  }
}

int64_t AudioRender::PassOver(uint32_t timestamp) {
  if (first_frame_.exchange(false)) {
    stats_.previous_timestamp = timestamp;
  } else {
    // RTP timestamps wrap: the step is taken modulo 2^32.
    const uint32_t step = timestamp - stats_.previous_timestamp;
    stats_.previous_timestamp = timestamp;
    position_ += step;
  }
  if (!has_origin_) {
    origin_ = position_;
    played_position_ = position_;
    has_origin_ = true;
  }
  return position_;
}

void AudioRender::DoPlaybackPacket(talvor::FramePtr frame) {
  frame->position = PassOver(frame->timestamp);
  if (frame->position > newest_position_) {
    newest_position_ = frame->position;
  }
  // The window is complete once its last frame is here; it plays as it
  // arrives, not only then.
  if (frame->position == window_end_) {
    finish_ = true;
  }
  // What overlaps the audio already played is passed over.
  if (played_any_ && frame->position <= played_position_) {
    return;
  }
  const uint32_t size = frame->size;
  bool queued = false;
  {
    talvor::MutexLock lock(&play_mutex_);
    if (queued_bytes_ + static_cast<int64_t>(size) <= kMaxPlaybackBytes) {
      queued = play_queue_.PushBack(std::move(frame));
    }
    if (queued) {
      queued_bytes_ += size;
    }
  }
  if (!queued) {
    ++stats_.dropped_frames;
  }
}

void AudioRender::OnOutputData(char* /*data*/, unsigned char* buffer, int size, double /*time*/) {
  if (buffer == nullptr || size <= 0) {
    return;
  }
  const talvor::StreamType type = stream_type_;
  const int64_t pull_ns = NowNs();
  for (int offset = 0; offset < size; offset += kMaxPullBytes) {
    const int piece = std::min(kMaxPullBytes, size - offset);
    if (type == talvor::StreamType::Live) {
      // A piece goes to the device after the pieces before it.
      FillLive(buffer + offset, piece,
               pull_ns + static_cast<int64_t>(offset / kBytesPerSecond * 1e9));
    } else {
      FillPlayback(buffer + offset, piece);
    }
  }
}

void AudioRender::FillLive(unsigned char* buffer, int size, int64_t pull_ns) {
  output_pulled_ = true;
  if (!playing_) {
    std::memset(buffer, 0, static_cast<size_t>(size));
    return;
  }
  int64_t checked_second = 0;
  bool underrun = false;
  while (accumulated_ < size) {
    if (!sound_continuous_) {
      // The first sound of a start, or after the device ran dry, waits in
      // silence until it is due to leave the device; later frames follow it
      // without a gap.
      const int64_t early_ns = EarlyBy(pull_ns);
      if (early_ns > kEarlyToleranceNs) {
        const int64_t bytes =
            static_cast<int64_t>(static_cast<double>(early_ns) / 1e9 * kBytesPerSecond) &
            ~int64_t{3};
        const int silence = static_cast<int>(std::clamp<int64_t>(bytes, 4, size - accumulated_));
        std::memset(accumulator_ + accumulated_, 0, static_cast<size_t>(silence));
        accumulated_ += silence;
        continue;
      }
    }
    talvor::FramePtr frame;
    size_t remaining = 0;
    {
      talvor::MutexLock lock(&play_mutex_);
      frame = play_queue_.PopFront();
      remaining = play_queue_.size();
    }
    if (frame == nullptr && !underrun && playing_ && !stop_ && !reset_) {
      underrun = true;
      sound_continuous_ = false;
      ++underruns_;
      talvor::AudioFrameTimes times;
      times.flags = talvor::kAudioFrameUnderrun;
      times.handed_ns = pull_ns;
      times.device_latency_ns = output_->latency_ns();
      timeline_.Append(times);
    }
    if (frame == nullptr) {
      if (stop_ || reset_) {
        reset_ = true;
        clock_->Wake();
      }
      // The rest of the pull is silence, handed at once: a pull that waited
      // for the next frame would leave the sound server without data, and
      // it would play a gap of its own and buffer afresh. The frame, when it
      // comes, waits in silence until it is meant to leave, or plays at once
      // if it is later than that.
      break;
    }

    // Latency control, armed at the first frame of a pull once a whole second
    // has been received and again whenever that second changes. A frame that
    // waited longer than the buffer time is dropped while more than a buffer
    // time of frames stands behind it; a short queue disarms the check.
    const int64_t received_second = static_cast<int64_t>(stats_.received_duration.load());
    if (!stats_.latency_check && received_second != checked_second) {
      stats_.latency_check = true;
    }
    bool drop = false;
    if (stats_.latency_check) {
      // A negative buffer time only skips buffering; taken as it stands, every
      // frame would count as late and be dropped.
      // How long the frame waited, on the clock that stamped its arrival:
      // the device's time counts from its opening, before the first frame,
      // and would make every frame look late by that wait. Frames are meant
      // to wait the margin for late arrivals too.
      const float buffer_time = std::max(0.0f, buffer_time_.load());
      const double sound_margin = static_cast<double>(SoundMarginNs()) / 1e9;
      const float waited =
          static_cast<float>(static_cast<double>(pull_ns - frame->arrival_ns) / 1e9);
      const float margin = buffer_time + static_cast<float>(sound_margin) - waited;
      if (margin < 0) {
        if (static_cast<double>(remaining) - 1 >
            (buffer_time + sound_margin) / kFrameDurationSeconds) {
          drop = true;
        } else {
          stats_.latency_check = false;
        }
      }
    }
    live_schedule_.Observe(frame->timestamp, frame->arrival_ns);
    talvor::AudioFrameTimes times = LiveTimes(frame.get(), pull_ns, talvor::kAudioFramePlayed);
    if (!drop && SkipForSchedule(times, remaining)) {
      drop = true;
    }
    if (drop) {
      ++stats_.dropped_frames;
      times.flags = talvor::kAudioFrameDropped;
      timeline_.Append(times);
    } else {
      timeline_.Append(times);
      Play(frame.get());
      sound_continuous_ = true;
    }
    checked_second = received_second;
  }

  float buffered = static_cast<float>(static_cast<int32_t>(stats_.last_received_timestamp -
                                                           stats_.last_decoded_timestamp)) /
                   kSampleRate;
  if (accumulated_ >= size) {
    buffered += static_cast<float>(accumulated_ - size) / kFrameBytes * kFrameSeconds;
  }
  stats_.buffered = buffered;
  TakeFromAccumulator(buffer, size);
}

void AudioRender::FillPlayback(unsigned char* buffer, int size) {
  PlaybackSchedule* schedule = schedule_;
  if (!playing_ || schedule == nullptr) {
    std::memset(buffer, 0, static_cast<size_t>(size));
    return;
  }
  if (!schedule->video()) {
    NextUnplayed();
    DriveSchedule(schedule);
  }
  if (!schedule->playing()) {
    // What was decoded before the schedule stopped (the recording's tail)
    // is still heard; then silence.
    TakeFromAccumulator(buffer, size);
    return;
  }
  const double now = schedule->MediaNow();
  while (accumulated_ < size) {
    // A reset or the end of the cycle also ends the pull: the render thread
    // is about to close the device, which waits for this pull to return.
    if (stop_ || reset_ || !playing_) {
      std::memset(buffer, 0, static_cast<size_t>(size));
      return;
    }
    // The moment of the recording the next byte of the accumulator is for.
    const double slot = now + accumulated_ / kBytesPerSecond;
    talvor::Frame* frame = NextUnplayed();
    if (frame == nullptr) {
      break;  // Ran dry: the rest is silence.
    }
    const double media = MediaSeconds(frame->position);
    const bool late = media < slot - kSyncToleranceSeconds;
    if (!late && media > slot + kSyncToleranceSeconds) {
      // Early: silence until it is due, whole samples of both channels.
      const int bytes = static_cast<int>((media - slot) * kBytesPerSecond) & ~3;
      const int silence = std::clamp(bytes, 4, size - accumulated_);
      std::memset(accumulator_ + accumulated_, 0, static_cast<size_t>(silence));
      accumulated_ += silence;
      continue;
    }
    talvor::FramePtr taken;
    {
      talvor::MutexLock lock(&play_mutex_);
      taken = play_queue_.PopFront();
    }
    if (late) {
      ++stats_.dropped_frames;
    } else {
      Play(frame);
    }
    played_position_ = frame->position;
    played_any_ = true;
    FreeCounted(std::move(taken));
  }
  stats_.play_time = static_cast<float>(now);
  stats_.buffered =
      static_cast<float>(static_cast<double>(newest_position_ - played_position_) / kSampleRate);
  TakeFromAccumulator(buffer, size);
}

talvor::Frame* AudioRender::NextUnplayed() {
  for (;;) {
    talvor::Frame* frame = nullptr;
    talvor::FramePtr passed;
    {
      talvor::MutexLock lock(&play_mutex_);
      if (play_queue_.empty()) {
        return nullptr;
      }
      frame = play_queue_.at(0);
      // What overlaps the audio already played is passed over.
      if (!played_any_ || frame->position > played_position_) {
        return frame;
      }
      passed = play_queue_.PopFront();
    }
    FreeCounted(std::move(passed));
  }
}

void AudioRender::DriveSchedule(PlaybackSchedule* schedule) {
  int64_t front = 0;
  bool any = false;
  {
    talvor::MutexLock lock(&play_mutex_);
    if (!play_queue_.empty()) {
      front = play_queue_.at(0)->position;
      any = true;
    }
  }
  if (!schedule->playing()) {
    const double ahead = static_cast<double>(newest_position_ - front) / kSampleRate;
    if (any &&
        (ahead >= std::max(static_cast<double>(buffer_time_), PlaybackSchedule::kMinLeadSeconds) ||
         finish_ || end_of_stream_)) {
      schedule->Play(MediaSeconds(front));
    } else if (!end_of_stream_ || any) {
      schedule->Buffer();
    }
  } else if (!any) {
    if (end_of_stream_) {
      schedule->End();
    } else {
      schedule->Buffer();
    }
  } else {
    // Without pictures the device's pace is the recording's: the schedule
    // follows what it has taken, so no frame is ever late.
    schedule->Play(MediaSeconds(front) - accumulated_ / kBytesPerSecond);
  }
}

void AudioRender::Play(const talvor::Frame* frame) {
  decoder_->Decompression(frame->data, frame->size);
  stats_.last_decoded_timestamp = frame->timestamp;
  const int length = decoder_->GetLength();
  // A packet that would overflow the accumulator is discarded.
  if (accumulated_ + length <= kAccumulatorBytes) {
    std::memcpy(accumulator_ + accumulated_, decoder_->GetBytes(), static_cast<size_t>(length));
    accumulated_ += length;
  }
  if (waveform_callback_ != nullptr) {
    waveform_callback_(instance_, static_cast<short>(decoder_->GetAveragePoint()));
  }
}

bool AudioRender::SkipForSchedule(const talvor::AudioFrameTimes& times, size_t remaining) {
  // Where the sound leaves the device, against where it is meant to: its
  // due time and the margin for late arrivals.
  const int64_t late_ns =
      times.handed_ns + times.device_latency_ns - times.due_ns - SoundMarginNs();
  if (lateness_window_start_ns_ == 0 ||
      times.handed_ns - lateness_window_start_ns_ >= kLatenessWindowNs) {
    skip_pending_ = lateness_window_start_ns_ != 0 && least_late_ns_ > kMaxLateNs;
    lateness_window_start_ns_ = times.handed_ns;
    least_late_ns_ = late_ns;
  }
  least_late_ns_ = std::min(least_late_ns_, late_ns);
  if (skip_pending_ && remaining > 0 && late_ns > kMaxLateNs) {
    skip_pending_ = false;
    return true;
  }
  return false;
}

talvor::AudioFrameTimes AudioRender::LiveTimes(const talvor::Frame* frame,
                                               int64_t pull_ns,
                                               uint8_t flags) {
  talvor::AudioFrameTimes times;
  times.rtp_timestamp = frame->timestamp;
  times.flags = flags;
  times.arrival_ns = frame->arrival_ns;
  times.due_ns = live_schedule_.DueTime(frame->timestamp, frame->arrival_ns, LiveBufferNs());
  times.handed_ns = HandedAt(pull_ns);
  times.device_latency_ns = output_->latency_ns();
  return times;
}

int64_t AudioRender::HandedAt(int64_t pull_ns) const {
  // The PCM already held goes to the device first; what a pull decodes is
  // handed over no sooner than the decoding ends.
  return std::max(pull_ns, NowNs()) + static_cast<int64_t>(accumulated_ / kBytesPerSecond * 1e9);
}

int64_t AudioRender::LiveBufferNs() const {
  // A negative buffer time only skips buffering.
  return static_cast<int64_t>(static_cast<double>(std::max(0.0f, buffer_time_.load())) * 1e9);
}

int64_t AudioRender::EarlyBy(int64_t pull_ns) {
  uint32_t timestamp = 0;
  int64_t arrival_ns = 0;
  {
    talvor::MutexLock lock(&play_mutex_);
    if (play_queue_.empty()) {
      return 0;
    }
    timestamp = play_queue_.at(0)->timestamp;
    arrival_ns = play_queue_.at(0)->arrival_ns;
  }
  const int64_t due_ns = live_schedule_.DueTime(timestamp, arrival_ns, LiveBufferNs());
  return due_ns + SoundMarginNs() - (HandedAt(pull_ns) + output_->latency_ns());
}

int64_t AudioRender::SoundMarginNs() const {
  // The buffer time covers the arrivals' jitter up to its own length.
  return std::max<int64_t>(0, kSoundJitterNs - LiveBufferNs());
}

void AudioRender::TakeFromAccumulator(unsigned char* buffer, int size) {
  if (accumulated_ < size) {
    std::memcpy(buffer, accumulator_, static_cast<size_t>(accumulated_));
    std::memset(buffer + accumulated_, 0, static_cast<size_t>(size - accumulated_));
    accumulated_ = 0;
    return;
  }
  std::memcpy(buffer, accumulator_, static_cast<size_t>(size));
  accumulated_ -= size;
  std::memmove(accumulator_, accumulator_ + size, static_cast<size_t>(accumulated_));
}

void AudioRender::SetVolume(unsigned short volume) {
  if (output_ != nullptr) {
    output_->set_volume(volume);
  }
}

unsigned short AudioRender::volume() const {
  return output_ != nullptr ? output_->volume() : 0;
}

void AudioRender::SetMute() {
  if (output_ != nullptr) {
    output_->SetMute();
  }
}

void AudioRender::SetUnMute() {
  if (output_ != nullptr) {
    output_->SetUnMute();
  }
}

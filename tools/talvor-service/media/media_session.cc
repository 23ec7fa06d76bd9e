/*
 * Streams media to connections over SRTP. A stream object checks the options and fixes what its
 * sessions share; NewSession then sets up a session's source or relay, channels and timestamp
 * bases before Run uses them. From Run a unit passes through SendUnit, which cuts it into
 * payloads, SendPacket, which applies a due fault and builds the packet, and Write, which hands it
 * to the sink, counts it and logs it. Relayed packets arrive already cut and join at SendPacket.
 * Send::kEnd travels back up with the reason in `end`, and one stop signal reaches the waits on
 * clock, sink and relay.
 */
#include "media/media_session.h"

#include <openssl/rand.h>

#include <cinttypes>
#include <thread>

#include "media/bitstream.h"
#include "media/file_source.h"
#include "media/generated_source.h"

namespace service::media {
namespace {

// Relayed packets further ahead than this restart the count.
constexpr int kMaxRelayGap = 1000;

bool RandomWord(uint32_t* value) {
  return RAND_bytes(reinterpret_cast<unsigned char*>(value), sizeof(*value)) == 1;
}

// A base below 2^32 - span, so that a recording's timestamps never wrap and
// the receiver's timestamp-ordered queue holds them in order.
bool RandomBase(int64_t span, uint32_t* base) {
  if (!RandomWord(base)) {
    return false;
  }
  // The draw is reduced modulo the room that is left: a span of 4,000,000,000 ticks leaves
  // 294,967,296, so the base is at most 294,967,295 and base plus span stays below 2^32. A span
  // that fills the range gives base 0.
  const int64_t room = (int64_t{1} << 32) - span;
  *base = room > 1 ? static_cast<uint32_t>(*base % room) : 0;
  return true;
}

VideoEncoderConfig EncoderConfig(const MediaOptions& options, int keyframe_interval_frames) {
  VideoEncoderConfig config;
  config.codec = options.video;
  config.width = options.width;
  config.height = options.height;
  config.fps = options.fps;
  config.bitrate_kbps = options.video_bitrate_kbps;
  config.keyframe_interval_frames = keyframe_interval_frames;
  config.av1_encoder = options.av1_encoder;
  config.slices = options.slices;
  config.av1_tile_groups = options.av1_tile_groups;
  return config;
}

// Rounds up for a positive b, and turns a zero or negative a into 0: CeilDiv(1010, 20) is 51,
// CeilDiv(-5, 20) is 0. A clock that reads earlier than the stream's origin therefore starts at
// unit 0.
int64_t CeilDiv(int64_t a, int64_t b) {
  return a <= 0 ? 0 : (a + b - 1) / b;
}

// Real time for `media_us` of media from a clock `ppm` fast.
int64_t SkewedUs(int64_t media_us, int ppm) {
  // At 100 ppm one second of media is due after 1000000 * 1000000 / 1000100 = 999900 us, so units
  // go out early; a negative ppm makes them late.
  return ppm == 0 ? media_us : media_us * 1000000 / (1000000 + ppm);
}

}  // namespace

const char* SessionEndName(MediaSession::End end) {
  switch (end) {
    case MediaSession::End::kWindowSent:
      return "window sent";
    case MediaSession::End::kClientGone:
      return "client gone";
    case MediaSession::End::kStopped:
      return "stopped";
    case MediaSession::End::kFaultClosed:
      return "fault";
    case MediaSession::End::kFailed:
      return "failed";
  }
  // Reached for a value outside the enum; the switch has no default.
  return "?";
}

MediaStream::MediaStream(const MediaOptions& options) : options_(options) {}
MediaStream::~MediaStream() = default;

std::unique_ptr<MediaStream> MediaStream::Create(const MediaOptions& options, std::string* error) {
  if (options.fps <= 0 || options.keyframe_interval_ms <= 0 || options.recording_ms <= 0) {
    *error = "invalid picture rate, key-frame interval or recording length";
    return nullptr;
  }
  if (options.video == VideoCodec::kNone && !options.audio) {
    *error = "a stream needs audio or video";
    return nullptr;
  }
  std::unique_ptr<MediaStream> stream(new MediaStream(options));
  // 2000 ms at 30 fps gives 60 pictures. 10 ms would round down to 0, so the interval is held at
  // one picture or more.
  stream->keyframe_interval_frames_ = static_cast<int>(
      std::max<int64_t>(1, int64_t{options.keyframe_interval_ms} * options.fps / 1000));
  // Taken once per stream: generated live sessions opened later measure their elapsed time from
  // this same wall-clock instant.
  stream->live_origin_ms_ = RealClock()->EpochMs();
  stream->video_ = options.video;
  stream->audio_ = options.audio;
  if (options.rtp_relay_port != 0) {
    if (options.playback || !options.input.empty()) {
      *error = "a relay serves live streams only, without an input file";
      return nullptr;
    }
    // A relay replaces the media the options ask for: H.264 video and no audio.
    stream->video_ = VideoCodec::kH264;
    stream->audio_ = false;
  } else if (!options.input.empty()) {
    FileProbe probe;
    if (!ProbeFile(options.input, &probe, error)) {
      return nullptr;
    }
    // The file decides which media exist, so its probe replaces the values copied from the options
    // above.
    stream->video_ = probe.info.video;
    stream->audio_ = probe.info.audio;
    stream->index_ = std::move(probe.index);
    stream->file_pass_us_ = probe.pass_us;
  } else if (options.playback) {
    stream->index_ = GeneratedRecordingIndex(options.recording_ms, options.fps,
                                             stream->keyframe_interval_frames_,
                                             options.video != VideoCodec::kNone, options.audio);
  }
  if (options.playback) {
    // Rounded up to whole seconds plus one spare: a 1500 ms recording reserves 3 seconds of ticks
    // on each clock.
    const int64_t seconds = CeilDiv(stream->index_.duration_ms, 1000) + 1;
    if (!RandomBase(seconds * kAudioClockRate, &stream->audio_timestamp_base_) ||
        !RandomBase(seconds * kVideoClockRate, &stream->video_timestamp_base_)) {
      *error = "random generator failed";
      return nullptr;
    }
  }
  return stream;
}

// The session takes copies of the options and timestamp bases and keeps no pointer to the stream.
// A clock given in the request is kept as a bare pointer, so it must outlive the session. Every
// failure returns null and destroys the half-built session, whose destructor closes the log if it
// was opened.
std::unique_ptr<MediaSession> MediaStream::NewSession(const SessionRequest& request,
                                                      std::string* error) {
  // With fault.sessions at 2, sessions 0 and 1 get the fault; a negative value gives it to every
  // session. A request refused further down has still used up its number.
  const int number = sessions_.fetch_add(1);
  std::unique_ptr<MediaSession> session(new MediaSession());
  session->options_ = options_;
  session->clock_ = request.clock != nullptr ? request.clock : RealClock();
  session->fault_active_ = options_.fault.fault != MediaFault::kNone &&
                           (options_.fault.sessions < 0 || number < options_.fault.sessions);
  session->jitter_random_.seed(static_cast<uint32_t>(session->clock_->NowUs()));

  UnitRange video_frames;
  UnitRange audio_frames;
  int64_t clock_origin_ms = 0;
  if (options_.playback) {
    if (!ValidWindow(request.window)) {
      *error = "unsupported comparison operator";
      return nullptr;
    }
    const WindowSelection selection = SelectWindow(index_, request.window);
    if (selection.empty()) {
      *error = "the window holds no media";
      return nullptr;
    }
    video_frames = selection.video;
    audio_frames = selection.audio;
    session->description_.duration_ms = index_.duration_ms;
    // The announced ranges and the packets must use the same bases, or the receiver could not
    // match one to the other; hence the copies below.
    session->description_.ranges =
        RangesFor(index_, selection, audio_timestamp_base_, video_timestamp_base_);
    session->audio_timestamp_base_ = audio_timestamp_base_;
    session->video_timestamp_base_ = video_timestamp_base_;
  } else {
    // Live pictures and audio frames count from the stream's start, so a
    // reconnecting viewer sees the counter and the clock run on.
    // A file plays from its start for each connection.
    const int64_t elapsed_ms =
        options_.input.empty() ? session->clock_->EpochMs() - live_origin_ms_ : 0;
    // Both counts round up to the first unit not yet due. At 1010 ms and 25 fps the video starts
    // with picture 26 (1040 ms) and the audio with frame 51 (1020 ms), so the two stay on one
    // timeline.
    video_frames.first = CeilDiv(elapsed_ms * options_.fps, 1000);
    audio_frames.first = CeilDiv(elapsed_ms, 20);
    clock_origin_ms = live_origin_ms_;
    // Live bases are drawn per connection from the full 32 bits, so live timestamps may wrap.
    if (!RandomWord(&session->audio_timestamp_base_) ||
        !RandomWord(&session->video_timestamp_base_)) {
      *error = "random generator failed";
      return nullptr;
    }
  }

  if (options_.rtp_relay_port != 0) {
    session->relay_ = RtpRelayReceiver::Open(options_.rtp_relay_port, error);
    if (session->relay_ == nullptr) {
      return nullptr;
    }
    // What the relayed sender's stream is, only it knows: the parameter
    // sets travel in band.
    session->description_.source.video = VideoCodec::kH264;
    session->description_.source.video_encoder = "relay";
  } else if (!options_.input.empty()) {
    FileSourceConfig config;
    config.path = options_.input;
    // A live file starts over at its end; a playback window is sent once.
    config.loop = !options_.playback;
    config.pass_us = file_pass_us_;
    config.video_frames = video_frames;
    config.audio_frames = audio_frames;
    session->source_ = FileSource::Create(config, error);
  } else {
    GeneratedSourceConfig config;
    config.video = EncoderConfig(options_, keyframe_interval_frames_);
    config.audio = options_.audio;
    config.audio_bitrate_bps = options_.audio_bitrate_bps;
    config.video_frames = video_frames;
    config.audio_frames = audio_frames;
    config.clock_origin_ms = clock_origin_ms;
    // A negative time means no size change. The picture number is absolute, hence the offset: with
    // first picture 100, a change at 2000 ms and 30 fps falls on picture 160.
    if (options_.size_change.at_ms >= 0) {
      config.size_change_picture =
          video_frames.first + options_.size_change.at_ms * options_.fps / 1000;
      config.size_change_width = options_.size_change.width;
      config.size_change_height = options_.size_change.height;
    }
    session->source_ = GeneratedSource::Create(config, error);
  }
  if (session->relay_ == nullptr && session->source_ == nullptr) {
    return nullptr;
  }
  if (session->source_ != nullptr) {
    // Must come before the parameter sets are cleared below, since it overwrites the whole
    // description of the source.
    session->description_.source = session->source_->info();
  }
  const SourceInfo& info = session->description_.source;
  if (options_.no_sprop) {
    // Parameter sets only in the stream; the source still puts them in
    // front of every key frame.
    session->description_.source.sps.clear();
    session->description_.source.pps.clear();
  }

  if (info.audio) {
    ChannelParams audio = request.audio;
    // The receiver protects audio with the 32-bit tag whatever is announced.
    audio.suite = SrtpSuite::kAesCm128HmacSha1_32;
    session->audio_channel_ = RtpChannel::Create(audio, error);
    if (session->audio_channel_ == nullptr) {
      return nullptr;
    }
  }
  if (info.video != VideoCodec::kNone) {
    session->video_channel_ = RtpChannel::Create(request.video, error);
    if (session->video_channel_ == nullptr) {
      return nullptr;
    }
  }
  if (!options_.send_log_dir.empty()) {
    const std::string path =
        options_.send_log_dir + "/send-" + std::to_string(request.connection_id) + ".log";
    // Mode "w" empties a log left under the same connection id.
    session->send_log_ = std::fopen(path.c_str(), "w");
    if (session->send_log_ == nullptr) {
      *error = "cannot write " + path;
      return nullptr;
    }
    // Whole lines as they are written: readers follow the log while the
    // session runs, and read it as soon as the session reports its end.
    std::setvbuf(session->send_log_, nullptr, _IOLBF, 0);
  }
  return session;
}

MediaSession::~MediaSession() {
  if (send_log_ != nullptr) {
    std::fclose(send_log_);
  }
}

MediaSession::End MediaSession::Run(PacketSink* sink) {
  if (relay_ != nullptr) {
    return RunRelay(sink);
  }
  const int64_t start_us = clock_->NowUs();
  int64_t first_unit_us = -1;
  MediaUnit unit;
  End end = End::kFailed;
  for (;;) {
    // In burst mode nothing waits for the clock, so a stop has to be noticed here as well.
    if (stop_.stopped()) {
      return End::kStopped;
    }
    // False stands for both the end and a failure; the error text tells them apart.
    if (!source_->Next(&unit)) {
      if (!source_->error().empty()) {
        error_ = source_->error();
        return End::kFailed;
      }
      // A packet held for reordering goes out after the next video packet. If none followed, it is
      // sent here instead of being lost.
      if (!held_.empty() && Write(MediaKind::kVideo, held_sequence_number_, held_timestamp_, held_,
                                  sink, &end) == Send::kEnd) {
        return end;
      }
      sink->Finish(&stop_);
      return End::kWindowSent;
    }
    // Positions count ticks of the medium's own clock, so audio and video are brought to
    // microseconds to share one schedule: 180000 ticks at 90 kHz are 2,000,000 us.
    const int64_t unit_us = unit.position * 1000000 / ClockRate(unit.kind);
    if (first_unit_us < 0) {
      first_unit_us = unit_us;
    }
    const bool burst =
        options_.fast || (options_.playback && options_.pace == RecordingPace::kBurst);
    if (!burst) {
      // Due times are measured from the start and not from the previous unit, so a late send or a
      // jitter delay does not push back the units after it.
      int64_t due_us = start_us + SkewedUs(unit_us - first_unit_us, options_.clock_skew_ppm);
      if (options_.jitter_ms > 0) {
        // Adds 0 to jitter_ms inclusive, in microseconds: 20 ms gives 0 to 20000. Units still
        // leave in source order, because each is sent before the next is fetched.
        due_us += static_cast<int64_t>(jitter_random_() % (int64_t{options_.jitter_ms} * 1000 + 1));
      }
      if (!clock_->WaitUntil(due_us, &stop_)) {
        return End::kStopped;
      }
    }
    if (SendUnit(unit, sink, &end) == Send::kEnd) {
      return end;
    }
  }
}

MediaSession::End MediaSession::RunRelay(PacketSink* sink) {
  // Nothing may come for a while: watch the connection meanwhile, so that
  // a viewer who left or a service that stops ends the session.
  StopSignal watch_stop;
  std::atomic<bool> client_gone{false};
  // The relay loop can block in Receive and would not see the client leave. The watcher blocks on
  // the sink instead and raises stop_ to wake the loop. It records client_gone first, because the
  // loop itself then reports a plain stop.
  std::thread watcher([&] {
    const PacketSink::Status status = sink->Idle(&watch_stop);
    if (!watch_stop.stopped()) {
      client_gone = status == PacketSink::Status::kClosed;
      stop_.Stop();
    }
  });
  const End end = RelayPackets(sink);
  // Releases the watcher when the relay loop ended by itself. The join must come before
  // client_gone is read and before the locals the thread refers to go out of scope.
  watch_stop.Stop();
  watcher.join();
  return client_gone ? End::kClientGone : end;
}

MediaSession::End MediaSession::RelayPackets(PacketSink* sink) {
  RelayedPacket packet;
  End end = End::kFailed;
  for (;;) {
    switch (relay_->Receive(&packet, &stop_)) {
      case RtpRelayReceiver::Status::kPacket:
        break;
      case RtpRelayReceiver::Status::kStopped:
        return End::kStopped;
      case RtpRelayReceiver::Status::kFailed:
        error_ = "the relay socket failed";
        return End::kFailed;
    }
    // The first packet sets the sender, the timestamp origin and the expected sequence number, so
    // its step is 0.
    if (!relay_started_) {
      relay_started_ = true;
      relay_ssrc_ = packet.ssrc;
      relay_first_timestamp_ = packet.timestamp;
      relay_next_sequence_ = packet.sequence_number;
    }
    if (packet.ssrc != relay_ssrc_) {
      continue;  // One sender per session.
    }
    // The 16-bit difference read as signed survives the wrap: expecting 65535 and getting 1 gives
    // 2, while a repeat of the packet just sent gives -1.
    auto step = static_cast<int16_t>(packet.sequence_number - relay_next_sequence_);
    if (step < 0) {
      continue;  // Late or repeated; the receiver would refuse it anyway.
    }
    if (step > kMaxRelayGap) {
      step = 1;  // The sender started over: one gap, not a jump SRTP cannot follow.
    }
    // Packets lost on the way to the relay leave an equally large gap in the outgoing numbers, so
    // the receiver sees the loss. In the normal case the step is 0.
    video_channel_->SkipSequenceNumbers(static_cast<uint16_t>(step));
    relay_next_sequence_ = static_cast<uint16_t>(packet.sequence_number + 1);
    // Unsigned arithmetic keeps this right across a wrap: the first packet gets the base itself,
    // and one 3000 ticks later gets base + 3000.
    const uint32_t timestamp = video_timestamp_base_ + (packet.timestamp - relay_first_timestamp_);
    RtpPayload payload;
    payload.bytes = std::move(packet.payload);
    payload.marker = packet.marker;
    if (SendPacket(MediaKind::kVideo, video_channel_.get(), payload, timestamp, sink, &end) ==
        Send::kEnd) {
      return end;
    }
  }
}

// Counts packets the sink accepted, audio and video together. After the threshold the fault stays
// due until some step sets fault_done_, so one that needs a certain kind of packet waits for it.
bool MediaSession::FaultDue() const {
  return fault_active_ && !fault_done_ && packets_sent_ >= options_.fault.after_packets;
}

// Every payload of a unit carries the same RTP timestamp, the session's base plus the unit's
// position modulo 2^32. A unit without a channel is skipped and counts as sent.
MediaSession::Send MediaSession::SendUnit(const MediaUnit& unit, PacketSink* sink, End* end) {
  const SourceInfo& info = description_.source;
  RtpChannel* channel = nullptr;
  uint32_t timestamp = 0;
  payloads_.clear();
  if (unit.kind == MediaKind::kAudio) {
    channel = audio_channel_.get();
    timestamp = audio_timestamp_base_ + static_cast<uint32_t>(unit.position);
    PacketizeOpus(unit, &payloads_);
  } else {
    channel = video_channel_.get();
    timestamp = video_timestamp_base_ + static_cast<uint32_t>(unit.position);
    if (info.video == VideoCodec::kH264) {
      PacketizeH264(unit, options_.max_payload_size, options_.aggregate, &payloads_);
    } else {
      PacketizeAv1(unit, options_.max_payload_size, options_.av1_aggregation, &payloads_);
    }
  }
  if (channel == nullptr) {
    return Send::kOk;
  }
  // Faults that put a packet of their own in front of a picture.
  if (unit.kind == MediaKind::kVideo && info.video == VideoCodec::kH264 && FaultDue() &&
      !unit.parts.empty()) {
    if (options_.fault.fault == MediaFault::kFuaStartEnd) {
      fault_done_ = true;
      if (SendPacket(unit.kind, channel, MakeFuaStartAndEnd(unit.parts.back()), timestamp, sink,
                     end) == Send::kEnd) {
        return Send::kEnd;
      }
    } else if (options_.fault.fault == MediaFault::kStapA && !source_->info().sps.empty()) {
      fault_done_ = true;
      // Read from the source and not from description_, whose parameter sets are cleared when
      // no_sprop is set.
      const SourceInfo& source = source_->info();
      if (SendPacket(unit.kind, channel, MakeMalformedStapA({source.sps, source.pps}), timestamp,
                     sink, end) == Send::kEnd) {
        return Send::kEnd;
      }
    }
  }
  // kDropFragment: the middle fragment of a NAL unit cut in three or more.
  size_t drop_index = payloads_.size();
  if (unit.kind == MediaKind::kVideo && info.video == VideoCodec::kH264 && FaultDue() &&
      options_.fault.fault == MediaFault::kDropFragment) {
    // The first and last payloads cannot be middle fragments, so the search leaves them out and
    // stops at the first hit. With start, middle and end at 0, 1 and 2 it picks 1. Without a hit
    // drop_index stays at size(), nothing is dropped and the fault waits for a later picture.
    for (size_t i = 1; i + 1 < payloads_.size() && drop_index == payloads_.size(); ++i) {
      const std::vector<uint8_t>& bytes = payloads_[i].bytes;
      // Type 28 is an FU-A fragment (RFC 6184); the two top bits of its second byte mark the start
      // and the end, so both clear means a middle one.
      const bool middle = bytes.size() >= 2 && NalType(bytes[0]) == 28 && (bytes[1] & 0xC0) == 0;
      if (middle) {
        drop_index = i;
      }
    }
  }
  for (size_t i = 0; i < payloads_.size(); ++i) {
    drop_packet_ = i == drop_index;
    if (drop_packet_) {
      fault_done_ = true;
    }
    if (SendPacket(unit.kind, channel, payloads_[i], timestamp, sink, end) == Send::kEnd) {
      return Send::kEnd;
    }
  }
  drop_packet_ = false;
  return Send::kOk;
}

// The fault is looked up once and its cases stand in a fixed order: closing, stalling and the
// oversize packet act before the packet is built, while corrupting, dropping and holding back need
// it built so that its sequence number is spent.
MediaSession::Send MediaSession::SendPacket(MediaKind kind,
                                            RtpChannel* channel,
                                            const RtpPayload& payload,
                                            uint32_t timestamp,
                                            PacketSink* sink,
                                            End* end) {
  const MediaFault fault = FaultDue() ? options_.fault.fault : MediaFault::kNone;
  if (fault == MediaFault::kCloseAfter) {
    fault_done_ = true;
    *end = End::kFaultClosed;
    return Send::kEnd;
  }
  if (fault == MediaFault::kStall) {
    fault_done_ = true;
    // A stall of 0 ms has no end of its own: it lasts until the client leaves or the session is
    // stopped.
    if (options_.fault.stall_ms == 0) {
      *end = sink->Idle(&stop_) == PacketSink::Status::kStopped ? End::kStopped : End::kClientGone;
      return Send::kEnd;
    }
    // The pacing's due times stay where they were, so what fell due during
    // the stall goes out at once after it.
    if (!clock_->WaitUntil(clock_->NowUs() + options_.fault.stall_ms * 1000, &stop_)) {
      *end = End::kStopped;
      return Send::kEnd;
    }
  }
  if (fault == MediaFault::kOversize) {
    // A prefix announcing one byte more than the receiver takes, then that
    // many bytes, as a broken sender would.
    fault_done_ = true;
    const size_t length = kMaxRtpPacketSize + 1;
    // Built by hand, past the channel, so it uses no sequence number and is logged with 0. The
    // length goes in high byte first: 8193 becomes 0x20, 0x01. The regular packet follows it.
    std::vector<uint8_t> oversize(kInterleavedPrefixSize + length, 0);
    oversize[0] = '$';
    oversize[1] = channel->params().channel;
    oversize[2] = static_cast<uint8_t>(length >> 8);
    oversize[3] = static_cast<uint8_t>(length & 0xFF);
    if (Write(kind, 0, timestamp, oversize, sink, end) == Send::kEnd) {
      return Send::kEnd;
    }
  }

  // Read before BuildPacket, which moves the channel on to the next number.
  const uint16_t sequence_number = channel->next_sequence_number();
  switch (channel->BuildPacket(payload, timestamp, &packet_)) {
    case RtpChannel::Result::kOk:
      break;
    case RtpChannel::Result::kTooLong:
      // The receiver would end its loop on it: refuse it and go on.
      error_ = "an RTP packet above 8192 bytes was refused";
      return Send::kOk;
    case RtpChannel::Result::kProtectFailed:
      error_ = "srtp_protect failed";
      *end = End::kFailed;
      return Send::kEnd;
  }

  if (fault == MediaFault::kCorruptTag && channel->protected_stream()) {
    fault_done_ = true;
    packet_.back() ^= 0x01;  // The last byte of the tag.
  }
  if (fault == MediaFault::kDrop && kind == MediaKind::kVideo) {
    // With count 3, three video packets in a row are dropped and the third ends the fault. Audio
    // packets in between still go out.
    fault_done_ = ++dropped_ >= options_.fault.count;
    return Send::kOk;  // Its sequence number stays used: a gap.
  }
  if (drop_packet_) {
    return Send::kOk;  // kDropFragment, a gap as above.
  }
  if (fault == MediaFault::kReorder && kind == MediaKind::kVideo) {
    fault_done_ = true;
    // A copy, because packet_ is filled again by the next build.
    held_ = packet_;
    held_sequence_number_ = sequence_number;
    held_timestamp_ = timestamp;
    return Send::kOk;
  }
  if (Write(kind, sequence_number, timestamp, packet_, sink, end) == Send::kEnd) {
    return Send::kEnd;
  }
  if (!held_.empty() && kind == MediaKind::kVideo) {
    // If packet 7 was held, 8 has just gone out and 7 follows. held_ is emptied before the write
    // so that neither the next packet nor the end of Run sends it again.
    std::vector<uint8_t> held = std::move(held_);
    held_.clear();
    return Write(kind, held_sequence_number_, held_timestamp_, held, sink, end);
  }
  return Send::kOk;
}

MediaSession::Send MediaSession::Write(MediaKind kind,
                                       uint16_t sequence_number,
                                       uint32_t timestamp,
                                       const std::vector<uint8_t>& packet,
                                       PacketSink* sink,
                                       End* end) {
  switch (sink->Write(packet.data(), packet.size(), &stop_)) {
    case PacketSink::Status::kOk:
      break;
    case PacketSink::Status::kClosed:
      *end = End::kClientGone;
      return Send::kEnd;
    case PacketSink::Status::kStopped:
      *end = End::kStopped;
      return Send::kEnd;
  }
  // Reached only when the sink took the packet, so the counters, and with them FaultDue, leave out
  // dropped and failed ones.
  ++packets_sent_;
  bytes_sent_ += static_cast<int64_t>(packet.size());
  // One line holds medium, sequence number, RTP timestamp, wall-clock milliseconds, monotonic
  // microseconds and marker. A packet too short to hold the marker byte logs 0.
  if (send_log_ != nullptr) {
    // The RTP marker bit (RFC 3550 5.1) ends a picture: with the monotonic
    // time it gives when a picture's last packet left.
    const int marker = packet.size() > kInterleavedPrefixSize + 1 &&
                       (packet[kInterleavedPrefixSize + 1] & 0x80) != 0;
    std::fprintf(send_log_, "%s %u %" PRIu32 " %" PRId64 " %" PRId64 " %d\n",
                 kind == MediaKind::kAudio ? "audio" : "video", sequence_number, timestamp,
                 clock_->EpochMs(), clock_->NowUs(), marker);
  }
  return Send::kOk;
}

}  // namespace service::media

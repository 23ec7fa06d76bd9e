// The interleaved media receive loop: one RTP packet at a time from the
// connection, unprotected, depacketised and handed to the renders.

#include <srtp2/srtp.h>

#include <cstring>
#include <utility>

#include "audio/audio_packet.h"
#include "audio/audio_render.h"
#include "char_impl.h"
#include "frame_assembler.h"
#include "media_timeline.h"
#include "pull_stream.h"
#include "util.h"
#include "video/format/av1.h"
#include "video/video_packet.h"
#include "video/video_render.h"

namespace {

constexpr long long kReceiveBufferBytes = 8192;
constexpr size_t kRtpHeaderBytes = 12;
constexpr long long kSrtpPayloadBytes = 16384;
constexpr char kProtectedVideoSuite[] = "AES_CM_128_HMAC_SHA1_80";

// The fields of a received RTP header (RFC 3550 §5.1) the loop uses.
struct RtpHeader {
  bool marker;
  uint16_t sequence_number;
  uint32_t timestamp;
};

RtpHeader ReadRtpHeader(const uint8_t* packet) {
  return {(packet[1] & 0x80) != 0, util::ByteSwap16(util::ByteTo16(packet + 2)),
          util::ByteSwap32(util::ByteTo32(packet + 4))};
}

// The header the service protects over: sequence number and timestamp least
// significant byte first (not network order), then the channel's SSRC most
// significant byte first. The service computes its tag and packet index over
// this form, so it must be kept as it is.
void WriteSrtpHeader(const RtpHeader& header, uint8_t payload_type, uint32_t ssrc, uint8_t* out) {
  out[0] = 0x80;
  out[1] = static_cast<uint8_t>((header.marker ? 0x80 : 0x00) | (payload_type & 0x7F));
  memcpy(out + 2, &header.sequence_number, 2);
  memcpy(out + 4, &header.timestamp, 4);
  const uint32_t ssrc_network = util::ByteSwap32(ssrc);
  memcpy(out + 8, &ssrc_network, 4);
}

// A picture handed in whole (H.264 NAL units behind 4-byte lengths, or AV1
// OBUs), described as the assembler describes the pictures it makes.
AccessUnit DescribeVideoFrame(talvor::VideoCodingFormat format,
                              const uint8_t* data,
                              uint32_t size,
                              uint32_t timestamp) {
  AccessUnit unit;
  unit.data = data;
  unit.size = size;
  unit.timestamp = timestamp;
  if (format == talvor::VideoCodingFormat::AV1) {
    unit.obu_type = size > 0 ? (data[0] >> 3) & 0x0F : 0;
    unit.key_frame = unit.obu_type == 1;
    return unit;
  }
  if (format != talvor::VideoCodingFormat::H264) {
    return unit;
  }
  for (uint32_t at = 0; size - at > 4;) {
    const uint32_t length = util::ByteSwap32(util::ByteTo32(data + at));
    if (length == 0 || length > size - at - 4) {
      break;
    }
    const uint8_t type = data[at + 4] & 0x1F;
    if ((type == 1 || type == 5) && unit.nal_type == 0) {
      unit.nal_type = type;
    }
    unit.key_frame = unit.key_frame || type == 5;
    at += 4 + length;
  }
  return unit;
}

}  // namespace

void PullStream::DoPacket() {
  impl::Char receive(kReceiveBufferBytes);
  if (receive.get() == nullptr) {
    return;
  }
  impl::Char srtp(kRtpHeaderBytes + kSrtpPayloadBytes);
  FrameAssembler assembler;
  if (srtp.get() == nullptr || !assembler.ok()) {
    return;
  }
  // Key frames are led by these until the stream sends parameter sets.
  assembler.SetSessionParameterSets(
      video_render_->sps(), static_cast<size_t>(video_render_->sps_size()), video_render_->pps(),
      static_cast<size_t>(video_render_->pps_size()));
  auto* packet = reinterpret_cast<uint8_t*>(receive.get());
  auto* work = reinterpret_cast<uint8_t*>(srtp.get());

  const talvor::StreamType type = stream_type_;
  audio_render_->set_stream_type(type);
  video_render_->set_stream_type(type);
  const bool playback = type == talvor::StreamType::Playback;
  if (playback) {
    audio_render_->set_first_frame(true);  // This connection opens a new window.
    video_render_->playback_schedule()->set_video(has_video_);
    connection_frames_ = {};
  }
  // A render that cannot start would only pile up what arrives: the
  // connection ends instead, and the stream thread's retry runs. An AV1
  // decoder opens only with the sequence header, when the render restarts.
  const bool video_waits_for_header = video_coding_format_ == talvor::VideoCodingFormat::AV1;
  render_failed_ = (has_video_ && !VideoMatchesDecoder()) ||
                   (has_audio_ && !audio_render_->Start()) ||
                   (has_video_ && !video_render_->Start() && !video_waits_for_header);
  if (render_failed_) {
    audio_render_->Stop();
    video_render_->Stop();
    ReportState(talvor::PlayerState::Stopped);
    return;
  }
  // A recording's state comes from its schedule, which runs across
  // connections: buffering, playing, stopped after the end.
  if (!playback) {
    ReportState(talvor::PlayerState::Buffering);
  }

  while (!leave_ && running_ && !render_failed_) {
    receive.reset();
    uint8_t prefix[4];
    if (Recv(prefix, sizeof(prefix)) <= 0 || prefix[0] != '$' || prefix[1] > 1) {
      break;
    }
    const MediaDescription& media = media_[prefix[1]];
    size_t length = util::ByteSwap16(util::ByteTo16(prefix + 2));
    if (static_cast<long long>(length) > kReceiveBufferBytes || Recv(packet, length) <= 0) {
      break;
    }
    packet_arrival_ns_ = talvor::MonotonicNanoseconds();
    recv_packets_ += length;
    if (length < kRtpHeaderBytes) {
      continue;  // Shorter than its own header.
    }
    if (!UnprotectPacket(media, packet, &length, work)) {
      break;
    }
    if (length < kRtpHeaderBytes) {
      continue;
    }
    if (!DepacketizePacket(media, packet, length, &assembler)) {
      break;
    }
  }

  if (type == talvor::StreamType::Live) {
    if (has_audio_) {
      audio_render_->Stop();
    }
    if (has_video_) {
      video_render_->Stop();
    }
  } else if (playback && (!has_audio_ || audio_render_->Finish()) &&
             (!has_video_ || video_render_->window_complete()) && (has_audio_ || has_video_)) {
    AdvancePlaybackWindow();
    window_completed_ = true;
  }
  if (!playback) {
    ReportState(talvor::PlayerState::Stopped);
  }
}

bool PullStream::UnprotectPacket(const MediaDescription& media,
                                 uint8_t* packet,
                                 size_t* length,
                                 uint8_t* work) {
  srtp_t context = nullptr;
  uint32_t ssrc = 0;
  bool present = false;
  if (media.media_type == static_cast<int32_t>(talvor::MediaType::Audio)) {
    context = audio_packet_->ctx();
    ssrc = audio_packet_->ssrc();
    present = has_audio_;
  } else if (media.media_type == static_cast<int32_t>(talvor::MediaType::Video)) {
    if (strcmp(media.crypto_suite, kProtectedVideoSuite) != 0) {
      return true;  // This stream's video arrives unprotected.
    }
    context = video_packet_->ctx();
    ssrc = video_packet_->ssrc();
    present = has_video_;
  }
  if (context == nullptr || !present) {
    *length = 0;  // Dropped: no context for this medium.
    return true;
  }
  const size_t payload = *length - kRtpHeaderBytes;
  WriteSrtpHeader(ReadRtpHeader(packet), media.payload_type, ssrc, work);
  memset(work + kRtpHeaderBytes, 0, kSrtpPayloadBytes);
  memcpy(work + kRtpHeaderBytes, packet + kRtpHeaderBytes, payload);
  int unprotected = static_cast<int>(*length);
  if (srtp_unprotect(context, work, &unprotected) != srtp_err_status_ok) {
    return false;
  }
  if (unprotected < static_cast<int>(kRtpHeaderBytes)) {
    *length = 0;
    return true;
  }
  memcpy(packet + kRtpHeaderBytes, work + kRtpHeaderBytes, unprotected - kRtpHeaderBytes);
  *length = static_cast<size_t>(unprotected);
  return true;
}

namespace {

// Hands each whole picture of the assembler to the pull stream.
class VideoUnitSink : public AccessUnitSink {
 public:
  VideoUnitSink(PullStream* stream, talvor::VideoCodingFormat format)
      : stream_(stream), format_(format) {}
  void OnAccessUnit(const AccessUnit& unit) override { stream_->DoVideoUnit(format_, unit); }

 private:
  PullStream* stream_;
  talvor::VideoCodingFormat format_;
};

}  // namespace

bool PullStream::DepacketizePacket(const MediaDescription& media,
                                   const uint8_t* packet,
                                   size_t length,
                                   FrameAssembler* assembler) {
  const RtpHeader header = ReadRtpHeader(packet);
  const uint8_t* payload = packet + kRtpHeaderBytes;
  const size_t payload_size = length - kRtpHeaderBytes;
  if (media.media_type == static_cast<int32_t>(talvor::MediaType::Audio)) {
    // Straight from the packet: audio never touches the video assembly buffer.
    DoRtpFrame(talvor::MediaType::Audio, talvor::AudioCodingFormat::Opus,
               talvor::VideoCodingFormat::None, payload, static_cast<uint32_t>(payload_size),
               header.timestamp);
    return true;
  }
  if (media.media_type != static_cast<int32_t>(talvor::MediaType::Video)) {
    return true;
  }
  RtpPacketInfo info;
  info.timestamp = header.timestamp;
  info.sequence_number = header.sequence_number;
  info.marker = header.marker;
  FrameAssembler::Result result;
  if (strcmp(media.encoding_name, "H264") == 0) {
    VideoUnitSink sink(this, talvor::VideoCodingFormat::H264);
    result = assembler->PushH264(info, payload, payload_size, &sink);
  } else if (strcmp(media.encoding_name, "AV1") == 0) {
    VideoUnitSink sink(this, talvor::VideoCodingFormat::AV1);
    result = assembler->PushAv1(info, payload, payload_size, &sink);
  } else {
    return true;
  }
  return result != FrameAssembler::Result::kEndLoop;
}

void PullStream::DoVideoUnit(talvor::VideoCodingFormat format, const AccessUnit& unit) {
  const bool playback = stream_type_ == talvor::StreamType::Playback;
  if (playback) {
    WaitForRoom();
  }
  talvor::FramePtr frame = talvor::NewFrame(talvor::MediaType::Video, unit.data,
                                            static_cast<uint32_t>(unit.size), unit.timestamp);
  if (frame == nullptr) {
    return;
  }
  frame->key_frame = unit.key_frame;
  frame->arrival_ns = packet_arrival_ns_;
  frame->nal_type = unit.nal_type;
  frame->obu_type = unit.obu_type;
  if (!AcceptVideoFrame(format, *frame)) {
    return;
  }
  if (playback && !NewToWindow(1)) {
    video_render_->PassOver(frame->timestamp);
    return;
  }
  video_render_->DoPacket(std::move(frame));
}

void PullStream::DoRtpFrame(talvor::MediaType media,
                            talvor::AudioCodingFormat,
                            talvor::VideoCodingFormat format,
                            const uint8_t* data,
                            uint32_t size,
                            uint32_t timestamp) {
  if ((media != talvor::MediaType::Audio && media != talvor::MediaType::Video) || data == nullptr) {
    return;
  }
  if (media == talvor::MediaType::Video) {
    DoVideoUnit(format, DescribeVideoFrame(format, data, size, timestamp));
    return;
  }
  const bool playback = stream_type_ == talvor::StreamType::Playback;
  if (playback) {
    WaitForRoom();
  }
  talvor::FramePtr frame = talvor::NewFrame(media, data, size, timestamp);
  if (frame != nullptr) {
    frame->arrival_ns = packet_arrival_ns_;
    if (playback && !NewToWindow(0)) {
      audio_render_->PassOver(frame->timestamp);
      return;
    }
    audio_render_->DoPacket(std::move(frame));
  }
}

bool PullStream::NewToWindow(int medium) {
  const uint64_t index = connection_frames_[medium]++;
  if (index < window_frames_[medium]) {
    return false;
  }
  ++window_frames_[medium];
  return true;
}

void PullStream::WaitForRoom() {
  constexpr unsigned kRoomPollMs = 5;
  while (running_ && !leave_ && (video_render_->PlaybackFull() || audio_render_->PlaybackFull())) {
    stream_clock_->Wait(kRoomPollMs);
  }
}

bool PullStream::AcceptVideoFrame(talvor::VideoCodingFormat format, const talvor::Frame& frame) {
  if (format == talvor::VideoCodingFormat::H264) {
    if (frame.key_frame) {
      video_render_->set_key_frame_seen(true);  // The first opens the connection's pictures.
      return true;
    }
    return video_render_->key_frame_seen();  // Useless before the first key frame.
  }
  if (format == talvor::VideoCodingFormat::AV1) {
    if (video_render_->key_frame_seen()) {
      return true;
    }
    if (frame.obu_type != 1) {
      return false;  // Nothing decodes before the first sequence header.
    }
    int32_t header_length = 0;
    video::format::av1::ParseSequenceHeader(frame.data, static_cast<int32_t>(frame.size),
                                            &header_length, nullptr, nullptr);
    if (!video_render_->SetSequenceHeader(frame.data, header_length)) {
      return false;  // Longer than the render keeps: wait for another.
    }
    // The decoder opens with the sequence header: restart the render. A
    // recording's later windows find it running with its decoder, whose
    // queued pictures must not be lost at the window boundary.
    if (stream_type_ != talvor::StreamType::Playback || !video_render_->running()) {
      video_render_->Stop();
      if (!video_render_->Start()) {
        render_failed_ = true;  // Ends the connection.
        return false;
      }
    }
    video_render_->set_key_frame_seen(true);
  }
  return true;
}

bool PullStream::VideoMatchesDecoder() const {
  for (const MediaDescription& media : media_) {
    if (media.media_type != static_cast<int32_t>(talvor::MediaType::Video)) {
      continue;
    }
    const bool h264 = strcmp(media.encoding_name, "H264") == 0;
    const bool av1 = strcmp(media.encoding_name, "AV1") == 0;
    return !(h264 && video_coding_format_ == talvor::VideoCodingFormat::AV1) &&
           !(av1 && video_coding_format_ == talvor::VideoCodingFormat::H264);
  }
  return true;
}

void PullStream::ReportState(talvor::PlayerState state) {
  if (state_callback_ != nullptr) {
    state_callback_(instance_, static_cast<int>(state));
  }
}

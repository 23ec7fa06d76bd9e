// The interleaved media receive loop: one RTP packet at a time from the
// connection, unprotected, depacketised and handed to the renders.

#include <srtp2/srtp.h>

#include <cstring>

#include "audio/audio_packet.h"
#include "audio/audio_render.h"
#include "char_impl.h"
#include "pull_stream.h"
#include "rtp_depacketizer.h"
#include "util.h"
#include "video/format/av1.h"
#include "video/format/avc.h"
#include "video/video_packet.h"
#include "video/video_render.h"

namespace {

constexpr long long kReceiveBufferBytes = 8192;
constexpr size_t kRtpHeaderBytes = 12;
constexpr long long kSrtpPayloadBytes = 16384;
constexpr char kProtectedVideoSuite[] = "AES_CM_128_HMAC_SHA1_80";

constexpr int kStateStopped = 0;
constexpr int kStateBuffering = 2;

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
  auto* packet = reinterpret_cast<uint8_t*>(receive.get());
  auto* work = reinterpret_cast<uint8_t*>(srtp.get());

  const talvor::StreamType type = stream_type_;
  audio_render_->set_stream_type(type);
  video_render_->set_stream_type(type);
  if (type == talvor::StreamType::Playback) {
    audio_render_->set_first_frame(true);  // This connection opens a new window.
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
    ReportState(kStateStopped);
    return;
  }
  ReportState(kStateBuffering);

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
    const uint32_t timestamp = ReadRtpHeader(packet).timestamp;
    if (!DepacketizePacket(media, packet, length, timestamp, &assembler)) {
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
  } else if (type == talvor::StreamType::Playback && audio_render_->Finish()) {
    AdvancePlaybackWindow();
  }
  ReportState(kStateStopped);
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

bool PullStream::DepacketizePacket(const MediaDescription& media,
                                   const uint8_t* packet,
                                   size_t length,
                                   uint32_t timestamp,
                                   FrameAssembler* assembler) {
  const uint8_t* payload = packet + kRtpHeaderBytes;
  const size_t payload_size = length - kRtpHeaderBytes;
  if (media.media_type == static_cast<int32_t>(talvor::MediaType::Audio)) {
    // Straight from the packet: audio never touches the video assembly buffer.
    DoRtpFrame(talvor::MediaType::Audio, talvor::AudioCodingFormat::Opus,
               talvor::VideoCodingFormat::None, payload, static_cast<uint32_t>(payload_size),
               timestamp);
    return true;
  }
  if (media.media_type != static_cast<int32_t>(talvor::MediaType::Video)) {
    return true;
  }
  talvor::VideoCodingFormat format;
  FrameAssembler::Result result;
  if (strcmp(media.encoding_name, "H264") == 0) {
    format = talvor::VideoCodingFormat::H264;
    result = assembler->PushH264(payload, payload_size);
  } else if (strcmp(media.encoding_name, "AV1") == 0) {
    format = talvor::VideoCodingFormat::AV1;
    result = assembler->PushAv1(payload, payload_size);
  } else {
    return true;
  }
  if (result == FrameAssembler::Result::kEndLoop) {
    return false;
  }
  if (result == FrameAssembler::Result::kFrame) {
    const auto size = static_cast<int32_t>(assembler->frame_size());
    if (format == talvor::VideoCodingFormat::H264) {
      video::format::avc::ConvertToAvccFormatBuffer(assembler->frame(), size);
    }
    DoRtpFrame(talvor::MediaType::Video, talvor::AudioCodingFormat::Opus, format,
               assembler->frame(), static_cast<uint32_t>(size), timestamp);
  }
  return true;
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
  talvor::Frame* frame = talvor::NewFrame(media, data, size, timestamp);
  if (frame == nullptr) {
    return;
  }
  if (media == talvor::MediaType::Audio) {
    audio_render_->DoPacket(frame);
    return;
  }
  if (!AcceptVideoFrame(format, frame)) {
    talvor::FreeFrame(frame);
    return;
  }
  video_render_->DoPacket(frame);
}

bool PullStream::AcceptVideoFrame(talvor::VideoCodingFormat format, talvor::Frame* frame) {
  if (format == talvor::VideoCodingFormat::H264) {
    if (frame->size < 5) {
      return false;
    }
    frame->nal_type = frame->data[4] & 0x1F;
    switch (frame->nal_type) {
      case 5:  // IDR slice: the first one opens the connection's pictures.
        video_render_->set_key_frame_seen(true);
        return true;
      case 1:  // Non-IDR slice: useless before the first IDR.
        return video_render_->key_frame_seen();
      case 7:  // Sequence and picture parameter sets.
      case 8:
        return true;
      default:
        return false;
    }
  }
  if (format == talvor::VideoCodingFormat::AV1) {
    if (frame->size < 1) {
      return false;
    }
    frame->obu_type = (frame->data[0] >> 3) & 0x0F;
    if (video_render_->key_frame_seen()) {
      return true;
    }
    if (frame->obu_type != 1) {
      return false;  // Nothing decodes before the first sequence header.
    }
    int32_t header_length = 0;
    video::format::av1::ParseSequenceHeader(frame->data, static_cast<int32_t>(frame->size),
                                            &header_length, nullptr, nullptr);
    if (!video_render_->SetSequenceHeader(frame->data, header_length)) {
      return false;  // Longer than the render keeps: wait for another.
    }
    // The decoder opens with the sequence header: restart the render.
    video_render_->Stop();
    if (!video_render_->Start()) {
      render_failed_ = true;  // Ends the connection.
      return false;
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

void PullStream::ReportState(int state) {
  if (state_callback_ != nullptr) {
    state_callback_(instance_, state);
  }
}

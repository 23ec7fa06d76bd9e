// Records and enumerations shared by the pull stream, the media channels, the
// receive loop, the renders, the decoders and the player glue.
//
// Every enumeration is a 32-bit signed integer whose numbers are stored and
// compared across parts: keep each value as it stands.

#ifndef SDK_PACKET_H_
#define SDK_PACKET_H_

#include <cstdint>
#include <memory>
#include <string_view>

namespace talvor {

// The player's state as the engine reports it to the view, and the view to
// its delegate (playerDidChangeState).
enum class PlayerState : int32_t {
  Stopped = 0,
  Playing = 1,
  Buffering = 2,
};

enum class MediaType : int32_t {
  Audio = 1,
  Video = 2,
};

enum class StreamType : int32_t {
  Live = 0,  // Also the value before any session description was read.
  Playback = 1,
};

enum class AudioCodingFormat : int32_t {
  Opus = 1,
};

enum class VideoCodingFormat : int32_t {
  None = 0,
  H264 = 1,
  AV1 = 3,
};

enum class VideoCodec : int32_t {
  None = 0,
  AMF = 1,
  MFX = 2,
  NVDEC = 3,
  OpenH264 = 6,
  VideoToolbox = 7,
  FFmpeg = 8,  // This build's libavcodec decoders.
};

enum class VideoFormat : int32_t {
  NV12 = 1,
};

// One coded frame on its way from the receive loop to a render. A plain heap
// record (calloc'd, no construction) that travels as a FramePtr, whose
// deleter frees `data`, then the record.
struct Frame {
  MediaType media_type;
  uint8_t* data;
  uint32_t size;
  uint32_t timestamp;   // RTP: 48 kHz for audio, 90 kHz for video.
  int64_t position;     // Playback: place on the timeline in RTP units.
  double arrival_time;  // Live audio: seconds since the first frame of the run.
  uint8_t obu_type;     // AV1: type of the first OBU; 1 is a sequence header.
  uint8_t nal_type;     // H.264: type of the picture's first slice (1, or 5 for IDR).
  // The picture decodes without earlier ones: an H.264 access unit with an
  // IDR slice (then led by the SPS and PPS it needs), an AV1 temporal unit
  // with a sequence header.
  bool key_frame;
  // When the frame's last packet was read from the connection, in
  // talvor::MonotonicNanoseconds; 0 until the receive loop stamps it.
  int64_t arrival_ns;
};

// Frees the bytes, then the record, as NewFrame allocated them. Accepts null.
struct FrameDeleter {
  void operator()(Frame* frame) const;
};
// The owner of a frame: a frame is handed on by moving it, and freed when
// its last holder lets it go.
using FramePtr = std::unique_ptr<Frame, FrameDeleter>;

// Allocates a zero-filled frame holding a private copy of `size` bytes.
// Returns null when memory cannot be obtained.
FramePtr NewFrame(MediaType media_type, const uint8_t* data, uint32_t size, uint32_t timestamp);

struct AudioParameter {
  AudioCodingFormat coding_format;
  int32_t channels;
  int32_t sample_rate;
};

// Decoder configuration; the pointers refer to buffers inside the video
// render that stay valid while the decoder opens.
struct VideoParameter {
  const uint8_t* header;
  int32_t header_size;
  const uint8_t* sps;
  int32_t sps_size;
  const uint8_t* pps;
  int32_t pps_size;
};

struct PlayerStats {
  float duration_time;
  uint64_t byte_per_second;
  float latency;
  bool has_audio_stream;
  bool has_video_stream;
  char audio_codec[256];
  int32_t audio_channel;
  int32_t audio_sample_rate;
  int64_t audio_drop_frames;
  char video_codec[256];
  int32_t video_width;
  int32_t video_height;
  int32_t video_display_width;
  int32_t video_display_height;
  int64_t video_drop_frames;
  int32_t video_frame_per_second;
};

// The handshake reply as far as it matters.
struct PacketData {
  bool error;
  int32_t code;
  char message[256];
};

// The second handshake message.
struct HandshakeSdpData {
  char sdp[8192];
};

struct DecoderSelection {
  VideoCodec codec;
  VideoCodingFormat coding_format;
};

// Maps a decoder name such as "FFMPEG_H264" to its family and coding format;
// unknown names give {None, None}.
DecoderSelection SelectDecoder(std::string_view name);

}  // namespace talvor

// One media section of the session description.
struct MediaDescription {
  int32_t media_type;  // 1 audio, 2 video, 0 anything else.
  uint8_t payload_type;
  char encoding_name[67];
  int32_t clock_rate;
  int32_t channel_count;
  char format_parameters[256];
  uint32_t ssrc;
  char crypto_suite[256];
  uint8_t master_key[256];  // 16-byte key then 14-byte salt.
  uint64_t initial_index;
  int32_t orientation;
  int32_t rotation;
  int32_t mirror_horizontal;
  int32_t mirror_vertical;
};

#endif  // SDK_PACKET_H_

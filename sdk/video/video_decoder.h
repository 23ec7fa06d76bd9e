// VideoDecoder: the front of the video decoders, owned by the video render.
//
// Calling order: set_codec, set_coding_format and the identity setters while
// configuring; per start CreateFormatDescription, then Open; per frame
// Decompression, then decoded_frame, width, height, format, the colour
// accessors and the planes; per stop Close. Open and Close run while the
// render thread is stopped; Decompression and every picture accessor run on
// the render thread only. The decoder has no lock of its own.
//
// Pictures are 8-bit 4:2:0: y() with stride1() bytes per row, and either
// uv() (NV12's interleaved Cb/Cr) or, when uv() is null, u() and v() (two
// planes), with stride2() bytes per row; rows may be padded. They stay
// valid until the next Decompression or Close.

#ifndef SDK_VIDEO_VIDEO_DECODER_H_
#define SDK_VIDEO_VIDEO_DECODER_H_

#include <atomic>
#include <memory>
#include <vector>

#include "packet.h"
#include "video/codec/decoder_impl.h"
#include "video/picture_planes.h"

namespace talvor::video {
class VideoCodec;
}

class VideoDecoder : public DecoderCallback {
 public:
  VideoDecoder();
  ~VideoDecoder() override;

  VideoDecoder(const VideoDecoder&) = delete;
  VideoDecoder& operator=(const VideoDecoder&) = delete;

  // DecoderCallback.
  void OnDecodedWidth(int width) override { width_ = width; }
  void OnDecodedHeight(int height) override { height_ = height; }
  void OnVideoFormat(talvor::VideoFormat format) override { format_ = format; }
  talvor::VideoFormat OnVideoFormat() override { return format_; }
  void OnDecodedFrame() override { ++decoded_frame_; }
  void OnResetDecodedFrame() override { decoded_frame_ = 0; }

  // Stores the configuration for the next Open; the pointers must stay
  // valid until Open returns.
  void CreateFormatDescription(talvor::VideoParameter parameter) { parameter_ = parameter; }
  // Creates the decoder of `codec()` (FFmpeg or OpenH264) and opens it.
  // Any other family reuses a decoder still held from an earlier Open, or
  // fails. On failure the decoder is closed but kept until Close.
  bool Open();
  // Decodes one frame; does nothing when no decoder is held.
  void Decompression(void* data, int size);
  // Closes and deletes the decoder. Safe to call repeatedly.
  void Close();

  int width() const { return width_; }
  int height() const { return height_; }
  talvor::VideoFormat format() const { return format_; }
  talvor::VideoCodec codec() const { return codec_; }
  talvor::VideoCodingFormat coding_format() const { return coding_format_; }
  int decoded_frame() const { return decoded_frame_; }

  void set_format(talvor::VideoFormat format) { format_ = format; }
  void set_codec(talvor::VideoCodec codec) { codec_ = codec; }
  void set_coding_format(talvor::VideoCodingFormat format) { coding_format_ = format; }
  // Copies `length` bytes, at most 16; the rest stays as it was.
  void set_device_uuid(const unsigned char* uuid, unsigned int length);
  void set_adapter_id(long long adapter_id) { adapter_id_ = adapter_id; }
  // Names the VA-API render node /dev/dri/renderD<number>; 0 lets the
  // decoder take the first one that works.
  void set_drm_render_node_number(unsigned int number) { drm_render_node_number_ = number; }

  // The held decoder's picture; valid only while a decoder is held
  // (null, 0 or the defaults otherwise).
  const uint8_t* y() const;
  const uint8_t* u() const;
  const uint8_t* v() const;
  const uint8_t* uv() const;
  int stride1() const;
  int stride2() const;
  // The picture's planes in the layout the decoder made them.
  PicturePlanes planes() const;
  talvor::video::ColorRange color_range() const;
  talvor::video::ColorMatrix color_matrix() const;
  bool hardware_accelerated() const;

  // Appends the decoders that really open on this machine, in catalogue
  // order; the caller owns the entries. Blocks while it probes.
  static void GetCodecLists(std::vector<talvor::video::VideoCodec*>& list);
  // As above; an entry that decodes in software names `presenter_gpu` (the
  // OpenGL renderer that presents, GL_RENDERER) as its GPU. May be null.
  static void GetCodecLists(std::vector<talvor::video::VideoCodec*>& list,
                            const wchar_t* presenter_gpu);

 private:
  talvor::VideoParameter parameter_ = {};
  talvor::VideoFormat format_ = talvor::VideoFormat::NV12;
  // Set from the host's thread (the pull stream's set_codec and
  // set_video_coding_format may follow SetRunning) while the stream thread
  // opens the decoder.
  std::atomic<talvor::VideoCodec> codec_{talvor::VideoCodec::None};
  std::atomic<talvor::VideoCodingFormat> coding_format_{talvor::VideoCodingFormat::None};
  long long adapter_id_ = 0;
  unsigned int drm_render_node_number_ = 0;
  unsigned char device_uuid_[DecoderImpl::kDeviceUuidSize] = {};
  int width_ = 0;
  int height_ = 0;
  std::unique_ptr<DecoderImpl> impl_;
  int decoded_frame_ = 0;
};

#endif  // SDK_VIDEO_VIDEO_DECODER_H_

// FFmpegDecoder: H.264 and AV1 through libavcodec, synchronous and without
// reordering delay, producing 8-bit 4:2:0 pictures.
//
// H.264 opens from the parameter's SPS and PPS and takes NAL units with
// 4-byte length prefixes; AV1 opens from the sequence header OBU and takes
// one or more OBUs per frame (libdav1d). When a VA-API render node works
// and decodes the format, pictures come from it (NV12); otherwise the
// software decoder's planar 4:2:0 pictures are handed on in its own planes,
// and other layouts (10-bit, 4:4:4) are converted to NV12 by libswscale.

#ifndef SDK_VIDEO_CODEC_FFMPEG_DECODER_H_
#define SDK_VIDEO_CODEC_FFMPEG_DECODER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "video/codec/decoder_impl.h"
#include "video/codec/vaapi_device.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

class FFmpegDecoder : public DecoderImpl {
 public:
  FFmpegDecoder();
  ~FFmpegDecoder() override;

  bool Open(DecoderCallback* callback, talvor::VideoParameter parameter) override;
  void Decompression(void* data, int size) override;
  void Close() override;

  // The VA-API device's name while pictures come from it; empty otherwise.
  std::wstring device_name() const;
  // The render node it decodes on while pictures come from VA-API; else 0.
  unsigned int render_node_number() const;

 private:
  bool OpenH264(const talvor::VideoParameter& parameter);
  bool OpenAv1(const talvor::VideoParameter& parameter);
  // Opens `codec_name` with a copy of `extradata` and `threads` slice
  // threads; `hardware` attaches the VA-API device.
  bool OpenCodec(const char* codec_name,
                 const std::vector<uint8_t>& extradata,
                 bool hardware,
                 int threads);
  // Takes the newest picture the decoder has; false when there is none.
  bool ReceivePicture();
  // Points the planes at `frame_` (downloading or converting as needed).
  bool PublishPicture();
  bool PublishConverted(const AVFrame* frame);
  void TakeColor(const AVFrame* frame);

  VaapiDevice vaapi_;
  AVCodecContext* context_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;     // The picture the planes point into.
  AVFrame* download_ = nullptr;  // A VA-API picture brought to memory.
  SwsContext* scaler_ = nullptr;
  std::vector<uint8_t> converted_;  // NV12 from libswscale: luma, then chroma.
};

#endif  // SDK_VIDEO_CODEC_FFMPEG_DECODER_H_

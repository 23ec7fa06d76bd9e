// DecoderImpl: the contract every platform video decoder implements, and the
// callback through which it reports to its front (VideoDecoder).
//
// Call order, all from one thread at a time: the identity setters, then
// Open; then Decompression once per coded frame (on the video render
// thread); then Close. Close may follow a failed Open and may run twice.
// The front always calls Close before deleting a decoder.
//
// Pictures are 8-bit 4:2:0: one luma plane, and the chroma either as NV12's
// one plane of interleaved Cb/Cr pairs (uv()) or as two planes (u() and v(),
// uv() null), as the decoder produced it, so that nobody copies a plane only
// to rearrange it. The plane pointers stay valid, and the picture unchanged,
// until the next Decompression or Close. Rows may be padded: read the luma
// plane with stride1() and each chroma plane with stride2() bytes per row. The decoder
// also reports how the samples map to colour (range and matrix), since
// streams differ (libx264 writes limited range).

#ifndef SDK_VIDEO_CODEC_DECODER_IMPL_H_
#define SDK_VIDEO_CODEC_DECODER_IMPL_H_

#include <cstdint>

#include "packet.h"

namespace talvor::video {

// Sample range of the decoded picture.
enum class ColorRange : int32_t {
  Limited = 0,  // Luma 16..235, chroma 16..240.
  Full = 1,     // 0..255.
};

// YCbCr to RGB matrix of the decoded picture.
enum class ColorMatrix : int32_t {
  BT601 = 0,
  BT709 = 1,
  BT2020 = 2,  // Non-constant luminance.
};

// The matrix to assume when a stream does not say: BT.709 from 720 rows up,
// BT.601 below, as encoders of each size commonly use.
ColorMatrix DefaultColorMatrix(int height);

// The matrix of an ITU-T H.273 matrix_coefficients code (as H.264 VUI, AV1
// and FFmpeg's AVColorSpace number them); unknown codes take the default.
ColorMatrix ColorMatrixFromCode(int matrix_coefficients, int height);

// The largest picture a decoder is opened for or asked to decode: H.264's
// largest level (6.2) allows 139264 macroblocks a frame, and no side may pass
// what a GL texture holds. A description asking for more would have the
// decoder allocate gigabytes for its first frame.
constexpr int64_t kMaxPicturePixels = 139264 * 256;
constexpr int64_t kMaxPictureSide = 16384;

// True when the parameter holds one SPS and one PPS NAL unit (each with its
// header byte, no start code) that fit 16-bit lengths, and the SPS reads as
// a picture within the bounds above.
bool HasH264ParameterSets(const talvor::VideoParameter& parameter);

}  // namespace talvor::video

// What a platform decoder tells its front while decoding.
class DecoderCallback {
 public:
  virtual ~DecoderCallback() = default;
  virtual void OnDecodedWidth(int width) = 0;
  virtual void OnDecodedHeight(int height) = 0;
  virtual void OnVideoFormat(talvor::VideoFormat format) = 0;
  virtual talvor::VideoFormat OnVideoFormat() = 0;
  // One picture has been produced by the current Decompression.
  virtual void OnDecodedFrame() = 0;
  // A Decompression call begins.
  virtual void OnResetDecodedFrame() = 0;
};

class DecoderImpl {
 public:
  static constexpr int kDeviceUuidSize = 16;

  DecoderImpl();
  virtual ~DecoderImpl();

  DecoderImpl(const DecoderImpl&) = delete;
  DecoderImpl& operator=(const DecoderImpl&) = delete;

  // Opens for `coding_format()` from the parameter; `callback` is not owned
  // and must outlive the decoder. The parameter's buffers are read only
  // during this call. Returns false when this decoder cannot decode it.
  virtual bool Open(DecoderCallback* callback, talvor::VideoParameter parameter) = 0;
  // Decodes one coded frame: H.264 as NAL units with 4-byte big-endian
  // length prefixes, AV1 as OBUs. Calls OnResetDecodedFrame first; for a
  // picture, OnDecodedWidth, OnDecodedHeight and OnDecodedFrame in that
  // order. A corrupt or truncated frame yields no picture. The bytes are read
  // only during the call.
  virtual void Decompression(void* data, int size) = 0;
  virtual void Close() = 0;

  void set_adapter_id(long long adapter_id) { adapter_id_ = adapter_id; }
  long long adapter_id() const { return adapter_id_; }
  void set_drm_render_node_number(unsigned int number) { drm_render_node_number_ = number; }
  unsigned int drm_render_node_number() const { return drm_render_node_number_; }
  // Copies exactly kDeviceUuidSize bytes.
  void set_device_uuid(const unsigned char* uuid);
  const unsigned char* device_uuid() const { return device_uuid_; }
  void set_coding_format(talvor::VideoCodingFormat format) { coding_format_ = format; }
  talvor::VideoCodingFormat coding_format() const { return coding_format_; }
  // Zero-filled: decoders copy what they need while they open and keep no
  // pointer into the render's buffers.
  talvor::VideoParameter video_parameter() const { return video_parameter_; }

  // The last picture; null and 0 until one exists.
  const uint8_t* y() const { return y_; }
  const uint8_t* u() const { return u_; }
  const uint8_t* v() const { return v_; }
  const uint8_t* uv() const { return uv_; }
  int stride1() const { return stride1_; }
  int stride2() const { return stride2_; }
  talvor::video::ColorRange color_range() const { return color_range_; }
  talvor::video::ColorMatrix color_matrix() const { return color_matrix_; }
  // True once pictures come from dedicated decoding hardware.
  bool hardware_accelerated() const { return hardware_accelerated_; }

 protected:
  // Forgets the last picture (its owner has released it).
  void ClearPicture();
  // Publishes a picture and reports it through the callback.
  void DeliverPicture(int width, int height);

  const uint8_t* y_ = nullptr;
  const uint8_t* u_ = nullptr;
  const uint8_t* v_ = nullptr;
  const uint8_t* uv_ = nullptr;
  long long adapter_id_ = 0;
  unsigned int drm_render_node_number_ = 0;
  unsigned char device_uuid_[kDeviceUuidSize] = {};
  int stride1_ = 0;
  int stride2_ = 0;
  talvor::VideoParameter video_parameter_ = {};
  talvor::VideoCodingFormat coding_format_ = talvor::VideoCodingFormat::None;
  DecoderCallback* callback_ = nullptr;  // Not owned.
  talvor::video::ColorRange color_range_ = talvor::video::ColorRange::Limited;
  talvor::video::ColorMatrix color_matrix_ = talvor::video::ColorMatrix::BT601;
  bool hardware_accelerated_ = false;
};

#endif  // SDK_VIDEO_CODEC_DECODER_IMPL_H_

/*
 * Code shared by the platform decoders: it picks a colour matrix, vets H.264 parameter sets before
 * a decoder is built on them, and reports finished pictures. A derived decoder sets the plane,
 * stride and colour fields itself and then calls DeliverPicture, which only tells the callback.
 * ClearPicture drops the pointers and frees nothing.
 */
#include "video/codec/decoder_impl.h"

#include <cstring>

#include "video/codec/h264_sps_fields.h"

namespace talvor::video {

ColorMatrix DefaultColorMatrix(int height) {
  return height >= 720 ? ColorMatrix::BT709 : ColorMatrix::BT601;
}

ColorMatrix ColorMatrixFromCode(int matrix_coefficients, int height) {
  switch (matrix_coefficients) {
    case 1:  // BT.709
      return ColorMatrix::BT709;
    case 5:  // BT.470 B/G
    case 6:  // SMPTE 170M
      return ColorMatrix::BT601;
    case 9:   // BT.2020 non-constant luminance
    case 10:  // BT.2020 constant luminance: the nearest we draw
      return ColorMatrix::BT2020;
    // Code 2, unspecified, lands here too, so the height decides.
    default:
      return DefaultColorMatrix(height);
  }
}

bool HasH264ParameterSets(const talvor::VideoParameter& parameter) {
  constexpr uint8_t kNalTypeSps = 7;
  constexpr uint8_t kNalTypePps = 8;
  constexpr int kMaxSize = 0xFFFF;
  // An SPS holds at least its header, profile, constraints and level.
  if (!parameter.sps || parameter.sps_size < 4 || parameter.sps_size > kMaxSize ||
      (parameter.sps[0] & 0x1F) != kNalTypeSps || !parameter.pps || parameter.pps_size < 1 ||
      parameter.pps_size > kMaxSize || (parameter.pps[0] & 0x1F) != kNalTypePps) {
    return false;
  }
  H264SpsFields fields;
  if (!ReadH264SpsFields(parameter.sps, static_cast<size_t>(parameter.sps_size), &fields)) {
    return false;
  }
  const int64_t width = fields.width_in_macroblocks * 16;
  const int64_t height = fields.height_in_macroblocks * 16;
  // The side tests run first, so the product is at most 16384 * 16384 and cannot overflow. That
  // size itself fails: its 268435456 pixels exceed 139264 * 256 = 35651584.
  return width <= kMaxPictureSide && height <= kMaxPictureSide &&
         width * height <= kMaxPicturePixels;
}

}  // namespace talvor::video

DecoderImpl::DecoderImpl() = default;

DecoderImpl::~DecoderImpl() = default;

void DecoderImpl::set_device_uuid(const unsigned char* uuid) {
  memcpy(device_uuid_, uuid, kDeviceUuidSize);
}

void DecoderImpl::ClearPicture() {
  y_ = u_ = v_ = uv_ = nullptr;
  stride1_ = stride2_ = 0;
}

void DecoderImpl::DeliverPicture(int width, int height) {
  if (callback_ == nullptr) {
    return;
  }
  // The size goes first so that it is known when the picture is announced.
  callback_->OnDecodedWidth(width);
  callback_->OnDecodedHeight(height);
  callback_->OnDecodedFrame();
}

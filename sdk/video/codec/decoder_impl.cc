#include "video/codec/decoder_impl.h"

#include <cstring>

namespace talvor::video {

ColorMatrix DefaultColorMatrix(int height) {
  return height >= 720 ? ColorMatrix::BT709 : ColorMatrix::BT601;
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
  if (callback_ == nullptr)
    return;
  callback_->OnDecodedWidth(width);
  callback_->OnDecodedHeight(height);
  callback_->OnDecodedFrame();
}

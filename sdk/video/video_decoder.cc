/*
 * Creates the decoder chosen by codec_, hands it the stored settings and forwards calls to it.
 * Open makes impl_ the target of Decompression and the picture accessors; the decoder gets `this`
 * as the callback to report through. Without a decoder the accessors return null, 0 or a default,
 * and Decompression does nothing.
 */
#include "video/video_decoder.h"

#include <algorithm>
#include <cstring>

#include "video/codec/ffmpeg_decoder.h"
#include "video/codec/openh264_decoder.h"
#include "video/linux/video_decoder_linux.h"

namespace {

// The decoder of a family, or null when this build has none for it.
std::unique_ptr<DecoderImpl> CreateDecoder(talvor::VideoCodec codec) {
  switch (codec) {
    case talvor::VideoCodec::FFmpeg:
      return std::make_unique<FFmpegDecoder>();
    case talvor::VideoCodec::OpenH264:
      return std::make_unique<OpenH264Decoder>();
    default:
      return nullptr;
  }
}

}  // namespace

VideoDecoder::VideoDecoder() = default;

VideoDecoder::~VideoDecoder() {
  // Done in the body, while all members still exist, since the decoder was opened with `this` as
  // its callback.
  Close();
}

bool VideoDecoder::Open() {
  if (std::unique_ptr<DecoderImpl> created = CreateDecoder(codec_)) {
    // The render closes before it opens again; a decoder still held here
    // is one whose open failed, and it is replaced rather than leaked.
    Close();
    impl_ = std::move(created);
  }
  if (!impl_) {
    return false;
  }
  // Passed on at every Open, so a decoder kept from an earlier one also gets the present settings.
  impl_->set_device_uuid(device_uuid_);
  impl_->set_drm_render_node_number(drm_render_node_number_);
  impl_->set_adapter_id(adapter_id_);
  impl_->set_coding_format(coding_format_);
  if (impl_->Open(this, parameter_)) {
    return true;
  }
  // impl_ stays set, so a later Open with a family that CreateDecoder does not know tries this
  // decoder again.
  impl_->Close();
  return false;
}

void VideoDecoder::Decompression(void* data, int size) {
  if (impl_) {
    impl_->Decompression(data, size);
  }
}

void VideoDecoder::Close() {
  if (!impl_) {
    return;
  }
  impl_->Close();
  impl_.reset();
}

void VideoDecoder::set_device_uuid(const unsigned char* uuid, unsigned int length) {
  // A length of 20 copies 16 bytes; a length of 4 changes only the first 4.
  memcpy(device_uuid_, uuid, std::min<unsigned int>(length, sizeof(device_uuid_)));
}

const uint8_t* VideoDecoder::y() const {
  return impl_ ? impl_->y() : nullptr;
}

const uint8_t* VideoDecoder::u() const {
  return impl_ ? impl_->u() : nullptr;
}

const uint8_t* VideoDecoder::v() const {
  return impl_ ? impl_->v() : nullptr;
}

const uint8_t* VideoDecoder::uv() const {
  return impl_ ? impl_->uv() : nullptr;
}

int VideoDecoder::stride1() const {
  return impl_ ? impl_->stride1() : 0;
}

int VideoDecoder::stride2() const {
  return impl_ ? impl_->stride2() : 0;
}

PicturePlanes VideoDecoder::planes() const {
  // uv() decides the layout: interleaved chroma goes in the third field and leaves the fourth
  // null.
  if (uv() != nullptr) {
    return {y(), stride1(), uv(), nullptr, stride2()};
  }
  return {y(), stride1(), u(), v(), stride2()};
}

talvor::video::ColorRange VideoDecoder::color_range() const {
  return impl_ ? impl_->color_range() : talvor::video::ColorRange::Limited;
}

talvor::video::ColorMatrix VideoDecoder::color_matrix() const {
  // Without a decoder the choice rests on the height last reported through OnDecodedHeight, 0
  // before the first.
  return impl_ ? impl_->color_matrix() : talvor::video::DefaultColorMatrix(height_);
}

bool VideoDecoder::hardware_accelerated() const {
  return impl_ && impl_->hardware_accelerated();
}

void VideoDecoder::GetCodecLists(std::vector<talvor::video::VideoCodec*>& list) {
  GetCodecLists(list, nullptr);
}

void VideoDecoder::GetCodecLists(std::vector<talvor::video::VideoCodec*>& list,
                                 const wchar_t* presenter_gpu) {
  VideoDecoderLinux::GetCodecLists(list, presenter_gpu);
}

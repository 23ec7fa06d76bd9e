/*
 * Turns H.264 frames made of length-prefixed NAL units into planar pictures with libopenh264. Open
 * takes the colour signalling from the SPS, creates the decoder and feeds it the SPS and PPS. Each
 * Decompression call then rewrites one frame as Annex B in annex_b_, runs it through Decode and
 * delivers the planes. Those planes belong to the decoder, so a picture must not be used after the
 * next decoder call or Close. A null decoder_ marks the closed state, in which Decompression
 * decodes nothing.
 */
#include "video/codec/openh264_decoder.h"

#include <wels/codec_api.h>

#include "video/codec/h264_sps_fields.h"

namespace {

constexpr uint8_t kStartCode[] = {0, 0, 0, 1};

// Rewrites NAL units with 4-byte big-endian lengths as Annex B (H.264
// §B.1) into `out`. False when a length runs past the end or is zero.
bool ToAnnexB(const uint8_t* data, size_t size, std::vector<uint8_t>* out) {
  out->clear();
  size_t offset = 0;
  while (offset < size) {
    // offset is below size here, so the subtraction cannot wrap; one to three leftover bytes
    // cannot hold a length.
    if (size - offset < 4) {
      return false;
    }
    const size_t length = (static_cast<size_t>(data[offset]) << 24) |
                          (static_cast<size_t>(data[offset + 1]) << 16) |
                          (static_cast<size_t>(data[offset + 2]) << 8) | data[offset + 3];
    offset += 4;
    // Compared with the bytes left, not as offset + length, so a huge length cannot overflow a
    // sum. For 00 00 00 02 09 10 the length is 2 with 2 bytes left, giving 00 00 00 01 09 10; a
    // length of 3 there would be refused.
    if (length == 0 || length > size - offset) {
      return false;
    }
    out->insert(out->end(), kStartCode, kStartCode + sizeof(kStartCode));
    out->insert(out->end(), data + offset, data + offset + length);
    offset += length;
  }
  return !out->empty();
}

void AppendNal(const uint8_t* nal, int size, std::vector<uint8_t>* out) {
  out->insert(out->end(), kStartCode, kStartCode + sizeof(kStartCode));
  out->insert(out->end(), nal, nal + size);
}

}  // namespace

OpenH264Decoder::OpenH264Decoder() = default;

OpenH264Decoder::~OpenH264Decoder() {
  Close();
}

bool OpenH264Decoder::Open(DecoderCallback* callback, talvor::VideoParameter parameter) {
  callback_ = callback;
  // Closing comes before the checks, so a refused Open leaves no earlier decoder running.
  Close();
  if (coding_format_ != talvor::VideoCodingFormat::H264 ||
      !talvor::video::HasH264ParameterSets(parameter)) {
    return false;
  }
  H264SpsFields fields;
  if (ReadH264SpsFields(parameter.sps, static_cast<size_t>(parameter.sps_size), &fields)) {
    full_range_ = fields.full_range;
    matrix_coefficients_ = fields.matrix_coefficients;
  }
  if (WelsCreateDecoder(&decoder_) != 0 || decoder_ == nullptr) {
    decoder_ = nullptr;
    return false;
  }
  int quiet = WELS_LOG_QUIET;
  decoder_->SetOption(DECODER_OPTION_TRACE_LEVEL, &quiet);
  SDecodingParam param = {};
  param.sVideoProperty.eVideoBsType = VIDEO_BITSTREAM_AVC;
  // Concealed pictures show garbage where data was lost: a damaged frame
  // yields nothing and decoding resumes cleanly at the next key frame.
  param.eEcActiveIdc = ERROR_CON_DISABLE;
  if (decoder_->Initialize(&param) != cmResultSuccess) {
    WelsDestroyDecoder(decoder_);
    decoder_ = nullptr;
    return false;
  }
  annex_b_.clear();
  AppendNal(parameter.sps, parameter.sps_size, &annex_b_);
  AppendNal(parameter.pps, parameter.pps_size, &annex_b_);
  uint8_t* planes[3] = {};
  int width = 0;
  int height = 0;
  int strides[2] = {};
  // Later slices refer to these parameter sets, so they go in first. The result is ignored because
  // parameter sets carry no picture, and false is the normal answer here.
  Decode(annex_b_.data(), static_cast<int>(annex_b_.size()), planes, &width, &height, strides);
  return true;
}

bool OpenH264Decoder::Decode(const uint8_t* data,
                             int size,
                             uint8_t* planes[3],
                             int* width,
                             int* height,
                             int strides[2]) {
  SBufferInfo info = {};
  DECODING_STATE state = decoder_->DecodeFrameNoDelay(data, size, planes, &info);
  if (state == dsErrorFree && info.iBufferStatus != 1) {
    // libopenh264 holds a picture back for display-order reordering (it
    // does after every key frame). Live streams are in display order: take
    // it now rather than a frame late.
    int held = 0;
    decoder_->GetOption(DECODER_OPTION_NUM_OF_FRAMES_REMAINING_IN_BUFFER, &held);
    if (held > 0) {
      // Cleared so that the status tested below comes from the flush alone.
      info = {};
      state = decoder_->FlushFrame(planes, &info);
    }
  }
  if (state != dsErrorFree || info.iBufferStatus != 1 || planes[0] == nullptr ||
      planes[1] == nullptr || planes[2] == nullptr) {
    return false;
  }
  *width = info.UsrData.sSystemBuffer.iWidth;
  *height = info.UsrData.sSystemBuffer.iHeight;
  strides[0] = info.UsrData.sSystemBuffer.iStride[0];
  strides[1] = info.UsrData.sSystemBuffer.iStride[1];
  // Chroma rows are half the width rounded up: a picture 5 wide needs a chroma stride of at least
  // 3.
  return *width > 0 && *height > 0 && strides[0] >= *width && strides[1] >= (*width + 1) / 2;
}

void OpenH264Decoder::Decompression(void* data, int size) {
  if (callback_) {
    callback_->OnResetDecodedFrame();
  }
  // Done before any early return, so a frame that fails to decode does not leave the previous
  // picture in place.
  ClearPicture();
  if (decoder_ == nullptr || data == nullptr || size <= 0 ||
      !ToAnnexB(static_cast<const uint8_t*>(data), static_cast<size_t>(size), &annex_b_)) {
    return;
  }
  uint8_t* planes[3] = {};
  int width = 0;
  int height = 0;
  int strides[2] = {};
  if (!Decode(annex_b_.data(), static_cast<int>(annex_b_.size()), planes, &width, &height,
              strides)) {
    return;
  }
  // The decoder's planes stay valid until its next call.
  y_ = planes[0];
  u_ = planes[1];
  v_ = planes[2];
  stride1_ = strides[0];
  stride2_ = strides[1];
  color_range_ = full_range_ ? talvor::video::ColorRange::Full : talvor::video::ColorRange::Limited;
  color_matrix_ = talvor::video::ColorMatrixFromCode(matrix_coefficients_, height);
  DeliverPicture(width, height);
}

void OpenH264Decoder::Close() {
  // Runs while the decoder's memory still exists, since the picture's planes may point into it.
  ClearPicture();
  if (decoder_ == nullptr) {
    return;
  }
  decoder_->Uninitialize();
  WelsDestroyDecoder(decoder_);
  decoder_ = nullptr;
}

/*
 * Stores one GPU's name and uuid, with checks on the input.
 */
#include "video/video_codec_gpu.h"

#include <cstring>

namespace talvor::video {

void VideoCodecGpu::set_name(const wchar_t* name) {
  name_ = name ? name : L"";
}

void VideoCodecGpu::set_uuid(const char* bytes, int length) {
  if (length < 0 || length > kUuidSize) {
    return;
  }
  memset(uuid_, 0, sizeof(uuid_));
  if (length > 0) {
    memcpy(uuid_, bytes, length);
  }
  // The whole padded field counts: 16 bytes given still yield 256.
  uuid_length_ = kUuidSize;
}

}  // namespace talvor::video

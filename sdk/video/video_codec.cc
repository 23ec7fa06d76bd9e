/*
 * Fills in one catalogue entry and its GPUs, which AddGpu stores and
 * AddGpuNameAndDriverVersionById later updates by adapter id, so GPUs must be added, with their
 * ids set, before that call.
 */
#include "video/video_codec.h"

namespace talvor::video {

VideoCodec::VideoCodec() = default;

VideoCodec::~VideoCodec() = default;

void VideoCodec::set_name(const char* name) {
  name_ = name ? name : "";
}

void VideoCodec::set_description(const char* description) {
  description_ = description ? description : "";
}

void VideoCodec::set_format(const char* format) {
  format_ = format ? format : "";
}

void VideoCodec::set_encoder_id(const char* encoder_id) {
  encoder_id_ = encoder_id ? encoder_id : "";
}

void VideoCodec::AddGpu(VideoCodecGpu* gpu) {
  if (gpu) {
    gpus_.emplace_back(gpu);
  }
}

void VideoCodec::AddGpuNameAndDriverVersionById(long long adapter_id,
                                                const wchar_t* name,
                                                long long driver_version) {
  for (const std::unique_ptr<VideoCodecGpu>& gpu : gpus_) {
    if (gpu->adapter_ids() != adapter_id) {
      // The search goes on after a match, since several entries may carry the same id; with no
      // match nothing changes.
      continue;
    }
    gpu->set_name(name);
    gpu->set_driver_version(driver_version);
  }
}

}  // namespace talvor::video

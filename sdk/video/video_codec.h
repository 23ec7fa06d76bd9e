// VideoCodec: one entry of the decoder catalogue (a decoder the host may
// choose by name, and the GPUs it runs on). Built by the catalogue probe;
// whoever holds the list owns the entries.

#ifndef SDK_VIDEO_VIDEO_CODEC_H_
#define SDK_VIDEO_VIDEO_CODEC_H_

#include <memory>
#include <string>
#include <vector>

#include "video/video_codec_gpu.h"

namespace talvor::video {

class VideoCodec {
 public:
  VideoCodec();
  ~VideoCodec();

  VideoCodec(const VideoCodec&) = delete;
  VideoCodec& operator=(const VideoCodec&) = delete;

  const std::string& name() const { return name_; }
  const std::string& description() const { return description_; }
  const std::string& format() const { return format_; }
  const std::string& encoder_id() const { return encoder_id_; }
  bool hardware_accelerated() const { return hardware_accelerated_; }
  const std::vector<std::unique_ptr<VideoCodecGpu>>& GetGpus() const { return gpus_; }

  // Each copies the NUL-terminated text; null clears it.
  void set_name(const char* name);
  void set_description(const char* description);
  void set_format(const char* format);
  void set_encoder_id(const char* encoder_id);
  void set_hardware_accelerated(bool accelerated) { hardware_accelerated_ = accelerated; }

  // Appends `gpu` and takes ownership; null is ignored.
  void AddGpu(VideoCodecGpu* gpu);
  // Names and versions every GPU whose adapter_ids equals `adapter_id`.
  void AddGpuNameAndDriverVersionById(long long adapter_id,
                                      const wchar_t* name,
                                      long long driver_version);

 private:
  std::vector<std::unique_ptr<VideoCodecGpu>> gpus_;
  std::string name_;
  std::string description_;
  std::string format_;
  std::string encoder_id_;
  bool hardware_accelerated_ = false;
};

}  // namespace talvor::video

#endif  // SDK_VIDEO_VIDEO_CODEC_H_

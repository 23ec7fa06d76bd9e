// VideoCodecGpu: one GPU on which a catalogue decoder runs. Plain data,
// filled by the catalogue probe and read by the player view.

#ifndef SDK_VIDEO_VIDEO_CODEC_GPU_H_
#define SDK_VIDEO_VIDEO_CODEC_GPU_H_

#include <cstdint>
#include <string>

namespace talvor::video {

class VideoCodecGpu {
 public:
  static constexpr int kUuidSize = 256;

  const std::wstring& name() const { return name_; }
  // Copies the NUL-terminated text; null clears it.
  void set_name(const wchar_t* name);
  long long adapter_ids() const { return adapter_ids_; }
  void set_adapter_ids(long long adapter_ids) { adapter_ids_ = adapter_ids; }
  const char* uuid() const { return uuid_; }
  int uuid_length() const { return uuid_length_; }
  // Zero-pads `length` bytes into the field; a length above kUuidSize (or
  // below 0) leaves the entry unchanged.
  void set_uuid(const char* bytes, int length);
  unsigned int drm_render_node_number() const { return drm_render_node_number_; }
  void set_drm_render_node_number(unsigned int number) { drm_render_node_number_ = number; }
  long long driver_version() const { return driver_version_; }
  void set_driver_version(long long version) { driver_version_ = version; }
  long long codec_version() const { return codec_version_; }
  void set_codec_version(long long version) { codec_version_ = version; }
  unsigned long long registry_id() const { return registry_id_; }
  void set_registry_id(unsigned long long id) { registry_id_ = id; }

 private:
  std::wstring name_;  // wchar_t is 32 bits on Linux.
  long long adapter_ids_ = 0;
  char uuid_[kUuidSize] = {};
  int uuid_length_ = 0;
  unsigned int drm_render_node_number_ = 0;
  long long driver_version_ = 0;
  long long codec_version_ = 0;
  unsigned long long registry_id_ = 0;
};

}  // namespace talvor::video

#endif  // SDK_VIDEO_VIDEO_CODEC_GPU_H_

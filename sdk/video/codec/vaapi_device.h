// VaapiDevice: a VA-API decoding device on a DRM render node, as FFmpeg's
// hardware device context, with what the catalogue needs to know of it.

#ifndef SDK_VIDEO_CODEC_VAAPI_DEVICE_H_
#define SDK_VIDEO_CODEC_VAAPI_DEVICE_H_

#include <string>

#include "packet.h"

struct AVBufferRef;

class VaapiDevice {
 public:
  VaapiDevice() = default;
  ~VaapiDevice();

  VaapiDevice(const VaapiDevice&) = delete;
  VaapiDevice& operator=(const VaapiDevice&) = delete;

  // Opens /dev/dri/renderD<render_node_number>, or with 0 the first render
  // node whose driver initialises. Returns false, quietly, when none works.
  bool Open(unsigned int render_node_number);
  // Releases the device (decoders still holding it keep it alive).
  void Close();
  // True when the device decodes `format` (H.264 High/Main/Constrained
  // Baseline, AV1 Main) to 4:2:0 pictures.
  bool Decodes(talvor::VideoCodingFormat format) const;
  // The driver's vendor text, naming the GPU.
  std::wstring Name() const;
  // The number N of /dev/dri/renderDN once open; 0 before.
  unsigned int render_node_number() const { return render_node_number_; }
  // FFmpeg's device context; null until Open succeeds. Not owned by the caller.
  AVBufferRef* context() const { return context_; }

 private:
  bool OpenNode(unsigned int number);

  AVBufferRef* context_ = nullptr;
  unsigned int render_node_number_ = 0;
};

#endif  // SDK_VIDEO_CODEC_VAAPI_DEVICE_H_

/*
 * Opens a VA-API device through FFmpeg and answers what it can decode and what its driver calls
 * itself. Open tries one render node or probes several, and OpenNode creates the FFmpeg device
 * context that Decodes and Name later reach through to get the VA display. A null context_ means
 * closed, and both queries then give an empty or negative answer.
 */
#include "video/codec/vaapi_device.h"

#include <sys/stat.h>

#include <vector>

extern "C" {
#include <libavutil/hwcontext.h>
#include <libavutil/hwcontext_vaapi.h>
}
#include <va/va.h>

namespace {

// DRM numbers render nodes from 128; a machine has few of them.
constexpr unsigned int kFirstRenderNode = 128;
constexpr unsigned int kRenderNodesProbed = 8;

std::vector<VAProfile> ProfilesFor(talvor::VideoCodingFormat format) {
  switch (format) {
    case talvor::VideoCodingFormat::H264:
      return {VAProfileH264High, VAProfileH264Main, VAProfileH264ConstrainedBaseline};
    case talvor::VideoCodingFormat::AV1:
      return {VAProfileAV1Profile0};
    default:
      return {};
  }
}

// A driver may list a profile for encoding alone, so the profile counts only if it also offers
// VLD, the entry point that takes the whole compressed slice data.
bool HasDecodeEntrypoint(VADisplay display, VAProfile profile) {
  std::vector<VAEntrypoint> entrypoints(vaMaxNumEntrypoints(display));
  int count = 0;
  if (vaQueryConfigEntrypoints(display, profile, entrypoints.data(), &count) != VA_STATUS_SUCCESS) {
    return false;
  }
  // The vector has the driver's maximum size, but only the first count entries were filled in.
  for (int i = 0; i < count; ++i) {
    if (entrypoints[i] == VAEntrypointVLD) {
      return true;
    }
  }
  return false;
}

}  // namespace

VaapiDevice::~VaapiDevice() {
  Close();
}

void VaapiDevice::Close() {
  // Drops this object's reference and nulls the pointer; a null context_ is accepted, so closing
  // twice is harmless.
  av_buffer_unref(&context_);
  render_node_number_ = 0;
}

bool VaapiDevice::Open(unsigned int render_node_number) {
  Close();
  if (render_node_number != 0) {
    return OpenNode(render_node_number);
  }
  // Probes nodes 128 to 135 and keeps the first that opens.
  for (unsigned int n = kFirstRenderNode; n < kFirstRenderNode + kRenderNodesProbed; ++n) {
    if (OpenNode(n)) {
      return true;
    }
  }
  return false;
}

// Expects context_ to be null, which Open ensures by closing first; a reference still held would
// be overwritten and leaked.
bool VaapiDevice::OpenNode(unsigned int number) {
  const std::string path = "/dev/dri/renderD" + std::to_string(number);
  struct stat node;
  // FFmpeg logs loudly for a missing node; machines without one are common.
  if (stat(path.c_str(), &node) != 0 || !S_ISCHR(node.st_mode)) {
    return false;
  }
  if (av_hwdevice_ctx_create(&context_, AV_HWDEVICE_TYPE_VAAPI, path.c_str(), nullptr, 0) != 0) {
    return false;
  }
  render_node_number_ = number;
  return true;
}

bool VaapiDevice::Decodes(talvor::VideoCodingFormat format) const {
  if (context_ == nullptr) {
    return false;
  }
  auto* device = reinterpret_cast<AVHWDeviceContext*>(context_->data);
  VADisplay display = static_cast<AVVAAPIDeviceContext*>(device->hwctx)->display;
  std::vector<VAProfile> supported(vaMaxNumProfiles(display));
  int count = 0;
  if (vaQueryConfigProfiles(display, supported.data(), &count) != VA_STATUS_SUCCESS) {
    return false;
  }
  for (VAProfile wanted : ProfilesFor(format)) {
    for (int i = 0; i < count; ++i) {
      // Stops at the first usable profile, so supporting one of the H.264 profiles is enough.
      if (supported[i] == wanted && HasDecodeEntrypoint(display, wanted)) {
        return true;
      }
    }
  }
  return false;
}

std::wstring VaapiDevice::Name() const {
  if (context_ == nullptr) {
    return {};
  }
  auto* device = reinterpret_cast<AVHWDeviceContext*>(context_->data);
  VADisplay display = static_cast<AVVAAPIDeviceContext*>(device->hwctx)->display;
  const char* vendor = vaQueryVendorString(display);
  if (vendor == nullptr) {
    return L"VA-API";
  }
  // The vendor text is ASCII in every driver we know; keep it byte for byte.
  std::wstring name;
  for (const char* c = vendor; *c != '\0'; ++c) {
    // Through unsigned char, a byte such as 0xE9 stays 0xE9 instead of being sign-extended to a
    // negative value.
    name.push_back(static_cast<unsigned char>(*c));
  }
  return name;
}

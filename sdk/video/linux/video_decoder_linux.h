// VideoDecoderLinux: the decoder catalogue of this machine. Each decoder of
// this build is opened on a tiny built-in key frame and listed only when it
// really produces a picture, in the order FFmpeg H.264, FFmpeg AV1,
// OpenH264, with the GPU it runs on.

#ifndef SDK_VIDEO_LINUX_VIDEO_DECODER_LINUX_H_
#define SDK_VIDEO_LINUX_VIDEO_DECODER_LINUX_H_

#include <vector>

namespace talvor::video {
class VideoCodec;
}

class VideoDecoderLinux {
 public:
  // Appends the entries to `list`; the caller owns them. The probe runs on
  // a thread of its own while the caller waits (decoders may take a moment
  // to open a device). `presenter_gpu` names the GPU of software decoders
  // (the OpenGL renderer that presents); null gives a generic name.
  static void GetCodecLists(std::vector<talvor::video::VideoCodec*>& list,
                            const wchar_t* presenter_gpu);
};

#endif  // SDK_VIDEO_LINUX_VIDEO_DECODER_LINUX_H_

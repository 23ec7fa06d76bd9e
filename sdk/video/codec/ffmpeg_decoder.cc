#include "video/codec/ffmpeg_decoder.h"

#include <cstring>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/hwcontext.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {

constexpr uint8_t kObuTypeSequenceHeader = 1;
// Worker threads per decoder. They share the work of one picture (slices
// for H.264), so they add no latency.
constexpr int kDecoderThreads = 4;
// libdav1d decodes on one thread. Debian's libdav1d 1.0.0 held to one frame
// of delay with worker threads can deadlock after damaged data (its workers
// and the caller all waiting on its task queue, for good, which a hostile
// peer could cause at will), and at one frame of delay its workers made a
// 1080p live picture no faster (6.2 ms on one, 6.9 on four).
constexpr int kDav1dThreads = 1;

// Picks VA-API when offered, else the first software format.
AVPixelFormat SelectFormat(AVCodecContext* /*context*/, const AVPixelFormat* formats) {
  for (const AVPixelFormat* f = formats; *f != AV_PIX_FMT_NONE; ++f) {
    if (*f == AV_PIX_FMT_VAAPI) {
      return *f;
    }
  }
  for (const AVPixelFormat* f = formats; *f != AV_PIX_FMT_NONE; ++f) {
    if (!(av_pix_fmt_desc_get(*f)->flags & AV_PIX_FMT_FLAG_HWACCEL)) {
      return *f;
    }
  }
  return AV_PIX_FMT_NONE;
}

// An AVCDecoderConfigurationRecord (ISO/IEC 14496-15 §5.3.3.1) with one SPS,
// one PPS and 4-byte NAL unit lengths, the form libavcodec opens H.264 from
// when frames carry length prefixes.
std::vector<uint8_t> AvcConfiguration(const talvor::VideoParameter& parameter) {
  const uint8_t* sps = parameter.sps;
  const uint8_t* pps = parameter.pps;
  const int sps_size = parameter.sps_size;
  const int pps_size = parameter.pps_size;
  std::vector<uint8_t> avcc = {
      1,       // configurationVersion
      sps[1],  // AVCProfileIndication
      sps[2],  // profile_compatibility
      sps[3],  // AVCLevelIndication
      0xFF,    // reserved (6 bits), lengthSizeMinusOne = 3
      0xE1,    // reserved (3 bits), numOfSequenceParameterSets = 1
      static_cast<uint8_t>(sps_size >> 8),
      static_cast<uint8_t>(sps_size),
  };
  avcc.insert(avcc.end(), sps, sps + sps_size);
  avcc.push_back(1);  // numOfPictureParameterSets
  avcc.push_back(static_cast<uint8_t>(pps_size >> 8));
  avcc.push_back(static_cast<uint8_t>(pps_size));
  avcc.insert(avcc.end(), pps, pps + pps_size);
  return avcc;
}

// The picture's matrix_coefficients code. libdav1d passes the stream's code
// on unchecked, so the field may hold a value AVColorSpace does not name,
// which C++ may not load as that type: it is read as the int it is stored as.
int MatrixCoefficients(const AVFrame* frame) {
  static_assert(sizeof(frame->colorspace) == sizeof(int));
  int code = 0;
  memcpy(&code, &frame->colorspace, sizeof(code));
  return code;
}

bool IsPlanar420(int format) {
  return format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P;
}

// libavcodec reports every damaged frame on standard error; a player on a
// lossy link would flood it. Quieten it once, unless the host chose a level.
void QuietenLibraryLog() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (av_log_get_level() == AV_LOG_INFO) {
      av_log_set_level(AV_LOG_QUIET);
    }
  });
}

}  // namespace

FFmpegDecoder::FFmpegDecoder() = default;

FFmpegDecoder::~FFmpegDecoder() {
  Close();
}

bool FFmpegDecoder::Open(DecoderCallback* callback, talvor::VideoParameter parameter) {
  callback_ = callback;
  Close();
  QuietenLibraryLog();
  packet_ = av_packet_alloc();
  frame_ = av_frame_alloc();
  download_ = av_frame_alloc();
  if (!packet_ || !frame_ || !download_) {
    return false;
  }
  switch (coding_format_) {
    case talvor::VideoCodingFormat::H264:
      return OpenH264(parameter);
    case talvor::VideoCodingFormat::AV1:
      return OpenAv1(parameter);
    default:
      return false;
  }
}

bool FFmpegDecoder::OpenH264(const talvor::VideoParameter& parameter) {
  if (!talvor::video::HasH264ParameterSets(parameter)) {
    return false;
  }
  const std::vector<uint8_t> avcc = AvcConfiguration(parameter);
  const bool hardware =
      vaapi_.Open(drm_render_node_number_) && vaapi_.Decodes(talvor::VideoCodingFormat::H264);
  // libavcodec's own software decoder takes over when the hardware path
  // fails to initialise, so one open covers both.
  return OpenCodec("h264", avcc, hardware, kDecoderThreads);
}

bool FFmpegDecoder::OpenAv1(const talvor::VideoParameter& parameter) {
  if (!parameter.header || parameter.header_size < 1 ||
      ((parameter.header[0] >> 3) & 0x0F) != kObuTypeSequenceHeader) {
    return false;
  }
  const std::vector<uint8_t> header(parameter.header, parameter.header + parameter.header_size);
  // libavcodec's native AV1 decoder only drives hardware; use it where the
  // device really decodes AV1 and libdav1d everywhere else.
  if (vaapi_.Open(drm_render_node_number_) && vaapi_.Decodes(talvor::VideoCodingFormat::AV1) &&
      OpenCodec("av1", header, true, kDecoderThreads)) {
    return true;
  }
  return OpenCodec("libdav1d", header, false, kDav1dThreads);
}

bool FFmpegDecoder::OpenCodec(const char* codec_name,
                              const std::vector<uint8_t>& extradata,
                              bool hardware,
                              int threads) {
  avcodec_free_context(&context_);
  const AVCodec* codec = avcodec_find_decoder_by_name(codec_name);
  if (codec == nullptr) {
    return false;
  }
  context_ = avcodec_alloc_context3(codec);
  if (context_ == nullptr) {
    return false;
  }
  context_->extradata =
      static_cast<uint8_t*>(av_mallocz(extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
  if (context_->extradata == nullptr) {
    return false;
  }
  memcpy(context_->extradata, extradata.data(), extradata.size());
  context_->extradata_size = static_cast<int>(extradata.size());
  // Every picture leaves with the call that decoded it: no reordering
  // delay, and no frame threading (it holds pictures back by a frame per
  // thread). Slice threads work within one picture.
  context_->flags |= AV_CODEC_FLAG_LOW_DELAY;
  context_->thread_type = FF_THREAD_SLICE;
  context_->thread_count = threads;
  // An in-band sequence header may ask for any size; this bounds what the
  // decoder allocates for it.
  context_->max_pixels = talvor::video::kMaxPicturePixels;
  if (hardware && vaapi_.context()) {
    context_->hw_device_ctx = av_buffer_ref(vaapi_.context());
    context_->get_format = SelectFormat;
  }
  if (avcodec_open2(context_, codec, nullptr) < 0) {
    avcodec_free_context(&context_);
    return false;
  }
  return true;
}

void FFmpegDecoder::Decompression(void* data, int size) {
  if (callback_) {
    callback_->OnResetDecodedFrame();
  }
  ClearPicture();
  if (frame_) {
    av_frame_unref(frame_);
  }
  if (download_) {
    av_frame_unref(download_);
  }
  if (context_ == nullptr || data == nullptr || size <= 0) {
    return;
  }
  // Not reference-counted: libavcodec copies the bytes (with the padding it
  // needs) and keeps nothing of ours after the call.
  packet_->data = static_cast<uint8_t*>(data);
  packet_->size = size;
  const int sent = avcodec_send_packet(context_, packet_);
  packet_->data = nullptr;
  packet_->size = 0;
  if (sent < 0 && sent != AVERROR(EAGAIN)) {
    return;
  }
  if (!ReceivePicture() || !PublishPicture()) {
    ClearPicture();
    av_frame_unref(frame_);
    return;
  }
  DeliverPicture(frame_->width, frame_->height);
}

bool FFmpegDecoder::ReceivePicture() {
  bool have = false;
  while (avcodec_receive_frame(context_, download_) == 0) {
    // A concealed picture shows garbage where data was lost: keep none.
    if ((download_->flags & AV_FRAME_FLAG_CORRUPT) || download_->decode_error_flags != 0) {
      av_frame_unref(download_);
      continue;
    }
    av_frame_unref(frame_);
    av_frame_move_ref(frame_, download_);
    have = true;
  }
  return have;
}

bool FFmpegDecoder::PublishPicture() {
  if (frame_->width <= 0 || frame_->height <= 0) {
    return false;
  }
  const AVFrame* picture = frame_;
  hardware_accelerated_ = frame_->format == AV_PIX_FMT_VAAPI;
  if (hardware_accelerated_) {
    // The surface's NV12 planes, brought to memory; rows are padded.
    download_->format = AV_PIX_FMT_NV12;
    if (av_hwframe_transfer_data(download_, frame_, 0) < 0) {
      return false;
    }
    picture = download_;
  }
  TakeColor(frame_);
  if (picture->format == AV_PIX_FMT_NV12) {
    y_ = picture->data[0];
    uv_ = picture->data[1];
    stride1_ = picture->linesize[0];
    stride2_ = picture->linesize[1];
    return true;
  }
  // Planar pictures are handed on as the decoder left them; the two chroma
  // planes share one stride (FFmpeg's buffer pools always give them one).
  if (IsPlanar420(picture->format) && picture->linesize[0] > 0 && picture->linesize[1] > 0 &&
      picture->linesize[2] == picture->linesize[1]) {
    y_ = picture->data[0];
    u_ = picture->data[1];
    v_ = picture->data[2];
    stride1_ = picture->linesize[0];
    stride2_ = picture->linesize[1];
    return true;
  }
  return PublishConverted(picture);
}

bool FFmpegDecoder::PublishConverted(const AVFrame* frame) {
  const int width = frame->width;
  const int height = frame->height;
  scaler_ =
      sws_getCachedContext(scaler_, width, height, static_cast<AVPixelFormat>(frame->format), width,
                           height, AV_PIX_FMT_NV12, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (scaler_ == nullptr) {
    return false;
  }
  // Keep the stream's range and matrix: the presenter is told which they are.
  const int full = color_range_ == talvor::video::ColorRange::Full ? 1 : 0;
  const int* coefficients = sws_getCoefficients(MatrixCoefficients(frame));
  sws_setColorspaceDetails(scaler_, coefficients, full, coefficients, full, 0, 1 << 16, 1 << 16);
  const int luma_stride = (width + 63) / 64 * 64;
  const int chroma_stride = (2 * ((width + 1) / 2) + 63) / 64 * 64;
  const size_t luma_size = static_cast<size_t>(luma_stride) * height;
  converted_.resize(luma_size + static_cast<size_t>(chroma_stride) * ((height + 1) / 2));
  uint8_t* planes[4] = {converted_.data(), converted_.data() + luma_size, nullptr, nullptr};
  const int strides[4] = {luma_stride, chroma_stride, 0, 0};
  if (sws_scale(scaler_, frame->data, frame->linesize, 0, height, planes, strides) != height) {
    return false;
  }
  y_ = planes[0];
  uv_ = planes[1];
  stride1_ = luma_stride;
  stride2_ = chroma_stride;
  return true;
}

void FFmpegDecoder::TakeColor(const AVFrame* frame) {
  color_range_ = frame->color_range == AVCOL_RANGE_JPEG || frame->format == AV_PIX_FMT_YUVJ420P
                     ? talvor::video::ColorRange::Full
                     : talvor::video::ColorRange::Limited;
  color_matrix_ = talvor::video::ColorMatrixFromCode(MatrixCoefficients(frame), frame->height);
}

std::wstring FFmpegDecoder::device_name() const {
  return hardware_accelerated_ ? vaapi_.Name() : std::wstring();
}

unsigned int FFmpegDecoder::render_node_number() const {
  return hardware_accelerated_ ? vaapi_.render_node_number() : 0;
}

void FFmpegDecoder::Close() {
  ClearPicture();
  av_frame_free(&frame_);
  av_frame_free(&download_);
  av_packet_free(&packet_);
  avcodec_free_context(&context_);
  sws_freeContext(scaler_);
  scaler_ = nullptr;
  vaapi_.Close();
}

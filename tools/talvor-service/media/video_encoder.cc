/*
 * Feeds drawn pictures to a libavcodec encoder and collects the compressed results. Open walks a
 * list of candidate encoders and keeps the first that opens; after that the caller repeats
 * NextPicture, draws, and calls Encode, then ends with Flush. One frame and one packet are
 * allocated up front and reused for every picture, so settings on the frame are renewed each time
 * and packet data is copied out. Encode and Flush both hand over to Receive, which empties the
 * encoder before returning.
 */
#include "media/video_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

namespace service::media {
namespace {

constexpr const char* kAv1Encoders[] = {"libsvtav1", "libaom-av1", "librav1e"};

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof(text));
  return text;
}

// Must run between avcodec_alloc_context3, which creates the private options for that codec, and
// avcodec_open2, which reads them. `bit_rate` has to be set already, as the x264 branch derives
// its buffer from it.
void SetLowLatencyOptions(const std::string& name,
                          const VideoEncoderConfig& config,
                          AVCodecContext* context) {
  void* priv = context->priv_data;
  if (name == "libx264") {
    av_opt_set(priv, "preset", "veryfast", 0);
    av_opt_set(priv, "tune", "zerolatency", 0);
    av_opt_set(priv, "profile", "baseline", 0);
    av_opt_set_int(priv, "forced-idr", 1, 0);
    // The slices asked for (zerolatency would slice by thread), no scene
    // cuts so key frames fall exactly on the interval, headers on every IDR.
    const std::string params =
        "slices=" + std::to_string(config.slices) + ":sliced-threads=0:scenecut=0:repeat-headers=1";
    av_opt_set(priv, "x264-params", params.c_str(), 0);
    // With sliced threads off, more threads would make x264 work on several frames at once and
    // delay its output.
    context->thread_count = 1;
    // A one-second VBV keeps pictures near the mean rate (x264 only: the
    // AV1 wrappers refuse or ignore these with a target bitrate).
    context->rc_max_rate = context->bit_rate;
    context->rc_buffer_size = static_cast<int>(context->bit_rate);
  } else if (name == "libsvtav1") {
    av_opt_set_int(priv, "preset", 12, 0);
    av_opt_set(priv, "svtav1-params", "pred-struct=1:lookahead=0", 0);
  } else if (name == "libaom-av1") {
    av_opt_set(priv, "usage", "realtime", 0);
    av_opt_set_int(priv, "cpu-used", 8, 0);
    av_opt_set_int(priv, "lag-in-frames", 0, 0);
    av_opt_set_int(priv, "row-mt", 1, 0);
    context->thread_count = 4;
    if (config.av1_tile_groups > 1) {
      int log2_columns = 0;
      // tile-columns takes a base-2 logarithm, rounded up here: 4 groups give 2 (four columns),
      // and 3 groups also give 2.
      while ((1 << log2_columns) < config.av1_tile_groups) {
        ++log2_columns;
      }
      av_opt_set_int(priv, "tile-columns", log2_columns, 0);
      const std::string groups = "num-tile-groups=" + std::to_string(config.av1_tile_groups);
      av_opt_set(priv, "aom-params", groups.c_str(), 0);
    }
  } else if (name == "librav1e") {
    av_opt_set_int(priv, "speed", 10, 0);
    av_opt_set(priv, "rav1e-params", "low_latency=true", 0);
  }
  // Without B-frames no picture waits for a later one. Equal bounds on the key-frame distance ask
  // for a fixed interval.
  context->max_b_frames = 0;
  context->gop_size = config.keyframe_interval_frames;
  context->keyint_min = config.keyframe_interval_frames;
}

}  // namespace

std::vector<std::string> VideoEncoder::Av1EncoderNames() {
  std::vector<std::string> names;
  for (const char* name : kAv1Encoders) {
    if (avcodec_find_encoder_by_name(name) != nullptr) {
      names.push_back(name);
    }
  }
  return names;
}

std::unique_ptr<VideoEncoder> VideoEncoder::Open(const VideoEncoderConfig& config,
                                                 std::string* error) {
  // The sizes must be even because 4:2:0 chroma planes have half the width and height.
  if (config.width <= 0 || config.height <= 0 || config.width % 2 || config.height % 2 ||
      config.fps <= 0 || config.bitrate_kbps <= 0 || config.keyframe_interval_frames <= 0) {
    *error = "invalid picture size, rate, bitrate or key-frame interval";
    return nullptr;
  }
  std::vector<std::string> names;
  if (config.codec == VideoCodec::kH264) {
    names = {"libx264"};
  } else if (!config.av1_encoder.empty()) {
    // A named encoder is the only candidate: if it fails, the probe order is not tried.
    names = {config.av1_encoder};
  } else {
    names = Av1EncoderNames();
  }
  *error = "no encoder for the video codec";
  // Each failed candidate overwrites `error`, so the caller sees the last reason; with an empty
  // list the message above stands. Leaving an iteration early destroys `encoder`, which frees
  // whatever it had allocated.
  for (const std::string& name : names) {
    const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str());
    if (codec == nullptr) {
      *error = "encoder " + name + " not in this libavcodec";
      continue;
    }
    std::unique_ptr<VideoEncoder> encoder(new VideoEncoder());
    encoder->name_ = name;
    encoder->context_ = avcodec_alloc_context3(codec);
    encoder->frame_ = av_frame_alloc();
    encoder->packet_ = av_packet_alloc();
    if (encoder->context_ == nullptr || encoder->frame_ == nullptr || encoder->packet_ == nullptr) {
      *error = "out of memory";
      return nullptr;
    }
    AVCodecContext* context = encoder->context_;
    context->width = config.width;
    context->height = config.height;
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick is one picture, so the frame index serves directly as the timestamp: at 30 fps,
    // index 90 is 3 seconds.
    context->time_base = AVRational{1, config.fps};
    context->framerate = AVRational{config.fps, 1};
    context->bit_rate = int64_t{config.bitrate_kbps} * 1000;
    SetLowLatencyOptions(name, config, context);
    const int status = avcodec_open2(context, codec, nullptr);
    if (status < 0) {
      *error = "encoder " + name + " did not open: " + AvError(status);
      continue;
    }
    AVFrame* frame = encoder->frame_;
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = config.width;
    frame->height = config.height;
    // Needs the format and size set above. Rows may be padded for alignment, so drawing has to go
    // by the strides, not the width.
    if (av_frame_get_buffer(frame, 0) < 0) {
      *error = "out of memory";
      return nullptr;
    }
    error->clear();
    return encoder;
  }
  return nullptr;
}

VideoEncoder::~VideoEncoder() {
  av_packet_free(&packet_);
  av_frame_free(&frame_);
  avcodec_free_context(&context_);
}

bool VideoEncoder::NextPicture(PictureView* picture) {
  // The encoder may still hold a reference to the last picture's buffers.
  if (av_frame_make_writable(frame_) < 0) {
    return false;
  }
  // Making the frame writable can move it to new buffers, so the pointers are fetched again for
  // every picture.
  picture->y = frame_->data[0];
  picture->u = frame_->data[1];
  picture->v = frame_->data[2];
  picture->y_stride = frame_->linesize[0];
  picture->uv_stride = frame_->linesize[1];
  picture->width = frame_->width;
  picture->height = frame_->height;
  // PictureView has a single stride for both chroma planes, so differing ones are refused.
  return picture->uv_stride == frame_->linesize[2];
}

bool VideoEncoder::Encode(int64_t frame_index, bool force_key, std::vector<EncodedPicture>* out) {
  frame_->pts = frame_index;
  frame_->pict_type = force_key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
  if (avcodec_send_frame(context_, frame_) < 0) {
    return false;
  }
  return Receive(out);
}

bool VideoEncoder::Flush(std::vector<EncodedPicture>* out) {
  // A null frame starts draining; the encoder takes no further pictures afterwards.
  if (avcodec_send_frame(context_, nullptr) < 0) {
    return false;
  }
  return Receive(out);
}

bool VideoEncoder::Receive(std::vector<EncodedPicture>* out) {
  for (;;) {
    const int status = avcodec_receive_packet(context_, packet_);
    // Both are normal ends: EAGAIN means the encoder wants another picture first, EOF that
    // draining is complete. Reading this far also makes room for the next avcodec_send_frame.
    if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) {
      return true;
    }
    if (status < 0) {
      return false;
    }
    EncodedPicture picture;
    // Taken from the packet, since the output may belong to an earlier picture than the one just
    // sent.
    picture.frame_index = packet_->pts;
    picture.key = packet_->flags & AV_PKT_FLAG_KEY;
    picture.data.assign(packet_->data, packet_->data + packet_->size);
    out->push_back(std::move(picture));
    av_packet_unref(packet_);
  }
}

}  // namespace service::media

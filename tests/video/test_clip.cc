/*
 * Draws synthetic pictures, encodes them with libavcodec and cuts the packets into frames that a
 * decoder can take one at a time. EncodeH264 and EncodeAv1 only name the encoder; Encode draws
 * each picture with MakePicture, sends it, and drains whatever packets are ready into
 * AddH264Packet or AddAv1TemporalUnit. Those two push to frames and produces_picture together, so
 * one index serves both. The drawn pictures stay in the clip as sources, for Psnr to compare with
 * what a decoder returns.
 */
#include "test_clip.h"

#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

namespace test_clip {
namespace {

struct Yuv {
  uint8_t y, u, v;
};

// Limited-range BT.601 white, red, green, blue.
constexpr Yuv kQuadrantColors[4] = {{235, 128, 128}, {81, 90, 240}, {145, 54, 34}, {41, 240, 110}};

// Unsigned arithmetic wraps by definition, so a point gives the same value on every run. The
// shifts fold high bits into the low ones, of which Fill keeps five.
uint32_t Hash(uint32_t x, uint32_t y) {
  uint32_t h = x * 374761393u + y * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}

// The lower half adds 2 and the right half adds 1: at 320×240, (160, 0) gives 1, red, and (159,
// 120) gives 2, green.
Yuv QuadrantAt(const Options& options, int x, int y) {
  const int quadrant = (y >= options.height / 2 ? 2 : 0) + (x >= options.width / 2 ? 1 : 0);
  return kQuadrantColors[quadrant];
}

// Rounds up, so that an odd last column still has a chroma sample: 321 luma columns take 161.
int ChromaWidth(const Options& options) {
  return options.chroma_444 ? options.width : (options.width + 1) / 2;
}

int ChromaHeight(const Options& options) {
  return options.chroma_444 ? options.height : (options.height + 1) / 2;
}

// Writes by index and never grows the planes, so MakePicture must size them first.
void Fill(const Options& options, int t, Picture* picture) {
  const int w = options.width;
  const int h = options.height;
  const int cw = ChromaWidth(options);
  const int ch = ChromaHeight(options);
  const int scale = options.chroma_444 ? 1 : 2;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t value;
      if (options.pattern == Pattern::kQuadrants) {
        value = QuadrantAt(options, x, y).y;
      } else {
        // Halving the coordinates makes 2×2 blocks of texture; the terms in t move them 3 pixels
        // left and 2 up per picture.
        const uint32_t texture = Hash((x + 3 * t) >> 1, (y + 2 * t) >> 1) & 31;
        // The sum lies between 40 and 40 + 127 + 31 = 198, so the cast loses nothing.
        value = static_cast<uint8_t>(40 + ((2 * x + y + 4 * t) & 127) + texture);
      }
      picture->y[static_cast<size_t>(y) * w + x] = value;
    }
  }
  for (int y = 0; y < ch; ++y) {
    for (int x = 0; x < cw; ++x) {
      const size_t i = static_cast<size_t>(y) * cw + x;
      if (options.pattern == Pattern::kQuadrants) {
        // Scaling back to luma coordinates puts the colour edges where the luma edges are: at
        // width 320 in 4:2:0, chroma column 80 asks for luma column 160, the first of the right
        // half.
        const Yuv c = QuadrantAt(options, scale * x, scale * y);
        picture->u[i] = c.u;
        picture->v[i] = c.v;
      } else {
        picture->u[i] = static_cast<uint8_t>(112 + ((x + t) & 31));
        picture->v[i] = static_cast<uint8_t>(112 + ((y + 2 * t) & 31));
      }
    }
  }
}

// Reads a LEB128 number (AV1 §4.10.5); false when it runs past `end`.
bool ReadLeb128(const uint8_t*& p, const uint8_t* end, uint64_t* value) {
  *value = 0;
  // Seven bits per byte, lowest first: 0x96 0x01 gives 22 + (1 << 7) = 150. Eight bytes fill 56
  // bits, so the shift stays within 64.
  for (int i = 0; i < 8; ++i) {
    if (p >= end)
      return false;
    const uint8_t byte = *p++;
    *value |= static_cast<uint64_t>(byte & 0x7F) << (7 * i);
    if (!(byte & 0x80))
      return true;
  }
  return true;
}

// Splits a temporal unit of OBUs with size fields into OBUs without them.
void AddAv1TemporalUnit(const uint8_t* data, size_t size, Clip* clip) {
  const uint8_t* p = data;
  const uint8_t* end = data + size;
  while (p < end) {
    const uint8_t header = *p++;
    const int type = (header >> 3) & 0x0F;
    const bool extension = header & 0x04;
    const bool has_size = header & 0x02;
    // The size flag must go together with the size bytes, or a parser would take payload for a
    // length: 0x0A, a sequence header with a size, becomes 0x08.
    std::vector<uint8_t> obu = {static_cast<uint8_t>(header & ~0x02)};
    if (extension)
      obu.push_back(*p++);
    // An OBU without a size field runs to the end of the unit.
    uint64_t payload = static_cast<uint64_t>(end - p);
    if (has_size && !ReadLeb128(p, end, &payload))
      return;
    obu.insert(obu.end(), p, p + payload);
    p += payload;
    if (type == 2)  // Temporal delimiter: RTP carries none.
      continue;
    // The first sequence header is kept for parameter() and still goes into frames as well, so
    // decoders also meet it in band.
    if (type == 1 && clip->sequence_header.empty())
      clip->sequence_header = obu;
    // Type 6 is a whole frame, type 4 a tile group that follows a separate frame header. Other
    // OBUs, such as the sequence header, complete no picture.
    clip->produces_picture.push_back(type == 6 || type == 4);
    clip->frames.push_back(std::move(obu));
  }
}

// Splits Annex B bytes into NAL units (without start codes).
std::vector<std::vector<uint8_t>> SplitAnnexB(const uint8_t* data, size_t size) {
  std::vector<std::vector<uint8_t>> nals;
  std::vector<size_t> starts;
  // Written as i + 3 <= size because size - 3 would wrap around for fewer than three bytes.
  for (size_t i = 0; i + 3 <= size; ++i) {
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
      starts.push_back(i + 3);
      i += 2;
    }
  }
  for (size_t k = 0; k < starts.size(); ++k) {
    // In 00 00 00 01 the match starts at the second zero, which leaves the first at the end of the
    // unit before. H.264 lets no NAL unit end in a zero byte, so the trimming takes nothing else.
    size_t end = k + 1 < starts.size() ? starts[k + 1] - 3 : size;
    while (end > starts[k] && data[end - 1] == 0)  // The zero of a 4-byte start code.
      --end;
    nals.emplace_back(data + starts[k], data + end);
  }
  return nals;
}

void AddH264Packet(const uint8_t* data, size_t size, Clip* clip) {
  std::vector<uint8_t> frame;
  for (const std::vector<uint8_t>& nal : SplitAnnexB(data, size)) {
    const int type = nal[0] & 0x1F;
    if (type == 7 || type == 8 || type == 6 || type == 9)  // Parameter sets, SEI, AUD.
      continue;
    const uint32_t length = static_cast<uint32_t>(nal.size());
    // Big-endian: a length of 300 becomes 00 00 01 2C.
    const uint8_t prefix[4] = {static_cast<uint8_t>(length >> 24),
                               static_cast<uint8_t>(length >> 16),
                               static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
    frame.insert(frame.end(), prefix, prefix + 4);
    frame.insert(frame.end(), nal.begin(), nal.end());
  }
  // Done before the check for an empty frame, so annex_b also keeps packets that hold nothing but
  // skipped units.
  clip->annex_b.insert(clip->annex_b.end(), data, data + size);
  if (frame.empty())
    return;
  clip->frames.push_back(std::move(frame));
  clip->produces_picture.push_back(true);
}

// A missing encoder or a failed open returns a clip with its size set, no frames and format None.
Clip Encode(const char* encoder_name, const Options& options) {
  av_log_set_level(AV_LOG_QUIET);  // The encoders' statistics are noise here.
  Clip clip;
  clip.width = options.width;
  clip.height = options.height;
  const AVCodec* codec = avcodec_find_encoder_by_name(encoder_name);
  if (codec == nullptr)
    return clip;
  AVCodecContext* context = avcodec_alloc_context3(codec);
  context->width = options.width;
  context->height = options.height;
  // One tick per picture, so the picture's index serves as its pts.
  context->time_base = {1, 30};
  context->framerate = {30, 1};
  const AVPixelFormat pixel_format = options.chroma_444 ? AV_PIX_FMT_YUV444P : AV_PIX_FMT_YUV420P;
  context->pix_fmt = pixel_format;
  context->gop_size = options.key_interval;
  // B-frames would make packets leave in another order than the pictures went in, and frames would
  // no longer line up with sources.
  context->max_b_frames = 0;
  context->color_range = options.full_range ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
  context->colorspace = static_cast<AVColorSpace>(options.colorspace);
  context->thread_count = 4;
  if (options.bit_rate > 0) {
    context->bit_rate = options.bit_rate;
    context->rc_max_rate = options.bit_rate;
    // Counted in bits, so the buffer holds one second at the full rate.
    context->rc_buffer_size = static_cast<int>(options.bit_rate);
  }
  const bool h264 = strcmp(encoder_name, "libx264") == 0;
  if (h264) {
    // Makes libx264 put SPS and PPS in extradata, where they are picked up after the open, and not
    // in the packets.
    context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(context->priv_data, "preset", "veryfast", 0);
    av_opt_set(context->priv_data, "tune", "zerolatency", 0);
    // One slice per picture, as most live encoders send.
    av_opt_set(context->priv_data, "x264-params", "sliced-threads=0", 0);
    if (options.bit_rate == 0)
      av_opt_set(context->priv_data, "crf", "18", 0);
  } else {
    av_opt_set(context->priv_data, "usage", "realtime", 0);
    av_opt_set(context->priv_data, "cpu-used", "8", 0);
    av_opt_set(context->priv_data, "lag-in-frames", "0", 0);
    if (options.bit_rate == 0)
      av_opt_set(context->priv_data, "crf", "20", 0);
  }
  if (avcodec_open2(context, codec, nullptr) < 0) {
    avcodec_free_context(&context);
    return clip;
  }
  if (h264) {
    for (const std::vector<uint8_t>& nal :
         SplitAnnexB(context->extradata, static_cast<size_t>(context->extradata_size))) {
      if ((nal[0] & 0x1F) == 7 && clip.sps.empty())
        clip.sps = nal;
      if ((nal[0] & 0x1F) == 8 && clip.pps.empty())
        clip.pps = nal;
    }
    // The packets lack the parameter sets, so the stream has to start with them to be decodable.
    clip.annex_b.assign(context->extradata, context->extradata + context->extradata_size);
  }
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  auto drain = [&]() {
    // Ends when the encoder wants more input as well as at the end of the stream, so it serves
    // both after each picture and after the flush.
    while (avcodec_receive_packet(context, packet) == 0) {
      if (h264)
        AddH264Packet(packet->data, packet->size, &clip);
      else
        AddAv1TemporalUnit(packet->data, packet->size, &clip);
      av_packet_unref(packet);
    }
  };
  for (int i = 0; i < options.frames; ++i) {
    Picture picture = MakePicture(options, i);
    frame->format = pixel_format;
    frame->width = options.width;
    frame->height = options.height;
    // The frame only borrows the planes. With no reference-counted buffer behind them, libavcodec
    // copies what it keeps, so the picture can be moved into sources afterwards.
    frame->data[0] = picture.y.data();
    frame->data[1] = picture.u.data();
    frame->data[2] = picture.v.data();
    frame->linesize[0] = options.width;
    frame->linesize[1] = frame->linesize[2] = ChromaWidth(options);
    frame->pts = i;
    frame->color_range = context->color_range;
    frame->colorspace = context->colorspace;
    avcodec_send_frame(context, frame);
    drain();
    clip.sources.push_back(std::move(picture));
  }
  // A null frame flushes the encoder; the last drain then collects what it still held.
  avcodec_send_frame(context, nullptr);
  drain();
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&context);
  clip.format = h264 ? talvor::VideoCodingFormat::H264 : talvor::VideoCodingFormat::AV1;
  return clip;
}

}  // namespace

talvor::VideoParameter Clip::parameter() const {
  // The pointers lead into this clip's vectors, so the clip must outlive the returned value and
  // keep those vectors unchanged.
  talvor::VideoParameter p = {};
  if (format == talvor::VideoCodingFormat::H264) {
    p.sps = sps.data();
    p.sps_size = static_cast<int32_t>(sps.size());
    p.pps = pps.data();
    p.pps_size = static_cast<int32_t>(pps.size());
  } else {
    p.header = sequence_header.data();
    p.header_size = static_cast<int32_t>(sequence_header.size());
  }
  return p;
}

Picture MakePicture(const Options& options, int index) {
  Picture picture;
  picture.width = options.width;
  picture.height = options.height;
  const size_t chroma = static_cast<size_t>(ChromaWidth(options)) * ChromaHeight(options);
  picture.y.resize(static_cast<size_t>(options.width) * options.height);
  picture.u.resize(chroma);
  picture.v.resize(chroma);
  Fill(options, index, &picture);
  return picture;
}

Clip EncodeH264(const Options& options) {
  return Encode("libx264", options);
}

Clip EncodeAv1(const Options& options) {
  return Encode("libaom-av1", options);
}

double Psnr(const uint8_t* a, int a_stride, const uint8_t* b, int b_stride, int width, int height) {
  double sum = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double d = static_cast<double>(a[static_cast<size_t>(y) * a_stride + x]) -
                       b[static_cast<size_t>(y) * b_stride + x];
      sum += d * d;
    }
  }
  // Equal planes have no error to divide by and get the cap. Otherwise an error of 1 in every
  // sample gives 48.1 dB, and one of 8 gives 30.1 dB.
  if (sum == 0)
    return 99;
  const double mse = sum / (static_cast<double>(width) * height);
  return std::min(99.0, 10 * std::log10(255.0 * 255.0 / mse));
}

}  // namespace test_clip

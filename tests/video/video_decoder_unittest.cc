/*
 * Decodes clips from test_clip, along with fixed parameter sets and frames, and checks pictures,
 * sizes, colour signalling, refusals and recovery. Most tests go through DecodeClip, which sets
 * codec, format and parameter sets before Open, then feeds one frame at a time and copies each
 * finished picture with CopyPicture. Coding is lossy, so pictures are compared by PSNR or within a
 * small tolerance. Tests about damage, refusal or reopening drive VideoDecoder step by step, and
 * the last one calls the two decoder classes directly to see their callbacks.
 */
#include "video/video_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "support/length_prefixed.h"
#include "test_clip.h"
#include "video/codec/ffmpeg_decoder.h"
#include "video/codec/openh264_decoder.h"
#include "video/linux/probe_frames.h"
#include "video/nv12_chroma.h"

namespace {

using talvor::VideoCodec;
using talvor::VideoCodingFormat;
using talvor::video::ColorMatrix;
using talvor::video::ColorRange;

// A decoded picture copied out of the decoder, rows unpadded, its chroma
// interleaved whichever way the decoder laid it out.
struct Decoded {
  int width = 0;
  int height = 0;
  // A luma row takes width bytes, a chroma row two bytes per pair with the pair count rounded up:
  // 322×182 gives 182 rows of 322 and 91 rows of 2 × 161.
  std::vector<uint8_t> y, uv;
  ColorRange range = ColorRange::Limited;
  ColorMatrix matrix = ColorMatrix::BT601;
};

// Brings both chroma layouts and any stride to one form, so that the comparisons need not know
// which decoder made the picture.
Decoded CopyPicture(const VideoDecoder& decoder) {
  Decoded d;
  d.width = decoder.width();
  d.height = decoder.height();
  const int chroma_width = (d.width + 1) / 2;
  const int chroma_rows = (d.height + 1) / 2;
  const PicturePlanes planes = decoder.planes();
  EXPECT_GE(planes.luma_stride, d.width);
  // Interleaved rows hold Cb and Cr together and need twice the bytes of a planar row.
  EXPECT_GE(planes.chroma_stride, planes.interleaved() ? 2 * chroma_width : chroma_width);
  for (int row = 0; row < d.height; ++row) {
    const uint8_t* line = planes.luma + static_cast<size_t>(row) * planes.luma_stride;
    // Takes width bytes and steps by the stride, which leaves the padding behind.
    d.y.insert(d.y.end(), line, line + d.width);
  }
  d.uv.resize(static_cast<size_t>(2 * chroma_width) * chroma_rows);
  for (int row = 0; row < chroma_rows; ++row) {
    const size_t offset = static_cast<size_t>(row) * planes.chroma_stride;
    uint8_t* pairs = &d.uv[static_cast<size_t>(row) * 2 * chroma_width];
    // In the interleaved layout cb points at the pairs and cr is not read; in the planar one the
    // two rows are merged pair by pair.
    if (planes.interleaved()) {
      std::copy_n(planes.cb + offset, 2 * chroma_width, pairs);
    } else {
      InterleaveChromaRow(planes.cb + offset, planes.cr + offset, pairs, chroma_width);
    }
  }
  d.range = decoder.color_range();
  d.matrix = decoder.color_matrix();
  return d;
}

// Opens `codec` on the clip and decodes every frame, checking that exactly
// the frames that complete a picture produce one.
std::vector<Decoded> DecodeClip(VideoCodec codec, const test_clip::Clip& clip) {
  VideoDecoder decoder;
  // Codec, format and parameter sets are all in place before Open, which is expected to fail when
  // they do not fit together.
  decoder.set_codec(codec);
  decoder.set_coding_format(clip.format);
  decoder.CreateFormatDescription(clip.parameter());
  std::vector<Decoded> pictures;
  if (!decoder.Open()) {
    ADD_FAILURE() << "open failed";
    return pictures;
  }
  for (size_t i = 0; i < clip.frames.size(); ++i) {
    // Decoding works on a copy, so the clip stays as encoded for a run through another decoder.
    std::vector<uint8_t> frame = clip.frames[i];
    decoder.Decompression(frame.data(), static_cast<int>(frame.size()));
    // Checked for every frame, because an AV1 clip also holds OBUs, such as the sequence header,
    // that must leave the count at 0.
    EXPECT_EQ(decoder.decoded_frame(), clip.produces_picture[i] ? 1 : 0) << "frame " << i;
    if (decoder.decoded_frame() == 1)
      pictures.push_back(CopyPicture(decoder));
  }
  decoder.Close();
  return pictures;
}

// The interleaved chroma of a planar source picture.
std::vector<uint8_t> InterleavedChroma(const test_clip::Picture& p) {
  // Has one pair per source chroma sample, so it matches a decoded picture only for 4:2:0 sources.
  std::vector<uint8_t> uv;
  for (size_t i = 0; i < p.u.size(); ++i) {
    uv.push_back(p.u[i]);
    uv.push_back(p.v[i]);
  }
  return uv;
}

// Uses the width of `a` as the stride of both planes, so `y` must be unpadded and of the same
// size.
double LumaPsnr(const Decoded& a, const std::vector<uint8_t>& y) {
  return test_clip::Psnr(a.y.data(), a.width, y.data(), a.width, a.width, a.height);
}

// Measures Cb and Cr together as one plane of bytes; at 322×182 that is 322 bytes by 91 rows.
double ChromaPsnr(const Decoded& a, const std::vector<uint8_t>& uv) {
  const int bytes = 2 * ((a.width + 1) / 2);
  return test_clip::Psnr(a.uv.data(), bytes, uv.data(), bytes, bytes, (a.height + 1) / 2);
}

// Tells apart just the two entries of kH264Families; any other value would read as OpenH264.
const char* FamilyName(VideoCodec codec) {
  return codec == VideoCodec::FFmpeg ? "FFmpeg" : "OpenH264";
}

constexpr VideoCodec kH264Families[] = {VideoCodec::FFmpeg, VideoCodec::OpenH264};

// Top left white, top right red, bottom left green, bottom right blue, as
// test_clip::Pattern::kQuadrants draws them: the picture is upright and
// unmirrored, its chroma in Cb, Cr order.
void ExpectQuadrants(const Decoded& d) {
  // The probes sit in the middle of each quadrant, away from the edges, where lossy coding
  // disturbs the values most. A swap of Cb and Cr would show in red, 90 against 240.
  const int cw = (d.width + 1) / 2;
  const struct {
    int x, y;
    uint8_t luma, cb, cr;
  } probes[] = {{d.width / 4, d.height / 4, 235, 128, 128},
                {3 * d.width / 4, d.height / 4, 81, 90, 240},
                {d.width / 4, 3 * d.height / 4, 145, 54, 34},
                {3 * d.width / 4, 3 * d.height / 4, 41, 240, 110}};
  for (const auto& p : probes) {
    EXPECT_NEAR(d.y[static_cast<size_t>(p.y) * d.width + p.x], p.luma, 3);
    // Halves both coordinates and counts two bytes per pair: at 320×240 the top right probe (240,
    // 60) gives 30 × 320 + 2 × 120 = 9840.
    const size_t c = static_cast<size_t>(p.y / 2) * 2 * cw + 2 * (p.x / 2);
    EXPECT_NEAR(d.uv[c], p.cb, 3);
    EXPECT_NEAR(d.uv[c + 1], p.cr, 3);
  }
}

// H.264 codes whole 16×16 macroblocks and crops the rest, so 1080 rows are coded as 1088. The size
// checks fail if a decoder reports the coded size, and the PSNR checks if it mixes padding into
// the rows.
TEST(VideoDecoderTest, H264QuadrantsDecodeUprightToNv12AtPaddedSizes) {
  // 322×182 has odd chroma widths and rows that both decoders pad.
  const int sizes[][2] = {{320, 240}, {322, 182}, {1920, 1080}};
  for (const auto& size : sizes) {
    test_clip::Options options;
    options.width = size[0];
    options.height = size[1];
    options.frames = 2;
    options.pattern = test_clip::Pattern::kQuadrants;
    const test_clip::Clip clip = test_clip::EncodeH264(options);
    ASSERT_FALSE(clip.frames.empty());
    for (VideoCodec codec : kH264Families) {
      SCOPED_TRACE(std::string(FamilyName(codec)) + " " + std::to_string(size[0]));
      const std::vector<Decoded> pictures = DecodeClip(codec, clip);
      ASSERT_EQ(pictures.size(), clip.sources.size());
      // The last picture follows another one, so an error carried over from the first would show
      // here too.
      const Decoded& d = pictures.back();
      EXPECT_EQ(d.width, size[0]);
      EXPECT_EQ(d.height, size[1]);
      EXPECT_GT(LumaPsnr(d, clip.sources.back().y), 40);
      EXPECT_GT(ChromaPsnr(d, InterleavedChroma(clip.sources.back())), 40);
      ExpectQuadrants(d);
    }
  }
}

// The source has chroma at full resolution while CopyPicture reads it at half, so ChromaPsnr has
// no matching plane. ExpectQuadrants checks the converted chroma by its colours.
TEST(VideoDecoderTest, FFmpegConvertsOtherLayoutsToNv12) {
  test_clip::Options options;
  options.frames = 2;
  options.pattern = test_clip::Pattern::kQuadrants;
  options.chroma_444 = true;
  const test_clip::Clip clip = test_clip::EncodeH264(options);
  ASSERT_FALSE(clip.frames.empty());
  const std::vector<Decoded> pictures = DecodeClip(VideoCodec::FFmpeg, clip);
  ASSERT_EQ(pictures.size(), 2u);
  EXPECT_GT(LumaPsnr(pictures[1], clip.sources[1].y), 40);
  ExpectQuadrants(pictures[1]);
  EXPECT_EQ(pictures[1].range, ColorRange::Limited);
}

TEST(VideoDecoderTest, BothH264DecodersAgree) {
  test_clip::Options options;
  options.width = 640;
  options.height = 360;
  // With at most 30 pictures from one key frame to the next, 45 pictures include a second key
  // frame in mid-stream, besides the predicted pictures.
  options.frames = 45;
  options.key_interval = 30;
  const test_clip::Clip clip = test_clip::EncodeH264(options);
  ASSERT_EQ(clip.frames.size(), 45u);
  const std::vector<Decoded> ffmpeg = DecodeClip(VideoCodec::FFmpeg, clip);
  const std::vector<Decoded> openh264 = DecodeClip(VideoCodec::OpenH264, clip);
  ASSERT_EQ(ffmpeg.size(), clip.sources.size());
  ASSERT_EQ(openh264.size(), clip.sources.size());
  for (size_t i = 0; i < ffmpeg.size(); ++i) {
    SCOPED_TRACE("picture " + std::to_string(i));
    // H.264 fixes the decoded result, so two decoders must be closer to each other (40 dB) than
    // either is to the source, from which the encoder has already departed (30 dB).
    EXPECT_GT(LumaPsnr(ffmpeg[i], openh264[i].y), 40);
    EXPECT_GT(ChromaPsnr(ffmpeg[i], openh264[i].uv), 40);
    // Both decode what was encoded, not merely the same thing.
    EXPECT_GT(LumaPsnr(ffmpeg[i], clip.sources[i].y), 30);
  }
}

// The clip may hold more frames than pictures, as each OBU is a frame of its own. The pictures are
// therefore counted against sources and not against frames.
TEST(VideoDecoderTest, FFmpegDecodesAv1ObusWithoutSizeFields) {
  test_clip::Options options;
  options.width = 320;
  options.height = 240;
  options.frames = 12;
  // Twelve pictures at this interval take in a second key frame.
  options.key_interval = 6;
  const test_clip::Clip clip = test_clip::EncodeAv1(options);
  ASSERT_FALSE(clip.frames.empty()) << "no AV1 encoder (libaom-av1) in libavcodec";
  ASSERT_FALSE(clip.sequence_header.empty());
  const std::vector<Decoded> pictures = DecodeClip(VideoCodec::FFmpeg, clip);
  ASSERT_EQ(pictures.size(), clip.sources.size());
  for (size_t i = 0; i < pictures.size(); ++i) {
    EXPECT_EQ(pictures[i].width, 320);
    EXPECT_EQ(pictures[i].height, 240);
    EXPECT_GT(LumaPsnr(pictures[i], clip.sources[i].y), 30) << i;
    EXPECT_GT(ChromaPsnr(pictures[i], InterleavedChroma(clip.sources[i])), 30) << i;
  }
}

// Where the stream names a matrix, some cases name the one that the picture size would not
// suggest: BT.709 at 240 rows, BT.601 at 720. A decoder that went by size alone would fail them.
TEST(VideoDecoderTest, ReportsTheStreamsColourSignalling) {
  struct Case {
    int width, height;
    bool full_range;
    int colorspace;  // H.273 matrix_coefficients written by the encoder.
    ColorRange range;
    ColorMatrix matrix;
  } cases[] = {
      // Untagged libx264 streams: limited range, matrix by picture size.
      {320, 240, false, 2, ColorRange::Limited, ColorMatrix::BT601},
      {1280, 720, false, 2, ColorRange::Limited, ColorMatrix::BT709},
      {320, 240, true, 1, ColorRange::Full, ColorMatrix::BT709},
      {1280, 720, false, 6, ColorRange::Limited, ColorMatrix::BT601},
      {320, 240, false, 9, ColorRange::Limited, ColorMatrix::BT2020},
  };
  for (const Case& c : cases) {
    test_clip::Options options;
    options.width = c.width;
    options.height = c.height;
    options.frames = 1;
    options.full_range = c.full_range;
    options.colorspace = c.colorspace;
    const test_clip::Clip h264 = test_clip::EncodeH264(options);
    const test_clip::Clip av1 = test_clip::EncodeAv1(options);
    const struct {
      VideoCodec codec;
      // A reference, so the clips encoded above must live as long as `runs`; OpenH264 gets the
      // H.264 clip only.
      const test_clip::Clip& clip;
    } runs[] = {
        {VideoCodec::FFmpeg, h264}, {VideoCodec::OpenH264, h264}, {VideoCodec::FFmpeg, av1}};
    for (const auto& run : runs) {
      SCOPED_TRACE(std::string(FamilyName(run.codec)) +
                   (run.clip.format == VideoCodingFormat::AV1 ? " AV1" : " H.264") + " height " +
                   std::to_string(c.height) + " colorspace " + std::to_string(c.colorspace));
      const std::vector<Decoded> pictures = DecodeClip(run.codec, run.clip);
      // Stops before pictures[0] is read if the open failed or no picture came out.
      ASSERT_EQ(pictures.size(), 1u);
      EXPECT_EQ(pictures[0].range, c.range);
      EXPECT_EQ(pictures[0].matrix, c.matrix);
    }
  }
}

// The default expected is the one for small pictures, the same that the 320×240 streams without a
// matrix get in ReportsTheStreamsColourSignalling.
TEST(VideoDecoderTest, AMatrixCodeOutsideTheTableTakesTheDefault) {
  // The probe's parameter sets with matrix_coefficients 162 (ffmpeg -bsf:v
  // h264_metadata, or av1_metadata, =color_primaries=1:
  // transfer_characteristics=1:matrix_coefficients=162); libdav1d hands such
  // a code on as it is.
  const uint8_t sps[] = {0x67, 0x64, 0x00, 0x0a, 0xac, 0xb4, 0x21, 0x36, 0x02,
                         0xd4, 0x04, 0x06, 0x89, 0x00, 0x00, 0x03, 0x00, 0x01,
                         0x00, 0x00, 0x03, 0x00, 0x32, 0x8f, 0x12, 0x26, 0xa0};
  const uint8_t sequence_header[] = {0x08, 0x00, 0x00, 0x00, 0x02, 0xaf, 0xff,
                                     0x9b, 0x5f, 0x22, 0x02, 0x03, 0x44, 0x08};
  // Both parameters only point into arrays, which stay alive until the decoders are done.
  talvor::VideoParameter h264 = {};
  h264.sps = sps;
  h264.sps_size = sizeof(sps);
  h264.pps = probe_frames::kH264Pps;
  h264.pps_size = sizeof(probe_frames::kH264Pps);
  talvor::VideoParameter av1 = {};
  av1.header = sequence_header;
  av1.header_size = sizeof(sequence_header);
  // The frame goes in as stored, so kH264Idr must already carry its length prefix.
  const std::vector<uint8_t> idr(std::begin(probe_frames::kH264Idr),
                                 std::end(probe_frames::kH264Idr));
  const std::vector<uint8_t> av1_frame(std::begin(probe_frames::kAv1Frame),
                                       std::end(probe_frames::kAv1Frame));
  const struct {
    const char* what;
    VideoCodec codec;
    VideoCodingFormat format;
    talvor::VideoParameter parameter;
    std::vector<std::vector<uint8_t>> frames;
  } cases[] = {
      {"FFmpeg H.264", VideoCodec::FFmpeg, VideoCodingFormat::H264, h264, {idr}},
      {"OpenH264", VideoCodec::OpenH264, VideoCodingFormat::H264, h264, {idr}},
      {"FFmpeg AV1",
       VideoCodec::FFmpeg,
       VideoCodingFormat::AV1,
       av1,
       {{std::begin(sequence_header), std::end(sequence_header)}, av1_frame}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    VideoDecoder decoder;
    decoder.set_codec(c.codec);
    decoder.set_coding_format(c.format);
    decoder.CreateFormatDescription(c.parameter);
    ASSERT_TRUE(decoder.Open());
    for (std::vector<uint8_t> frame : c.frames)
      decoder.Decompression(frame.data(), static_cast<int>(frame.size()));
    // Looks at the last frame alone: the AV1 case first feeds the sequence header, which completes
    // no picture.
    ASSERT_EQ(decoder.decoded_frame(), 1);
    EXPECT_EQ(decoder.color_matrix(), ColorMatrix::BT601);  // 64 rows.
  }
}

// Damage done to a coded frame on its way in.
std::vector<uint8_t> Damage(const std::vector<uint8_t>& frame, int kind) {
  // Changes a copy, so the clip serves every kind and both decoders. Frames must have at least the
  // four bytes of a prefix; an unknown kind returns the frame as it was.
  std::vector<uint8_t> damaged = frame;
  switch (kind) {
    case 0:  // Truncated: the second half lost.
      // The prefix still states the old length, so it promises more than is left.
      damaged.resize(frame.size() / 2);
      break;
    case 1:  // Length prefix claims more bytes than follow.
      // Sets the two high bytes of a big-endian length, which makes it at least 0x00100000, or
      // 1048576 bytes. That is far more than a whole uncoded 320×240 picture, which takes 115200.
      damaged[0] = 0x00;
      damaged[1] = 0x10;
      break;
    case 2:  // Only a length prefix.
      damaged.resize(4);
      break;
    case 3:  // Noise.
      // Starts behind the prefix, so the length stays right and only the content is wrong. The
      // formula repeats on every run: i = 4 gives 611, stored as 99.
      for (size_t i = 4; i < damaged.size(); ++i)
        damaged[i] = static_cast<uint8_t>(i * 151 + 7);
      break;
  }
  return damaged;
}

TEST(VideoDecoderTest, DamagedFramesYieldNoPictureAndDecodingRecoversAtTheNextKeyFrame) {
  test_clip::Options options;
  options.frames = 12;
  // Makes frame 6 a key frame, which the recovery below depends on.
  options.key_interval = 6;
  const test_clip::Clip clip = test_clip::EncodeH264(options);
  // One frame per picture, so the same index finds a frame and its source.
  ASSERT_EQ(clip.frames.size(), 12u);
  for (VideoCodec codec : kH264Families) {
    for (int kind = 0; kind < 4; ++kind) {
      SCOPED_TRACE(std::string(FamilyName(codec)) + " damage " + std::to_string(kind));
      // A new decoder for each kind, so no case profits from pictures or state left by the one
      // before.
      VideoDecoder decoder;
      decoder.set_codec(codec);
      decoder.set_coding_format(VideoCodingFormat::H264);
      decoder.CreateFormatDescription(clip.parameter());
      ASSERT_TRUE(decoder.Open());
      // Frame 0 is the key frame; damage it, then feed its P frames.
      std::vector<uint8_t> damaged = Damage(clip.frames[0], kind);
      decoder.Decompression(damaged.data(), static_cast<int>(damaged.size()));
      EXPECT_EQ(decoder.decoded_frame(), 0);
      // The next key frame (6) decodes whole.
      std::vector<uint8_t> key = clip.frames[6];
      // Frames 1 to 5 are not fed, so the decoder goes straight from the damaged key frame to a
      // whole one and must produce a picture at once.
      decoder.Decompression(key.data(), static_cast<int>(key.size()));
      ASSERT_EQ(decoder.decoded_frame(), 1);
      EXPECT_GT(LumaPsnr(CopyPicture(decoder), clip.sources[6].y), 30);
      // A damaged P frame yields nothing either.
      damaged = Damage(clip.frames[7], kind);
      // Unlike the first damaged frame, this one meets a decoder that has a good picture in hand;
      // it must not present that picture again as a new one.
      decoder.Decompression(damaged.data(), static_cast<int>(damaged.size()));
      EXPECT_EQ(decoder.decoded_frame(), 0);
      // Nothing at all: no picture, no crash.
      decoder.Decompression(nullptr, 0);
      EXPECT_EQ(decoder.decoded_frame(), 0);
    }
  }
}

TEST(VideoDecoderTest, OpenSucceedsOnlyForADecoderOfTheFormat) {
  test_clip::Options options;
  options.frames = 1;
  const test_clip::Clip h264 = test_clip::EncodeH264(options);
  const test_clip::Clip av1 = test_clip::EncodeAv1(options);
  const talvor::VideoParameter empty = {};
  talvor::VideoParameter swapped = h264.parameter();  // PPS where the SPS belongs.
  // Pointer and size are swapped together, so each set stays whole and only its place is wrong.
  std::swap(swapped.sps, swapped.pps);
  std::swap(swapped.sps_size, swapped.pps_size);
  talvor::VideoParameter not_a_sequence_header = av1.parameter();
  // The last OBU of a clip with one picture is not its sequence header, though it is a valid OBU.
  // The copy must outlive the decoders, since the parameter only points into it.
  std::vector<uint8_t> frame_obu = av1.frames.back();
  not_a_sequence_header.header = frame_obu.data();
  not_a_sequence_header.header_size = static_cast<int32_t>(frame_obu.size());
  const struct {
    const char* what;
    VideoCodec codec;
    VideoCodingFormat format;
    // Holds pointers into the clips and frame_obu above, which live to the end of the test.
    talvor::VideoParameter parameter;
    bool opens;
  } cases[] = {
      {"FFmpeg H.264", VideoCodec::FFmpeg, VideoCodingFormat::H264, h264.parameter(), true},
      {"OpenH264 H.264", VideoCodec::OpenH264, VideoCodingFormat::H264, h264.parameter(), true},
      {"FFmpeg AV1", VideoCodec::FFmpeg, VideoCodingFormat::AV1, av1.parameter(), true},
      {"no family", VideoCodec::None, VideoCodingFormat::H264, h264.parameter(), false},
      {"another platform's family", VideoCodec::VideoToolbox, VideoCodingFormat::H264,
       h264.parameter(), false},
      {"OpenH264 AV1", VideoCodec::OpenH264, VideoCodingFormat::AV1, av1.parameter(), false},
      {"FFmpeg without format", VideoCodec::FFmpeg, VideoCodingFormat::None, h264.parameter(),
       false},
      {"FFmpeg H.264 empty", VideoCodec::FFmpeg, VideoCodingFormat::H264, empty, false},
      {"OpenH264 H.264 empty", VideoCodec::OpenH264, VideoCodingFormat::H264, empty, false},
      {"FFmpeg H.264 swapped", VideoCodec::FFmpeg, VideoCodingFormat::H264, swapped, false},
      {"OpenH264 H.264 swapped", VideoCodec::OpenH264, VideoCodingFormat::H264, swapped, false},
      {"FFmpeg AV1 from SPS", VideoCodec::FFmpeg, VideoCodingFormat::AV1, h264.parameter(), false},
      {"FFmpeg AV1 frame OBU", VideoCodec::FFmpeg, VideoCodingFormat::AV1, not_a_sequence_header,
       false},
  };
  for (const auto& c : cases) {
    VideoDecoder decoder;
    decoder.set_codec(c.codec);
    decoder.set_coding_format(c.format);
    decoder.CreateFormatDescription(c.parameter);
    // A refusal has to come from Open itself, before any frame is fed. The check does not stop the
    // test, so one run reports every case that fails.
    EXPECT_EQ(decoder.Open(), c.opens) << c.what;
    // Runs after refused opens too, so Close must cope with a decoder that never opened.
    decoder.Close();
  }
}

// SPS of an 8192×4368 picture, 139776 macroblocks (ffmpeg CLI: lavfi color
// source, one frame, libx264 preset veryfast, tune zerolatency): past the 139264 of H.264's
// largest level. A description with it made FFmpeg allocate gigabytes for
// the first frame.
constexpr uint8_t kOversizedSps[] = {0x67, 0x64, 0x00, 0x3e, 0xac, 0xb4, 0x00, 0x40, 0x00,
                                     0x11, 0x1d, 0x80, 0x88, 0x00, 0x00, 0x03, 0x00, 0x08,
                                     0x00, 0x00, 0x03, 0x01, 0x94, 0x78, 0x40, 0x21, 0x50};

// The probe's key frame behind the given SPS and the probe's PPS, in band.
std::vector<uint8_t> KeyFrameBehind(const uint8_t* sps, size_t sps_size) {
  // SPS and PPS get their prefixes here, while kH264Idr already has one and is appended as it is.
  std::vector<uint8_t> frame;
  AppendLengthPrefixed(sps, sps_size, &frame);
  AppendLengthPrefixed(probe_frames::kH264Pps, sizeof(probe_frames::kH264Pps), &frame);
  frame.insert(frame.end(), std::begin(probe_frames::kH264Idr), std::end(probe_frames::kH264Idr));
  return frame;
}

TEST(VideoDecoderTest, APictureBeyondTheLargestLevelIsRefusedInTheDescriptionAndInBand) {
  talvor::VideoParameter probe = {};
  probe.sps = probe_frames::kH264Sps;
  probe.sps_size = sizeof(probe_frames::kH264Sps);
  probe.pps = probe_frames::kH264Pps;
  probe.pps_size = sizeof(probe_frames::kH264Pps);
  // Differs from the probe in the SPS alone, so a refusal can only come from that. The picture has
  // 512 × 273 macroblocks, one row more than the 512 × 272 = 139264 allowed.
  talvor::VideoParameter oversized = probe;
  oversized.sps = kOversizedSps;
  oversized.sps_size = sizeof(kOversizedSps);
  for (VideoCodec codec : kH264Families) {
    VideoDecoder decoder;
    decoder.set_codec(codec);
    decoder.set_coding_format(VideoCodingFormat::H264);
    decoder.CreateFormatDescription(oversized);
    EXPECT_FALSE(decoder.Open()) << FamilyName(codec);
    decoder.Close();

    // Replaces the description on the same decoder object; codec and format stay set from before,
    // and the refused Open must not stand in the way.
    decoder.CreateFormatDescription(probe);
    ASSERT_TRUE(decoder.Open()) << FamilyName(codec);
    // The description is now acceptable, so the size has to be checked again when a new SPS
    // arrives inside a frame.
    std::vector<uint8_t> frame = KeyFrameBehind(kOversizedSps, sizeof(kOversizedSps));
    decoder.Decompression(frame.data(), static_cast<int>(frame.size()));
    EXPECT_EQ(decoder.decoded_frame(), 0) << FamilyName(codec);
    // The same frame with only the SPS exchanged. It must replace the oversized one, so the
    // refusal may not leave the decoder stuck.
    frame = KeyFrameBehind(probe_frames::kH264Sps, sizeof(probe_frames::kH264Sps));
    decoder.Decompression(frame.data(), static_cast<int>(frame.size()));
    EXPECT_EQ(decoder.decoded_frame(), 1) << FamilyName(codec) << ": recovers at a key frame";
    decoder.Close();
  }
}

// Follows one VideoDecoder through open, close, a refused open and a reopen with another family,
// to show what each step keeps and what it drops.
TEST(VideoDecoderTest, CloseDropsTheDecoderAndLaterFramesAreIgnored) {
  test_clip::Options options;
  options.frames = 2;
  const test_clip::Clip clip = test_clip::EncodeH264(options);
  VideoDecoder decoder;
  decoder.set_codec(VideoCodec::FFmpeg);
  decoder.set_coding_format(VideoCodingFormat::H264);
  decoder.CreateFormatDescription(clip.parameter());
  ASSERT_TRUE(decoder.Open());
  std::vector<uint8_t> frame = clip.frames[0];
  decoder.Decompression(frame.data(), static_cast<int>(frame.size()));
  ASSERT_EQ(decoder.decoded_frame(), 1);
  EXPECT_NE(decoder.y(), nullptr);
  decoder.Close();
  // Close withdraws the plane pointers and the stride, so callers must not hold on to values they
  // read earlier.
  EXPECT_EQ(decoder.y(), nullptr);
  EXPECT_EQ(decoder.uv(), nullptr);
  EXPECT_EQ(decoder.u(), nullptr);
  EXPECT_EQ(decoder.v(), nullptr);
  EXPECT_EQ(decoder.stride1(), 0);
  frame = clip.frames[1];
  // With the decoder gone the call returns without resetting the count, which still shows 1 from
  // frame 0. After Close that value says nothing about a new picture.
  decoder.Decompression(frame.data(), static_cast<int>(frame.size()));
  EXPECT_EQ(decoder.decoded_frame(), 1);  // Untouched: no decoder ran.
  decoder.Close();
  // A family without a decoder opens nothing once the old one is gone.
  decoder.set_codec(VideoCodec::None);
  // Format and description are still those that opened before, so the family alone causes the
  // refusal.
  EXPECT_FALSE(decoder.Open());
  // And the front reopens with a fresh decoder of its family.
  decoder.set_codec(VideoCodec::OpenH264);
  // Only the codec was set again: format and description outlast both Close and the failed Open.
  ASSERT_TRUE(decoder.Open());
  // Starts again from the key frame, because the new decoder has no earlier picture that frame 1
  // could refer to.
  frame = clip.frames[0];
  decoder.Decompression(frame.data(), static_cast<int>(frame.size()));
  EXPECT_EQ(decoder.decoded_frame(), 1);
}

// Records the order of the callbacks a decoder makes.
class CallRecorder : public DecoderCallback {
 public:
  // Each callback adds a word and a space to one string, so a single comparison covers the order,
  // the number and the values of the calls.
  void OnDecodedWidth(int width) override { calls += "W" + std::to_string(width) + " "; }
  void OnDecodedHeight(int height) override { calls += "H" + std::to_string(height) + " "; }
  // Recorded although the expected strings lack it, so a decoder that reported a format here would
  // fail the test.
  void OnVideoFormat(talvor::VideoFormat) override { calls += "format "; }
  // Answers a decoder's query with a fixed format and records nothing, so the number of queries
  // does not affect the result.
  talvor::VideoFormat OnVideoFormat() override { return talvor::VideoFormat::NV12; }
  void OnDecodedFrame() override { calls += "F "; }
  void OnResetDecodedFrame() override { calls += "reset "; }
  std::string calls;
};

// Calls the decoder class without the VideoDecoder front, so the recorder sees the callbacks
// themselves. Open gets the recorder's address, and Close runs while the recorder still exists.
template <typename Decoder>
std::string DecodeCalls(const test_clip::Clip& clip) {
  Decoder decoder;
  decoder.set_coding_format(VideoCodingFormat::H264);
  CallRecorder recorder;
  EXPECT_TRUE(decoder.Open(&recorder, clip.parameter()));
  std::vector<uint8_t> frame = clip.frames[0];
  decoder.Decompression(frame.data(), static_cast<int>(frame.size()));
  // Two bytes cannot even hold the 4-byte length prefix. The call must still send its reset, so
  // that the picture before does not count as new.
  decoder.Decompression(frame.data(), 2);  // Too short to be anything.
  decoder.Close();
  return recorder.calls;
}

TEST(VideoDecoderTest, ReportsSizeThenPictureAfterTheReset) {
  test_clip::Options options;
  options.width = 1920;
  options.height = 1080;
  options.frames = 1;
  const test_clip::Clip clip = test_clip::EncodeH264(options);
  // The first frame yields everything up to F and the short one the last reset. The size comes
  // before the picture, so a receiver can prepare for it, and the height is the visible 1080, not
  // the coded 1088.
  EXPECT_EQ(DecodeCalls<FFmpegDecoder>(clip), "reset W1920 H1080 F reset ");
  EXPECT_EQ(DecodeCalls<OpenH264Decoder>(clip), "reset W1920 H1080 F reset ");
}

}  // namespace

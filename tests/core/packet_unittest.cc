/*
 * Pins what the packet definitions give their users: the family and format each decoder name
 * selects, the integers behind the enumerators, how a frame is filled from raw bytes, and what a
 * reset statistics record holds.
 */
#include "packet.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using talvor::VideoCodec;
using talvor::VideoCodingFormat;

// Names are matched whole and with case: a lower-case name, a trailing space or an extra digit
// gives None for both fields, just as the empty name does.
TEST(PacketTest, DecoderNamesMapToFamilyAndFormat) {
  struct Case {
    const char* name;
    VideoCodec codec;
    VideoCodingFormat format;
  } cases[] = {
      {"AMF_AV1", VideoCodec::AMF, VideoCodingFormat::AV1},
      {"AMF_H264", VideoCodec::AMF, VideoCodingFormat::H264},
      {"MFX_AV1", VideoCodec::MFX, VideoCodingFormat::AV1},
      {"MFX_H264", VideoCodec::MFX, VideoCodingFormat::H264},
      {"NVDEC_AV1", VideoCodec::NVDEC, VideoCodingFormat::AV1},
      {"NVDEC_H264", VideoCodec::NVDEC, VideoCodingFormat::H264},
      {"VT_AV1", VideoCodec::VideoToolbox, VideoCodingFormat::AV1},
      {"VT_H264", VideoCodec::VideoToolbox, VideoCodingFormat::H264},
      {"OpenH264", VideoCodec::OpenH264, VideoCodingFormat::H264},
      {"FFMPEG_H264", VideoCodec::FFmpeg, VideoCodingFormat::H264},
      {"FFMPEG_AV1", VideoCodec::FFmpeg, VideoCodingFormat::AV1},
      {"", VideoCodec::None, VideoCodingFormat::None},
      {"vt_h264", VideoCodec::None, VideoCodingFormat::None},
      {"VT_H264 ", VideoCodec::None, VideoCodingFormat::None},
      {"OpenH2641", VideoCodec::None, VideoCodingFormat::None},
  };
  for (const Case& c : cases) {
    const talvor::DecoderSelection selection = talvor::SelectDecoder(c.name);
    EXPECT_EQ(selection.codec, c.codec) << c.name;
    EXPECT_EQ(selection.coding_format, c.format) << c.name;
  }
}

// Compared as plain integers, so that inserting or reordering enumerators fails here instead of
// silently changing the numbers.
TEST(PacketTest, EnumeratorsKeepTheirWireValues) {
  EXPECT_EQ(static_cast<int>(talvor::MediaType::Video), 2);
  EXPECT_EQ(static_cast<int>(talvor::StreamType::Playback), 1);
  EXPECT_EQ(static_cast<int>(VideoCodingFormat::AV1), 3);
  EXPECT_EQ(static_cast<int>(VideoCodec::OpenH264), 6);
  EXPECT_EQ(static_cast<int>(VideoCodec::VideoToolbox), 7);
  EXPECT_EQ(static_cast<int>(VideoCodec::FFmpeg), 8);
}

TEST(PacketTest, NewFrameCopiesBytesAndZeroFillsTheRest) {
  const uint8_t bytes[] = {1, 2, 3};
  const talvor::FramePtr frame =
      talvor::NewFrame(talvor::MediaType::Audio, bytes, sizeof(bytes), 960);
  ASSERT_NE(frame, nullptr);
  // A different address shows that the frame holds its own copy and does not depend on the
  // caller's array staying alive.
  ASSERT_NE(frame->data, bytes);
  EXPECT_EQ(memcmp(frame->data, bytes, 3), 0);
  EXPECT_EQ(frame->size, 3u);
  EXPECT_EQ(frame->timestamp, 960u);
  EXPECT_EQ(frame->position, 0);
  EXPECT_EQ(frame->arrival_time, 0.0);
  EXPECT_EQ(frame->obu_type, 0);
  EXPECT_EQ(frame->nal_type, 0);
  // A null frame handed straight to the deleter must do nothing.
  talvor::FrameDeleter()(nullptr);
}

TEST(PacketTest, ResetStatsRecordIsEmpty) {
  talvor::PlayerStats stats;
  // Sets every bit first, so that a field the assignment failed to reset would show up as nonzero.
  memset(&stats, 0xFF, sizeof(stats));
  stats = talvor::PlayerStats{};
  EXPECT_STREQ(stats.audio_codec, "");
  EXPECT_STREQ(stats.video_codec, "");
  EXPECT_EQ(stats.byte_per_second, 0u);
  EXPECT_EQ(stats.video_frame_per_second, 0);
}

}  // namespace

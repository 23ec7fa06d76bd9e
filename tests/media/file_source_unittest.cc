// --input: files made for the test with the ffmpeg tool (libx264 and
// libopus from lavfi sources), read back through the file source.

#include "media/file_source.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "media/bitstream.h"
#include "media/media_session.h"

namespace service::media {
namespace {

// Reads back two short clips that ffmpeg makes once for the whole suite, the same pictures and
// sound in MP4 and in MPEG-TS. The tests share the clips through the static dir_ and only read
// them: one probes both containers, one pulls units from a looping source, and one cuts the MP4
// into two adjoining playback windows. The expected numbers follow from the ffmpeg arguments: 3 s
// at 25 pictures a second is 75 pictures, 90000 / 25 = 3600 ticks apart.
class FileSourceTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array, not a
    // pointer to a literal.
    char dir[] = "/tmp/talvor-media-file.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    // 3 s of 320x240 at 25 pictures a second with a key frame every 25, and
    // 20 ms Opus frames; MP4 stores H.264 length-prefixed with an avcC
    // record, MPEG-TS as Annex B.
    for (const char* name : {"clip.mp4", "clip.ts"}) {
      const std::string command =
          "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=320x240:rate=25 "
          "-f lavfi -i sine=frequency=440:sample_rate=48000 -t 3 -c:v libx264 -preset ultrafast "
          "-bf 0 -g 25 -c:a libopus -frame_duration 20 -ac 2 " +
          dir_ + "/" + name;
      ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
  }
  static void TearDownTestSuite() {
    std::remove((dir_ + "/clip.mp4").c_str());
    std::remove((dir_ + "/clip.ts").c_str());
    // rmdir removes only an empty directory, so both clips have to go first.
    rmdir(dir_.c_str());
  }
  static std::string dir_;
};
std::string FileSourceTest::dir_;

TEST_F(FileSourceTest, ProbesEitherH264Form) {
  for (const char* name : {"clip.mp4", "clip.ts"}) {
    SCOPED_TRACE(name);
    FileProbe probe;
    std::string error;
    ASSERT_TRUE(ProbeFile(dir_ + "/" + name, &probe, &error)) << error;
    EXPECT_EQ(probe.info.video, VideoCodec::kH264);
    EXPECT_TRUE(probe.info.audio);
    EXPECT_EQ(probe.info.width, 320);
    EXPECT_EQ(probe.info.fps, 25);
    ASSERT_FALSE(probe.info.sps.empty());
    EXPECT_EQ(NalType(probe.info.sps[0]), kNalSps);
    ASSERT_FALSE(probe.info.pps.empty());
    EXPECT_EQ(probe.index.video_positions.size(), 75u);
    // 3000 ms / 20 ms = 150 Opus frames; the margin allows for a frame or two more or less at the
    // ends.
    EXPECT_NEAR(static_cast<double>(probe.index.audio_positions.size()), 150, 2);
    EXPECT_NEAR(static_cast<double>(probe.index.duration_ms), 3000, 40);
    EXPECT_TRUE(probe.index.video_keys[0]);
    EXPECT_TRUE(probe.index.video_keys[25]);
    EXPECT_EQ(probe.index.video_positions[1] - probe.index.video_positions[0], 3600);
  }
}

TEST_F(FileSourceTest, KeyFramesCarryParameterSetsAndLiveLoops) {
  FileSourceConfig config;
  config.path = dir_ + "/clip.mp4";
  config.loop = true;
  std::string error;
  std::unique_ptr<FileSource> source = FileSource::Create(config, &error);
  ASSERT_NE(source, nullptr) << error;
  MediaUnit unit;
  int64_t last_video = -1;
  int pictures = 0;
  while (pictures < 200 && source->Next(&unit)) {  // 75 a pass: loops twice.
    if (unit.kind != MediaKind::kVideo) {
      continue;
    }
    ++pictures;
    EXPECT_GT(unit.position, last_video) << "timestamps run on across the loop";
    last_video = unit.position;
    if (unit.key) {
      // At least SPS, PPS and one coded slice, with the parameter sets in front, so that a decoder
      // can start at any key frame.
      ASSERT_GE(unit.parts.size(), 3u);
      EXPECT_EQ(NalType(unit.parts[0][0]), kNalSps);
      EXPECT_EQ(NalType(unit.parts[1][0]), kNalPps);
    }
  }
  EXPECT_EQ(pictures, 200);
  // Stricter than the growing positions checked above: a gap or an overlap at either loop seam
  // would move picture 200 away from 199 * 3600 = 716400.
  EXPECT_EQ(last_video, 199 * 3600);
}

TEST_F(FileSourceTest, PlaybackWindowsOfAFile) {
  MediaOptions options;
  options.input = dir_ + "/clip.mp4";
  options.playback = true;
  options.fast = true;
  std::string error;
  std::unique_ptr<MediaStream> stream = MediaStream::Create(options, &error);
  ASSERT_NE(stream, nullptr) << error;
  SessionRequest request;
  ASSERT_TRUE(RandomChannelParams(0, 111, SrtpSuite::kAesCm128HmacSha1_32, &request.audio));
  ASSERT_TRUE(RandomChannelParams(1, 96, SrtpSuite::kNone, &request.video));
  // Key frames at 0, 1 and 2 s: a window > 1000 <= 3000 starts at the
  // group of pictures after the one at 1 s, which the first window holds.
  request.window = {kGreaterOrEqual, 0, kLessOrEqual, 1000};
  std::unique_ptr<MediaSession> first = stream->NewSession(request, &error);
  ASSERT_NE(first, nullptr) << error;
  request.window = {kGreater, 1000, kLessOrEqual, 3000};
  std::unique_ptr<MediaSession> second = stream->NewSession(request, &error);
  ASSERT_NE(second, nullptr) << error;
  const TimestampRanges& a = first->description().ranges;
  const TimestampRanges& b = second->description().ranges;
  // The window asks for 1000 ms but runs to the end of the group that starts there: pictures 25 to
  // 49, the last at 1960 ms. From picture 0 to 49 is 49 steps.
  EXPECT_EQ(a.video_end - a.video_start, 49 * 3600) << "pictures 0 to 49";
  // Subtracting across sessions works only while both count timestamps from the same base. The
  // second window opens with picture 50, the key frame at 2 s.
  EXPECT_EQ(b.video_start - a.video_end, 3600) << "the next picture";
  // 20 ms at 48 kHz is 960 samples.
  EXPECT_EQ(b.audio_start - a.audio_end, 960) << "the next audio frame";
  EXPECT_EQ(first->description().source.sps, second->description().source.sps);
}

}  // namespace
}  // namespace service::media

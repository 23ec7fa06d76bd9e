// Streams shaped as real encoders and packetisers send them, from the
// development service over 127.0.0.1 to the real player and decoder:
// pictures cut in slices and aggregated in STAP-A packets, parameter sets
// only in the stream, a picture size that changes mid-stream, a picture
// that lost a fragment, and RTP from ffmpeg's and GStreamer's packetisers
// relayed by the service. Each picture reaches the decoder whole, once.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e_harness.h"

namespace {

using e2e_test::Playing;
using handshake_test::Service;

class StreamShapesTest : public testing::Test {
 protected:
  void SetUp() override { e2e_test::SetUpProcess(); }
};

// Every frame handed to the decoder made a picture, and the pictures
// follow each other at 30 fps without a hole.
void ExpectEveryPicture(const Playing& playing) {
  const std::vector<uint32_t> timestamps = playing.viewer.timestamps();
  EXPECT_EQ(playing.viewer.pictures(), playing.viewer.decoded());
  EXPECT_EQ(e2e_test::IrregularSteps(timestamps), std::vector<uint32_t>{});
}

// The newest statistics update's picture size.
std::pair<int, int> ReportedSize(const Playing& playing) {
  const auto updates = playing.player.updates();
  if (updates.empty()) {
    return {0, 0};
  }
  return {updates.back().first.video_width, updates.back().first.video_height};
}

TEST_F(StreamShapesTest, SlicedPicturesInStapAKeepOneConnectionAndEveryPictureShows) {
  service::ServiceConfig config = e2e_test::SmallLiveConfig();
  config.media.slices = 4;
  config.media.aggregate = true;  // Parameter sets and the small slices share STAP-A packets.
  Service service(config);
  Playing playing;
  ASSERT_TRUE(playing.Start(talvor::VideoCodingFormat::H264, 1000));
  // 20 s of pictures at 30 fps.
  ASSERT_TRUE(test_support::WaitUntil([&] { return playing.viewer.pictures() >= 600; },
                                      std::chrono::seconds(30)))
      << playing.viewer.pictures() << " pictures";
  playing.End();
  e2e_test::ExpectNoReconnect(service, playing);
  ExpectEveryPicture(playing);
  // Frames counted as pictures, not slices.
  ASSERT_GE(playing.player.updates().size(), 5u);
  e2e_test::ExpectFramesCounted(playing);
}

TEST_F(StreamShapesTest, WithoutSpropTheDecoderOpensFromTheStream) {
  service::ServiceConfig config = e2e_test::SmallLiveConfig();
  config.media.no_sprop = true;
  config.media.slices = 2;
  Service service(config);
  Playing playing;
  ASSERT_TRUE(playing.Start(talvor::VideoCodingFormat::H264));
  ASSERT_TRUE(test_support::WaitUntil([&] { return playing.viewer.pictures() >= 60; },
                                      std::chrono::seconds(10)));
  ASSERT_TRUE(test_support::WaitUntil([&] { return ReportedSize(playing).first != 0; },
                                      std::chrono::seconds(3)));
  playing.End();
  const auto sessions = service.sessions();
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0].text.find("sprop-parameter-sets"), std::string::npos) << sessions[0].text;
  EXPECT_EQ(ReportedSize(playing), (std::pair<int, int>{320, 240}));
  ExpectEveryPicture(playing);
}

struct SizeChangeCase {
  const char* name;
  bool no_sprop;
  talvor::VideoCodec codec;
};

void PrintTo(const SizeChangeCase& c, std::ostream* os) {
  *os << c.name;
}

class SizeChangeTest : public StreamShapesTest,
                       public testing::WithParamInterface<SizeChangeCase> {};

TEST_P(SizeChangeTest, PlaysOnAtTheNewSize) {
  service::ServiceConfig config = e2e_test::SmallLiveConfig();
  config.media.no_sprop = GetParam().no_sprop;
  config.media.size_change = {1000, 480, 360};
  Service service(config);
  Playing playing;
  ASSERT_TRUE(playing.Start(talvor::VideoCodingFormat::H264, 300, nullptr, GetParam().codec));
  ASSERT_TRUE(test_support::WaitUntil([&] { return ReportedSize(playing).first == 480; },
                                      std::chrono::seconds(10)))
      << "still " << ReportedSize(playing).first;
  const int pictures_at_change = playing.viewer.pictures();
  ASSERT_TRUE(
      test_support::WaitUntil([&] { return playing.viewer.pictures() > pictures_at_change + 45; },
                              std::chrono::seconds(5)));
  playing.End();
  EXPECT_EQ(ReportedSize(playing), (std::pair<int, int>{480, 360}));
  e2e_test::ExpectNoReconnect(service, playing);
  ExpectEveryPicture(playing);
}

INSTANTIATE_TEST_SUITE_P(
    Streams,
    SizeChangeTest,
    testing::Values(SizeChangeCase{"WithSprop", false, talvor::VideoCodec::FFmpeg},
                    SizeChangeCase{"ParameterSetsInStreamOnly", true, talvor::VideoCodec::FFmpeg},
                    SizeChangeCase{"OpenH264ParameterSetsInStreamOnly", true,
                                   talvor::VideoCodec::OpenH264}),
    [](const testing::TestParamInfo<SizeChangeCase>& info) { return info.param.name; });

class Av1AggregationTest : public StreamShapesTest,
                           public testing::WithParamInterface<service::media::Av1Aggregation> {};

TEST_P(Av1AggregationTest, TemporalUnitsOfSeveralObusPlayWhole) {
  service::ServiceConfig config = e2e_test::SmallLiveConfig();
  config.streams[0].video = talvor::VideoCodingFormat::AV1;
  config.media.av1_encoder = "libaom-av1";
  config.media.fps = 15;
  config.media.av1_aggregation = GetParam();
  Service service(config);
  Playing playing;
  ASSERT_TRUE(playing.Start(talvor::VideoCodingFormat::AV1));
  ASSERT_TRUE(test_support::WaitUntil([&] { return playing.viewer.pictures() >= 45; },
                                      std::chrono::seconds(15)));
  playing.End();
  e2e_test::ExpectNoReconnect(service, playing);
  EXPECT_EQ(playing.viewer.pictures(), playing.viewer.decoded());
  EXPECT_EQ(e2e_test::IrregularSteps(playing.viewer.timestamps(), 6000), std::vector<uint32_t>{});
}

INSTANTIATE_TEST_SUITE_P(Aggregations,
                         Av1AggregationTest,
                         testing::Values(service::media::Av1Aggregation::kNone,
                                         service::media::Av1Aggregation::kCounted,
                                         service::media::Av1Aggregation::kLengths),
                         [](const testing::TestParamInfo<service::media::Av1Aggregation>& info) {
                           switch (info.param) {
                             case service::media::Av1Aggregation::kNone:
                               return "OneElementPerPacket";
                             case service::media::Av1Aggregation::kCounted:
                               return "CountedInW";
                             case service::media::Av1Aggregation::kLengths:
                               break;
                           }
                           return "EachWithItsLength";
                         });

// What a session's send log (every packet sent: "video SEQ TIMESTAMP ...")
// shows: the timestamp of the video packet left out, which lies between two
// of the same picture, and the last video timestamp sent.
struct SendLog {
  uint32_t dropped = 0;
  uint32_t last_video = 0;
};

SendLog ReadSendLog(const std::string& log_path) {
  std::ifstream log(log_path);
  std::string line;
  SendLog read;
  bool have = false;
  unsigned previous_sequence = 0;
  while (std::getline(log, line)) {
    std::istringstream fields(line);
    std::string kind;
    unsigned sequence = 0;
    uint32_t timestamp = 0;
    if (!(fields >> kind >> sequence >> timestamp) || kind != "video") {
      continue;
    }
    if (have && read.dropped == 0 && static_cast<uint16_t>(sequence - previous_sequence) == 2 &&
        timestamp == read.last_video) {
      read.dropped = timestamp;
    }
    have = true;
    previous_sequence = sequence;
    read.last_video = timestamp;
  }
  return read;
}

TEST_F(StreamShapesTest, PictureMissingItsMiddleFragmentIsNotShownAndTheNextKeyFrameRecovers) {
  e2e_test::TempDir logs;
  service::ServiceConfig config = e2e_test::SmallLiveConfig();
  // At this rate every picture is cut in several fragments, so the fault
  // finds a middle one in the first picture it is due in (at the small
  // stream's rate a key frame may come in two).
  config.media.video_bitrate_kbps = 1500;
  config.media.fault.fault = service::media::MediaFault::kDropFragment;
  config.media.fault.after_packets = 60;
  // Every session: on a loaded machine the player may give up on a first
  // connection whose answer is slow to come, before any media is sent.
  config.media.fault.sessions = -1;
  config.media.send_log_dir = logs.path();
  Service service(config);
  Playing playing;
  ASSERT_TRUE(playing.Start(talvor::VideoCodingFormat::H264));
  // Plays until a send log shows the left-out fragment and the same
  // connection has carried more than a second of pictures after the
  // damaged one, all shown: the recovery itself.
  constexpr int32_t kSecondOfTicks = 30 * e2e_test::kTicksPerPicture30;
  SendLog damaged;
  const bool recovered = test_support::WaitUntil(
      [&] {
        for (const auto& entry : std::filesystem::directory_iterator(logs.path())) {
          const SendLog read = ReadSendLog(entry.path());
          damaged = read.dropped != 0 ? read : damaged;
        }
        const std::vector<uint32_t> shown = playing.viewer.timestamps();
        return damaged.dropped != 0 && !shown.empty() &&
               static_cast<int32_t>(shown.back() - damaged.dropped) > kSecondOfTicks &&
               static_cast<int32_t>(damaged.last_video - damaged.dropped) > kSecondOfTicks;
      },
      std::chrono::seconds(60));  // A hang guard: the wait ends at the recovery.
  playing.End();
  ASSERT_NE(damaged.dropped, 0u) << "no fragment was left out; " << playing.viewer.pictures()
                                 << " pictures shown over " << service.connections()
                                 << " connections";
  ASSERT_TRUE(recovered) << "no pictures a second after the damaged one on its connection";

  const std::vector<uint32_t> timestamps = playing.viewer.timestamps();
  EXPECT_EQ(std::count(timestamps.begin(), timestamps.end(), damaged.dropped), 0)
      << "the damaged picture reached the decoder";
  EXPECT_EQ(playing.viewer.pictures(), playing.viewer.decoded()) << "a frame made no picture";
  // One hole, and so one session that played (each drops a fragment): the
  // damaged picture and those after it up to the next key frame (one a
  // second); then pictures again, on the same connection.
  const std::vector<uint32_t> steps = e2e_test::IrregularSteps(timestamps);
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_GT(steps[0], e2e_test::kTicksPerPicture30);
  EXPECT_LE(steps[0], 31 * e2e_test::kTicksPerPicture30);
}

// Third-party packetisers --------------------------------------------------

struct PacketiserCase {
  const char* name;
  // The sender's command; "CLIP" and "PORT" are filled in.
  std::vector<std::string> command;
};

void PrintTo(const PacketiserCase& c, std::ostream* os) {
  *os << c.name;
}

class ThirdPartyPacketiserTest : public StreamShapesTest,
                                 public testing::WithParamInterface<PacketiserCase> {};

TEST_P(ThirdPartyPacketiserTest, RelayedStreamShowsEveryPicture) {
  e2e_test::TempDir files;
  // 3 s at 30 fps, 4 slices per picture, a key frame every 15 pictures,
  // parameter sets in band on each (an MPEG-TS holds them there).
  const std::string clip = files.path() + "/clip.ts";
  ASSERT_EQ(
      e2e_test::RunProgram(
          {"ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc2=size=640x360:rate=30",
           "-t", "3", "-pix_fmt", "yuv420p", "-c:v", "libx264", "-tune", "zerolatency",
           "-x264-params",
           "slices=4:sliced-threads=0:keyint=15:min-keyint=15:scenecut=0:repeat-headers=1", clip},
          std::chrono::seconds(60)),
      0)
      << "ffmpeg could not make the clip";
  const int port = e2e_test::FreeUdpPort();
  ASSERT_GT(port, 0);
  service::ServiceConfig config = e2e_test::SmallLiveConfig();
  config.streams[0].audio = false;
  config.media.rtp_relay_port = port;
  Service service(config);
  Playing playing;
  ASSERT_TRUE(playing.Start(talvor::VideoCodingFormat::H264));
  // The relay listens once the session has begun.
  ASSERT_NE(service.WaitForLog("result=ok", std::chrono::seconds(10)), "");

  std::vector<std::string> command = GetParam().command;
  for (std::string& word : command) {
    for (const auto& [from, to] :
         {std::pair<std::string, std::string>{"CLIP", clip}, {"PORT", std::to_string(port)}}) {
      const size_t at = word.find(from);
      if (at != std::string::npos) {
        word.replace(at, from.size(), to);
      }
    }
  }
  ASSERT_EQ(e2e_test::RunProgram(command, std::chrono::seconds(30)), 0) << command[0];
  // The last pictures leave the render's buffer.
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  playing.End();

  // All 90 pictures but those before the first key frame the player saw
  // (the relay may miss the sender's first packets).
  EXPECT_GE(playing.viewer.pictures(), 90 - 15);
  EXPECT_LE(playing.viewer.pictures(), 90);
  EXPECT_EQ(ReportedSize(playing), (std::pair<int, int>{640, 360}));
  e2e_test::ExpectNoReconnect(service, playing);
  ExpectEveryPicture(playing);
}

INSTANTIATE_TEST_SUITE_P(
    Packetisers,
    ThirdPartyPacketiserTest,
    testing::Values(
        PacketiserCase{"FfmpegRtpMuxer",
                       {"ffmpeg", "-loglevel", "error", "-re", "-i", "CLIP", "-an", "-c:v", "copy",
                        "-f", "rtp", "-sdp_file", "/dev/null", "rtp://127.0.0.1:PORT"}},
        PacketiserCase{
            "GstreamerAggregated",
            {"gst-launch-1.0", "-q", "filesrc", "location=CLIP", "!", "tsdemux", "!", "h264parse",
             "!", "rtph264pay", "config-interval=-1", "aggregate-mode=zero-latency", "!", "udpsink",
             "host=127.0.0.1", "port=PORT", "sync=true"}},
        PacketiserCase{"GstreamerNotAggregated",
                       {"gst-launch-1.0", "-q", "filesrc", "location=CLIP", "!", "tsdemux", "!",
                        "h264parse", "!", "rtph264pay", "config-interval=-1", "aggregate-mode=none",
                        "!", "udpsink", "host=127.0.0.1", "port=PORT", "sync=true"}}),
    [](const testing::TestParamInfo<PacketiserCase>& info) { return info.param.name; });

}  // namespace

// Sessions over a real socket pair, read back as the player reads them.

#include "media/media_session.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "media/receiver.h"

namespace service::media {
namespace {

using test::ReadInterleaved;
using test::SocketPair;
using test::SrtpReceiver;
using test::WirePacket;

MediaOptions SmallOptions() {
  MediaOptions options;
  options.width = 320;
  options.height = 240;
  options.video_bitrate_kbps = 500;
  options.fast = true;
  return options;
}

SessionRequest Request(SrtpSuite video_suite) {
  SessionRequest request;
  EXPECT_TRUE(RandomChannelParams(0, 111, SrtpSuite::kAesCm128HmacSha1_32, &request.audio));
  EXPECT_TRUE(RandomChannelParams(1, 96, video_suite, &request.video));
  return request;
}

// Runs `session` on its own thread into a socket pair; `read` gets the
// receiving end and closes it when done.
MediaSession::End RunAndRead(MediaSession* session, const std::function<void(int)>& read) {
  SocketPair pair;
  MediaSession::End end = MediaSession::End::kFailed;
  std::thread sender([&] {
    SocketSink sink(pair.sender);
    end = session->Run(&sink);
    pair.CloseSender();
  });
  read(pair.receiver);
  pair.CloseReceiver();
  sender.join();
  return end;
}

std::vector<WirePacket> ReadPackets(int fd, size_t limit) {
  std::vector<WirePacket> packets;
  WirePacket packet;
  while (packets.size() < limit && ReadInterleaved(fd, &packet)) {
    packets.push_back(packet);
  }
  return packets;
}

TEST(MediaSessionTest, PlaybackWindowsCoverTheRecordingOnceInOrder) {
  MediaOptions options = SmallOptions();
  options.playback = true;
  options.recording_ms = 20000;
  std::string error;
  std::unique_ptr<MediaStream> stream = MediaStream::Create(options, &error);
  ASSERT_NE(stream, nullptr) << error;
  EXPECT_EQ(stream->duration_ms(), 20000);

  // The player's windows for a 20 s recording: >= 0 <= 8000, then
  // > 8000 <= 20000.
  const PlaybackWindow windows[] = {{kGreaterOrEqual, 0, kLessOrEqual, 8000},
                                    {kGreater, 8000, kLessOrEqual, 20000}};
  std::vector<uint32_t> audio_timestamps;
  std::vector<uint32_t> picture_timestamps;
  for (const PlaybackWindow& window : windows) {
    SCOPED_TRACE(window.start_ms);
    SessionRequest request = Request(SrtpSuite::kNone);
    request.window = window;
    std::unique_ptr<MediaSession> session = stream->NewSession(request, &error);
    ASSERT_NE(session, nullptr) << error;
    const SessionDescription& description = session->description();
    EXPECT_EQ(description.duration_ms, 20000);
    const TimestampRanges& ranges = description.ranges;
    EXPECT_EQ(ranges.presentation_range(),
              std::to_string(ranges.audio_start) + "/" + std::to_string(ranges.video_start));

    SrtpReceiver audio(request.audio);
    std::vector<uint32_t> audio_here;
    std::vector<uint32_t> pictures_here;
    bool first_video = true;
    const MediaSession::End end = RunAndRead(session.get(), [&](int fd) {
      for (const WirePacket& packet : test::ReadAll(fd)) {
        if (packet.channel == 0) {
          std::vector<uint8_t> clear;
          ASSERT_EQ(audio.Unprotect(packet, &clear), srtp_err_status_ok);
          audio_here.push_back(packet.timestamp());
        } else {
          if (first_video) {
            // Each window opens with a key frame: SPS first.
            EXPECT_EQ(packet.rtp[12] & 0x1F, 7);
            first_video = false;
          }
          if (pictures_here.empty() || pictures_here.back() != packet.timestamp()) {
            pictures_here.push_back(packet.timestamp());
          }
        }
      }
    });
    EXPECT_EQ(end, MediaSession::End::kWindowSent);
    ASSERT_FALSE(audio_here.empty());
    ASSERT_FALSE(pictures_here.empty());
    // The announced ranges are the first and last timestamps sent, which
    // is where the player's timeline starts and where its window completes.
    EXPECT_EQ(audio_here.front(), ranges.audio_start);
    EXPECT_EQ(audio_here.back(), ranges.audio_end);
    EXPECT_EQ(pictures_here.front(), ranges.video_start);
    EXPECT_EQ(pictures_here.back(), ranges.video_end);
    audio_timestamps.insert(audio_timestamps.end(), audio_here.begin(), audio_here.end());
    picture_timestamps.insert(picture_timestamps.end(), pictures_here.begin(), pictures_here.end());
  }
  // Together: every audio frame and picture once, in order, no wrap.
  ASSERT_EQ(audio_timestamps.size(), 1000u);
  ASSERT_EQ(picture_timestamps.size(), 600u);
  for (size_t i = 1; i < audio_timestamps.size(); ++i) {
    ASSERT_EQ(audio_timestamps[i] - audio_timestamps[i - 1], 960u) << i;
  }
  for (size_t i = 1; i < picture_timestamps.size(); ++i) {
    ASSERT_EQ(picture_timestamps[i] - picture_timestamps[i - 1], 3000u) << i;
    ASSERT_GT(picture_timestamps[i], picture_timestamps[i - 1]);
  }

  // Past the end, and a comparison that is no window, are refused.
  SessionRequest request = Request(SrtpSuite::kNone);
  request.window = {kGreater, 20000, kLessOrEqual, 24000};
  EXPECT_EQ(stream->NewSession(request, &error), nullptr);
  request.window = {kNotEqual, 0, kLessOrEqual, 8000};
  EXPECT_EQ(stream->NewSession(request, &error), nullptr);
}

// A clock the test drives: waits return at once with time moved on.
class SteppedClock : public Clock {
 public:
  int64_t NowUs() override { return now_us_; }
  int64_t EpochMs() override { return 1700000000000 + now_us_ / 1000; }
  bool WaitUntil(int64_t due_us, StopSignal* stop) override {
    now_us_ = std::max(now_us_, due_us);
    return !stop->stopped();
  }

 private:
  int64_t now_us_ = 5000000;
};

// One line of the send log: "kind seq timestamp send_ms send_us marker".
struct LoggedPacket {
  std::string kind;
  unsigned seq = 0;
  uint32_t timestamp = 0;
  int64_t ms = 0;
  int64_t us = 0;
  int marker = 0;
};

// Runs a live session paced by a stepped clock until `packets` have gone,
// and returns its send log.
std::vector<LoggedPacket> RunLogged(MediaOptions options, int64_t packets) {
  char dir_template[] = "/tmp/talvor-media-log.XXXXXX";
  EXPECT_NE(mkdtemp(dir_template), nullptr);
  options.fast = false;
  options.send_log_dir = dir_template;
  std::string error;
  std::unique_ptr<MediaStream> stream = MediaStream::Create(options, &error);
  EXPECT_NE(stream, nullptr) << error;
  if (stream == nullptr) {
    return {};
  }
  SteppedClock clock;
  SessionRequest request = Request(SrtpSuite::kAesCm128HmacSha1_80);
  request.clock = &clock;
  request.connection_id = 7;
  std::unique_ptr<MediaSession> session = stream->NewSession(request, &error);
  EXPECT_NE(session, nullptr) << error;
  if (session == nullptr) {
    return {};
  }
  size_t received = 0;
  RunAndRead(session.get(), [&](int fd) {
    WirePacket packet;
    while (static_cast<int64_t>(received) < packets && ReadInterleaved(fd, &packet)) {
      ++received;
    }
  });
  EXPECT_EQ(received, static_cast<size_t>(packets));
  session.reset();  // Closes the log.
  const std::string path = std::string(dir_template) + "/send-7.log";
  std::ifstream log(path);
  std::vector<LoggedPacket> logged;
  LoggedPacket line;
  while (log >> line.kind >> line.seq >> line.timestamp >> line.ms >> line.us >> line.marker) {
    logged.push_back(line);
  }
  std::remove(path.c_str());
  rmdir(dir_template);
  return logged;
}

// Media time of each packet since the first of its kind, in us.
int64_t MediaUs(const LoggedPacket& packet, const LoggedPacket& first) {
  const int rate = packet.kind == "audio" ? 48000 : 90000;
  return int64_t{static_cast<uint32_t>(packet.timestamp - first.timestamp)} * 1000000 / rate;
}

TEST(MediaSessionTest, LivePacingFollowsTimestampsAndIsLogged) {
  MediaOptions options = SmallOptions();
  options.fault = {MediaFault::kCloseAfter, 300, 1, -1};
  const std::vector<LoggedPacket> log = RunLogged(options, 300);
  ASSERT_EQ(log.size(), 300u);

  // Send times advance with the timestamps, on both clocks; the marker ends
  // each picture, so the packet after a marked video packet starts a new
  // timestamp.
  std::map<std::string, LoggedPacket> first;
  int pictures_ended = 0;
  std::optional<uint32_t> ended_timestamp;
  for (const LoggedPacket& packet : log) {
    const LoggedPacket& origin = first.try_emplace(packet.kind, packet).first->second;
    EXPECT_NEAR(packet.ms - origin.ms, MediaUs(packet, origin) / 1000, 1) << packet.seq;
    EXPECT_NEAR(packet.us - origin.us, MediaUs(packet, origin), 1000) << packet.seq;
    if (packet.kind == "video") {
      if (ended_timestamp.has_value()) {
        EXPECT_NE(packet.timestamp, *ended_timestamp) << "a picture's packet after its marker";
      }
      ended_timestamp.reset();
      if (packet.marker == 1) {
        ++pictures_ended;
        ended_timestamp = packet.timestamp;
      }
    }
  }
  EXPECT_EQ(first.size(), 2u);
  EXPECT_GT(pictures_ended, 0);
}

TEST(MediaSessionTest, ASkewedClockPacesFastOrSlow) {
  for (const int ppm : {50000, -50000}) {
    SCOPED_TRACE(ppm);
    MediaOptions options = SmallOptions();
    options.clock_skew_ppm = ppm;
    const std::vector<LoggedPacket> log = RunLogged(options, 400);
    ASSERT_GE(log.size(), 400u);  // The sender may be a packet ahead.
    // Real time = media time / (1 + ppm 1e-6), to the microsecond.
    const LoggedPacket& origin = log.front();
    const LoggedPacket* last = nullptr;
    for (const LoggedPacket& packet : log) {
      last = packet.kind == origin.kind ? &packet : last;
    }
    const int64_t media_us = MediaUs(*last, origin);
    ASSERT_GT(media_us, 2000000);
    EXPECT_NEAR(last->us - origin.us, media_us * 1000000 / (1000000 + ppm), 2);
  }
}

// A live file, as the bench's clips are made: Matroska, whose sound starts
// 6.5 ms before the pictures (Opus pre-skip) and whose 1 ms timestamps are
// rounded, at 30 pictures a second, so the muxer puts some audio frames
// behind a later picture.
TEST(MediaSessionTest, ALiveFileLoopsWithSoundAndPicturesContinuous) {
  char dir[] = "/tmp/talvor-media-loop.XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string clip = std::string(dir) + "/clip.mkv";
  const std::string command =
      "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=160x120:rate=30 "
      "-f lavfi -i sine=frequency=440:sample_rate=48000 -t 2 -c:v libx264 -preset ultrafast "
      "-bf 0 -g 30 -c:a libopus -frame_duration 20 -ac 2 " +
      clip;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  MediaOptions options;
  options.input = clip;
  // Three passes of the file.
  const std::vector<LoggedPacket> log = RunLogged(options, 700);
  std::remove(clip.c_str());
  rmdir(dir);
  ASSERT_GE(log.size(), 700u);

  // Each medium's timestamps step by one frame, through every loop, and each
  // packet leaves at its own media time, whatever the file's order.
  std::map<std::string, LoggedPacket> first;
  std::map<std::string, uint32_t> last_timestamp;
  int audio_frames = 0;
  for (const LoggedPacket& packet : log) {
    const LoggedPacket& origin = first.try_emplace(packet.kind, packet).first->second;
    EXPECT_NEAR(packet.us - origin.us, MediaUs(packet, origin), 1000)
        << packet.kind << " " << packet.seq;
    const auto last = last_timestamp.find(packet.kind);
    if (packet.kind == "audio") {
      ++audio_frames;  // One packet a frame.
      if (last != last_timestamp.end()) {
        EXPECT_EQ(packet.timestamp - last->second, 960u) << "audio " << packet.seq;
      }
    } else if (last != last_timestamp.end() && packet.timestamp != last->second) {
      // The file's pictures are 33 or 34 ms apart (1 ms timestamps).
      EXPECT_NEAR(static_cast<double>(packet.timestamp - last->second), 3000, 90)
          << "video " << packet.seq;
    }
    last_timestamp[packet.kind] = packet.timestamp;
  }
  EXPECT_GT(audio_frames, 2 * 100) << "past two loops";
}

TEST(MediaSessionTest, AStallOfGivenLengthThenSendsTheBacklogAtOnce) {
  MediaOptions options = SmallOptions();
  options.fault = {MediaFault::kStall, 100, 1, -1, 500};
  const std::vector<LoggedPacket> log = RunLogged(options, 400);
  ASSERT_GE(log.size(), 400u);
  // The one long gap is the stall, at its packet.
  size_t gap_at = 1;
  for (size_t i = 1; i < log.size(); ++i) {
    if (log[i].us - log[i - 1].us > log[gap_at].us - log[gap_at - 1].us) {
      gap_at = i;
    }
  }
  EXPECT_EQ(gap_at, 100u);
  EXPECT_GE(log[gap_at].us - log[gap_at - 1].us, 500000);
  // What fell due meanwhile leaves with it, then pacing is back on its
  // schedule, not shifted by the stall.
  EXPECT_EQ(log[gap_at + 1].us, log[gap_at].us);
  const LoggedPacket& last = log.back();
  const LoggedPacket& origin = *std::find_if(
      log.begin(), log.end(), [&](const LoggedPacket& p) { return p.kind == last.kind; });
  EXPECT_NEAR(last.us - origin.us, MediaUs(last, origin), 1000);
}

struct FaultCase {
  MediaFault fault;
  const char* name;
};

// A recording's window goes out at the pace of its timestamps, or at once
// (as a recording server answers a range request); --fast wins over both.
TEST(MediaSessionTest, RecordingPaceIsRealTimeOrABurst) {
  struct Case {
    const char* name;
    RecordingPace pace;
    bool fast;
    bool paced;
  } cases[] = {
      {"realtime", RecordingPace::kRealtime, false, true},
      {"burst", RecordingPace::kBurst, false, false},
      {"fast", RecordingPace::kRealtime, true, false},
  };
  for (const Case& c : cases) {
    MediaOptions options = SmallOptions();
    options.playback = true;
    options.recording_ms = 2000;
    options.fast = c.fast;
    options.pace = c.pace;
    std::string error;
    std::unique_ptr<MediaStream> stream = MediaStream::Create(options, &error);
    ASSERT_NE(stream, nullptr) << error;
    SteppedClock clock;
    SessionRequest request = Request(SrtpSuite::kAesCm128HmacSha1_80);
    request.window = {kGreaterOrEqual, 0, kLessOrEqual, 2000};
    request.clock = &clock;
    std::unique_ptr<MediaSession> session = stream->NewSession(request, &error);
    ASSERT_NE(session, nullptr) << error;
    const int64_t start_us = clock.NowUs();
    EXPECT_EQ(RunAndRead(session.get(), [&](int fd) { test::ReadAll(fd); }),
              MediaSession::End::kWindowSent)
        << c.name;
    // The last unit is due about 2 s after the first.
    const int64_t spent_us = clock.NowUs() - start_us;
    if (c.paced) {
      EXPECT_GT(spent_us, 1900000) << c.name;
    } else {
      EXPECT_EQ(spent_us, 0) << c.name;
    }
  }
}

TEST(MediaSessionTest, FaultsGiveTheirEffect) {
  const FaultCase cases[] = {
      {MediaFault::kCorruptTag, "corrupt-tag"},
      {MediaFault::kOversize, "oversize"},
      {MediaFault::kFuaStartEnd, "fua"},
      {MediaFault::kStapA, "stap-a"},
      {MediaFault::kReorder, "reorder"},
      {MediaFault::kDrop, "drop"},
      {MediaFault::kStall, "stall"},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    MediaOptions options = SmallOptions();
    options.fault = {c.fault, 30, 2, -1};
    std::string error;
    std::unique_ptr<MediaStream> stream = MediaStream::Create(options, &error);
    ASSERT_NE(stream, nullptr) << error;
    SessionRequest request = Request(SrtpSuite::kAesCm128HmacSha1_80);
    std::unique_ptr<MediaSession> session = stream->NewSession(request, &error);
    ASSERT_NE(session, nullptr) << error;
    SrtpReceiver audio(request.audio);
    SrtpReceiver video(request.video);
    int failed_tags = 0;
    bool oversize = false;
    bool fua_start_end = false;
    bool stap_a = false;
    int video_steps_back = 0;
    int video_gaps = 0;
    size_t received = 0;
    const MediaSession::End end = RunAndRead(session.get(), [&](int fd) {
      WirePacket packet;
      uint16_t announced = 0;
      int last_video_seq = -1;
      while (received < 150) {
        if (c.fault == MediaFault::kStall && received == 30) {
          pollfd p = {fd, POLLIN, 0};
          EXPECT_EQ(poll(&p, 1, 300), 0) << "nothing after the stall";
          return;
        }
        if (!ReadInterleaved(fd, &packet, &announced)) {
          break;
        }
        ++received;
        if (announced > kMaxRtpPacketSize) {
          oversize = true;
          continue;
        }
        if (packet.channel == 1) {
          const int seq = packet.sequence_number();
          if (last_video_seq >= 0 && seq != ((last_video_seq + 1) & 0xFFFF)) {
            (((seq - last_video_seq) & 0xFFFF) > 0x8000 ? video_steps_back : video_gaps)++;
          }
          last_video_seq = seq;
          if (c.fault == MediaFault::kReorder || c.fault == MediaFault::kDrop) {
            continue;  // The receiver's replay window would refuse the late one.
          }
        }
        std::vector<uint8_t> clear;
        if ((packet.channel == 0 ? audio : video).Unprotect(packet, &clear) != srtp_err_status_ok) {
          ++failed_tags;
          continue;
        }
        if (packet.channel == 1 && !clear.empty()) {
          fua_start_end |= (clear[0] & 0x1F) == 28 && (clear[1] & 0xC0) == 0xC0;
          stap_a |= (clear[0] & 0x1F) == 24;
        }
      }
    });
    EXPECT_EQ(failed_tags, c.fault == MediaFault::kCorruptTag ? 1 : 0);
    EXPECT_EQ(oversize, c.fault == MediaFault::kOversize);
    EXPECT_EQ(fua_start_end, c.fault == MediaFault::kFuaStartEnd);
    EXPECT_EQ(stap_a, c.fault == MediaFault::kStapA);
    // A swapped pair n+1, n between n-1 and n+2 reads as two skips and a step
    // back; two dropped packets as one skip.
    EXPECT_EQ(video_steps_back, c.fault == MediaFault::kReorder ? 1 : 0);
    EXPECT_EQ(video_gaps, c.fault == MediaFault::kReorder ? 2
                          : c.fault == MediaFault::kDrop  ? 1
                                                          : 0);
    EXPECT_EQ(end, MediaSession::End::kClientGone) << SessionEndName(end);
  }
}

TEST(MediaSessionTest, FaultHitsOnlyTheFirstSessions) {
  MediaOptions options = SmallOptions();
  options.fault = {MediaFault::kCloseAfter, 10, 1, 1};
  std::string error;
  std::unique_ptr<MediaStream> stream = MediaStream::Create(options, &error);
  ASSERT_NE(stream, nullptr) << error;
  for (int i = 0; i < 2; ++i) {
    std::unique_ptr<MediaSession> session =
        stream->NewSession(Request(SrtpSuite::kAesCm128HmacSha1_80), &error);
    ASSERT_NE(session, nullptr) << error;
    size_t received = 0;
    const MediaSession::End end =
        RunAndRead(session.get(), [&](int fd) { received = ReadPackets(fd, 50).size(); });
    EXPECT_EQ(received, i == 0 ? 10u : 50u);
    EXPECT_EQ(end, i == 0 ? MediaSession::End::kFaultClosed : MediaSession::End::kClientGone);
  }
}

TEST(MediaSessionTest, StopEndsARealTimeSessionPromptly) {
  MediaOptions options = SmallOptions();
  options.fast = false;
  std::string error;
  std::unique_ptr<MediaStream> stream = MediaStream::Create(options, &error);
  ASSERT_NE(stream, nullptr) << error;
  std::unique_ptr<MediaSession> session =
      stream->NewSession(Request(SrtpSuite::kAesCm128HmacSha1_80), &error);
  ASSERT_NE(session, nullptr) << error;
  const auto started = std::chrono::steady_clock::now();
  const MediaSession::End end = RunAndRead(session.get(), [&](int fd) {
    EXPECT_EQ(ReadPackets(fd, 20).size(), 20u);
    session->Stop();
    test::ReadAll(fd);  // Until the session closes its end.
  });
  EXPECT_EQ(end, MediaSession::End::kStopped);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
}

}  // namespace
}  // namespace service::media

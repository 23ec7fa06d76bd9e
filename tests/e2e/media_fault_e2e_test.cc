// Each media fault of the development service against the real player: a
// fault the receive loop cannot pass ends the connection and the player
// comes back and plays again; one it can pass costs a packet or a frame and
// the stream plays on. No crash either way (and no leak or race in the
// sanitizer builds).

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "e2e_harness.h"

namespace {

using e2e_test::Playing;
using handshake_test::Service;
using service::media::MediaFault;

enum class Effect { kReconnects, kPlaysOn };

struct FaultCase {
  const char* name;
  MediaFault fault;
  bool protected_video;
  int jitter_ms;
  Effect effect;
};

void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.name;
}

class MediaFaultTest : public testing::TestWithParam<FaultCase> {
 protected:
  void SetUp() override { e2e_test::SetUpProcess(); }
};

TEST_P(MediaFaultTest, GivesItsEffectWithoutACrash) {
  const FaultCase& c = GetParam();
  service::ServiceConfig config = e2e_test::SmallLiveConfig();
  config.streams[0].video_suite = c.protected_video ? service::kVideoSuite80 : "";
  config.media.fault.fault = c.fault;
  config.media.fault.after_packets = 60;
  config.media.fault.count = 3;
  config.media.fault.sessions = 1;
  config.media.jitter_ms = c.jitter_ms;
  Service service(config);
  Playing playing;
  ASSERT_TRUE(playing.Start(talvor::VideoCodingFormat::H264));

  if (c.effect == Effect::kReconnects) {
    // The first session sees the client go (or, for close-after, ends
    // itself); the second one plays.
    int pictures_before = -1;
    ASSERT_TRUE(test_support::WaitUntil(
        [&] {
          if (pictures_before < 0 && service.connections() >= 2) {
            pictures_before = playing.viewer.pictures();
          }
          return pictures_before >= 0 && playing.viewer.pictures() > pictures_before + 20;
        },
        std::chrono::seconds(15)))
        << "connections " << service.connections();
    playing.End();
    const std::string first = service.WaitForLog("media ", std::chrono::seconds(3));
    EXPECT_NE(first.find(c.fault == MediaFault::kCloseAfter ? "media fault" : "media client gone"),
              std::string::npos)
        << first;
    return;
  }

  // Past the fault (60 packets is under a second), pictures keep coming on
  // the same connection.
  ASSERT_TRUE(test_support::WaitUntil([&] { return playing.viewer.pictures() > 75; },
                                      std::chrono::seconds(10)));
  playing.End();
  e2e_test::ExpectNoReconnect(service, playing);
  int stopped = 0;
  for (const auto& [state, ms] : playing.player.states()) {
    stopped += state == e2e_test::kStopped ? 1 : 0;
  }
  EXPECT_EQ(stopped, 1);  // Only the end of the test ended the loop.
}

INSTANTIATE_TEST_SUITE_P(
    Faults,
    MediaFaultTest,
    testing::Values(
        // The service closes the connection.
        FaultCase{"CloseAfter", MediaFault::kCloseAfter, true, 0, Effect::kReconnects},
        // Nothing more arrives: the read gives up after about 2 s.
        FaultCase{"Stall", MediaFault::kStall, true, 0, Effect::kReconnects},
        // srtp_unprotect refuses the packet.
        FaultCase{"CorruptTag", MediaFault::kCorruptTag, true, 0, Effect::kReconnects},
        // A length above the receive buffer.
        FaultCase{"Oversize", MediaFault::kOversize, true, 0, Effect::kReconnects},
        // Packetisations the player does not take.
        FaultCase{"FuaStartEnd", MediaFault::kFuaStartEnd, true, 0, Effect::kReconnects},
        FaultCase{"StapA", MediaFault::kStapA, true, 0, Effect::kReconnects},
        // A protected packet one place late is refused by the replay check.
        FaultCase{"ReorderProtected", MediaFault::kReorder, true, 0, Effect::kReconnects},
        // Unprotected, the swapped fragments cost their picture only.
        FaultCase{"ReorderUnprotected", MediaFault::kReorder, false, 0, Effect::kPlaysOn},
        FaultCase{"Drop", MediaFault::kDrop, true, 0, Effect::kPlaysOn},
        FaultCase{"DropUnprotected", MediaFault::kDrop, false, 0, Effect::kPlaysOn},
        FaultCase{"Jitter", MediaFault::kNone, true, 40, Effect::kPlaysOn}),
    [](const testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

}  // namespace

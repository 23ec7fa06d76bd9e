// The callbacks the engine calls, driven directly against a real view's
// record: state changes, statistics, the key, the user-data JSON, and the
// weakly held delegate.

#include <gtest/gtest.h>
#include <json.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "packet.h"
#include "player_instance.h"
#include "pull_stream.h"
#include "qt_app.h"
#include "recording_delegate.h"
#include "talvor/talvorplayer.h"

namespace {

// Each test gets its own player and recording delegate, calls the engine's callback functions by
// hand with the player's record, and looks at what reached the delegate or the record. No network
// or running stream is involved.
class PlayerCallbacksTest : public ::testing::Test {
 protected:
  // EnsureApplication comes first because Qt widgets cannot be created without an application
  // object. A null player is fatal here, and gtest then skips the test body, which would use
  // record_.
  void SetUp() override {
    EnsureApplication();
    player_.reset(TalvorPlayer::create());
    ASSERT_NE(player_, nullptr);
    delegate_ = std::make_shared<RecordingDelegate>();
    player_->setDelegate(delegate_);
    record_ = player_->getInstance();
  }

  // The user data the handshake would get, parsed; null when it is not JSON.
  struct Parsed {
    json_value* value = nullptr;
    // json_value_free accepts null, so text that failed to parse needs no special case.
    ~Parsed() { json_value_free(value); }
  };
  // Calls UserData as the engine would and checks that the lent buffer is the record's own
  // user_data, not a copy. The result is passed by unique_ptr because a copied Parsed would free
  // the same tree twice. Its value may be null, so tests assert on it before reading members.
  std::unique_ptr<Parsed> UserDataJson(int* length_out = nullptr) {
    void* buffer = nullptr;
    // Starts at -1 so that a length that was never set differs from an empty text's 0.
    int length = -1;
    UserData(record_, &buffer, length);
    EXPECT_EQ(buffer, record_->user_data);
    if (length_out != nullptr) {
      *length_out = length;
    }
    auto parsed = std::make_unique<Parsed>();
    if (length > 0) {
      // The length leaves out the terminating zero, and the text holds no zero byte before it.
      EXPECT_EQ(static_cast<size_t>(length), strlen(record_->user_data));
      parsed->value = json_parse(record_->user_data, length);
    }
    return parsed;
  }

  // Accepts null and non-objects, so lookups can be chained: a missing "data" makes every member
  // below it missing too, and the test fails on a comparison instead of crashing.
  static const json_value* Member(const json_value* object, const char* name) {
    if (object == nullptr || object->type != json_object) {
      return nullptr;
    }
    for (unsigned i = 0; i < object->u.object.length; ++i) {
      if (strcmp(object->u.object.values[i].name, name) == 0) {
        return object->u.object.values[i].value;
      }
    }
    return nullptr;
  }
  // The placeholder makes an absent member, or one of another type, show up in the failure
  // message.
  static std::string Text(const json_value* value) {
    return value != nullptr && value->type == json_string
               ? std::string(value->u.string.ptr, value->u.string.length)
               : std::string("<missing>");
  }
  // Here -1 stands for an absent or non-integer member; no test expects it as a real value.
  static long long Integer(const json_value* value) {
    return value != nullptr && value->type == json_integer ? value->u.integer : -1;
  }

  std::unique_ptr<TalvorPlayer> player_;
  std::shared_ptr<RecordingDelegate> delegate_;
  // Borrowed from player_, so it must not be used after the player is gone.
  PlayerInstance* record_ = nullptr;
};

// The sent lists are the whole history so far. Going from 2 back to 0 is sent although 0 was the
// starting state: only the state just before counts, not every state seen.
TEST_F(PlayerCallbacksTest, StateSendsOnlyChanges) {
  const struct {
    int state;
    std::vector<int64_t> sent;
  } kSteps[] = {
      {0, {}},         // last_state starts at 0
      {1, {1}},        //
      {1, {1}},        // a repeat is not sent
      {2, {1, 2}},     //
      {0, {1, 2, 0}},  //
  };
  for (const auto& step : kSteps) {
    State(record_, step.state);
    EXPECT_EQ(delegate_->states(), step.sent) << "after state " << step.state;
  }
  State(nullptr, 1);  // Ignored.
  EXPECT_EQ(delegate_->states().size(), 3u);
}

// Builds the result of an attempt the service answered with an error. All other fields are zero,
// and snprintf cuts a long message to the field's size and terminates it.
PullStream::AttemptResult Refusal(int32_t code, const char* message) {
  PullStream::AttemptResult result = {};
  result.failure = PullStream::AttemptFailure::kRefused;
  result.code = code;
  snprintf(result.message, sizeof(result.message), "%s", message);
  return result;
}

// Only a refusal carries a code and a message; the other two failures give 0 and an empty text.
// 404 means an unknown stream, 401 and 403 both count as a refused key, and the remaining codes
// tried, 500 and 503, are service errors.
TEST(ConnectionFailureTest, ServiceCodesSortIntoKinds) {
  using Kind = TalvorPlayerConnectionFailure::Kind;
  PullStream::AttemptResult unreachable = {};
  unreachable.failure = PullStream::AttemptFailure::kUnreachable;
  PullStream::AttemptResult bad_reply = {};
  bad_reply.failure = PullStream::AttemptFailure::kBadReply;
  const struct {
    PullStream::AttemptResult result;
    Kind kind;
    int64_t code;
    const char* message;
  } kCases[] = {
      {unreachable, Kind::kServiceUnreachable, 0, ""},
      {bad_reply, Kind::kBadReply, 0, ""},
      {Refusal(404, "Stream not found"), Kind::kStreamNotFound, 404, "Stream not found"},
      {Refusal(401, "Unknown application key"), Kind::kKeyRefused, 401, "Unknown application key"},
      {Refusal(403, "Signature mismatch"), Kind::kKeyRefused, 403, "Signature mismatch"},
      {Refusal(500, "Session description unavailable"), Kind::kServiceError, 500,
       "Session description unavailable"},
      // The message is the service's: control characters are blanked and
      // bytes that are not UTF-8 replaced.
      {Refusal(503, "busy\n\x1b[2Jnow\xff"), Kind::kServiceError, 503, "busy  [2Jnow\ufffd"},
  };
  // In the 503 case the newline and the escape character each become one space, hence two spaces
  // before "[2J", and the lone 0xFF byte becomes U+FFFD.
  for (const auto& failure : kCases) {
    const TalvorPlayerConnectionFailure got = ConnectionFailureFrom(failure.result);
    EXPECT_EQ(got.kind, failure.kind) << failure.code;
    EXPECT_EQ(got.code, failure.code);
    EXPECT_EQ(got.message, QString::fromUtf8(failure.message));
  }
}

TEST_F(PlayerCallbacksTest, AFailureIsSentOnceUntilPlayingStarts) {
  const PullStream::AttemptResult not_found = Refusal(404, "Stream not found");
  ConnectFailure(record_, not_found);
  ConnectFailure(record_, not_found);  // The retry fails the same way.
  ASSERT_EQ(delegate_->failures().size(), 1u);
  // A different failure is reported at once, even though playing has not started in between.
  ConnectFailure(record_, Refusal(401, "Unknown application key"));
  ASSERT_EQ(delegate_->failures().size(), 2u);
  EXPECT_EQ(delegate_->failures()[1].kind, TalvorPlayerConnectionFailure::Kind::kKeyRefused);
  // Reaching state 1 forgets the last failure, so the same 401 that was just reported is sent
  // again and the count goes from 2 to 3.
  State(record_, 1);
  ConnectFailure(record_, Refusal(401, "Unknown application key"));
  EXPECT_EQ(delegate_->failures().size(), 3u);
  ConnectFailure(nullptr, not_found);  // Ignored.
  EXPECT_EQ(delegate_->failures().size(), 3u);
}

// Walks the three kinds in the order a stream uses them: kStatsStreams creates the audio and video
// objects, kStatsUpdate fills in numbers, kStatsReset drops the objects. The same input struct is
// reused throughout, so its stream flags and codec names stay set.
TEST_F(PlayerCallbacksTest, StatsKindsBuildAndUpdateTheStreamObjects) {
  talvor::PlayerStats in = {};
  in.has_audio_stream = true;
  in.has_video_stream = true;
  strcpy(in.audio_codec, "Opus");
  in.audio_channel = 2;
  in.audio_sample_rate = 48000;
  strcpy(in.video_codec, "H.264");
  Stats(record_, &in, PullStream::kStatsStreams);

  // Taken once and read after each later call, so the checks also show that updates change this
  // same object and do not only send a new one.
  auto stats = delegate_->last_stats();
  ASSERT_NE(stats, nullptr);
  const auto streams = stats->streams();
  ASSERT_EQ(streams->size(), 2u);
  EXPECT_EQ((*streams)[0]->type(), 0);
  EXPECT_EQ((*streams)[1]->type(), 1);
  EXPECT_EQ(stats->getAudioStream()->codec(), QStringLiteral("Opus"));
  EXPECT_EQ(stats->getAudioStream()->channel(), 2u);
  EXPECT_EQ(stats->getAudioStream()->sampleRate(), 48000u);
  EXPECT_EQ(stats->getVideoStream()->codec(), QStringLiteral("H.264"));

  in.duration_time = 12;
  in.byte_per_second = 250000;
  // 480.5 has an exact float value, so the comparison as a double below holds without rounding.
  in.latency = 480.5f;
  in.audio_drop_frames = 3;
  in.video_width = 1280;
  in.video_height = 720;
  in.video_display_width = 1280;
  in.video_display_height = 720;
  in.video_drop_frames = 4;
  in.video_frame_per_second = 30;
  Stats(record_, &in, PullStream::kStatsUpdate);
  EXPECT_DOUBLE_EQ(stats->durationTime(), 12.0);
  EXPECT_EQ(stats->bytePerSecond(), 250000u);
  EXPECT_DOUBLE_EQ(stats->latency(), 480.5);
  EXPECT_EQ(stats->getAudioStream()->dropFrames(), 3u);
  const auto video = stats->getVideoStream();
  EXPECT_EQ(video->width(), 1280u);
  EXPECT_EQ(video->height(), 720u);
  EXPECT_EQ(video->displayWidth(), 1280u);
  EXPECT_EQ(video->displayHeight(), 720u);
  EXPECT_EQ(video->dropFrames(), 4u);
  EXPECT_EQ(video->framePerSecond(), 30u);
  EXPECT_EQ(streams->size(), 2u);  // An update adds nothing.

  // A reset empties the list; the next update touches only the totals.
  Stats(record_, &in, PullStream::kStatsReset);
  EXPECT_TRUE(stats->streams()->empty());
  in.latency = 10;
  // The input still says that both streams exist, yet an update must not bring them back; that is
  // left to kStatsStreams.
  Stats(record_, &in, PullStream::kStatsUpdate);
  EXPECT_TRUE(stats->streams()->empty());
  EXPECT_DOUBLE_EQ(stats->latency(), 10.0);
  // One delivery for each valid call: streams, update, reset, update. The null input that follows
  // adds none.
  EXPECT_EQ(delegate_->stats().size(), 4u);
  Stats(record_, nullptr, PullStream::kStatsUpdate);  // Ignored.
  EXPECT_EQ(delegate_->stats().size(), 4u);
}

TEST_F(PlayerCallbacksTest, KeyLendsACopyOfTheApplicationKey) {
  player_->setKey(QStringLiteral("appkey123"));
  char* key = Key(record_);
  ASSERT_NE(key, nullptr);
  EXPECT_STREQ(key, "appkey123");
  // A separate address means the caller does not hold the record's own field, so the two texts are
  // independent.
  EXPECT_NE(key, record_->application_key);
  EXPECT_EQ(Key(nullptr), nullptr);
}

TEST_F(PlayerCallbacksTest, LiveUserData) {
  TalvorPlayerLiveConfig config;
  config.setStreamId(QStringLiteral("abc"));
  player_->setup(config);
  // Written after setup to replace the machine's own version, so the expected text is the same
  // everywhere.
  strcpy(record_->os_version, "14.2.1");
  int length = 0;
  auto parsed = UserDataJson(&length);
  ASSERT_NE(parsed->value, nullptr) << record_->user_data;
  const json_value* data = Member(parsed->value, "data");
  EXPECT_EQ(Text(Member(data, "operatingSystemVersion")), "14.2.1");
  EXPECT_EQ(Text(Member(data, "platform")), "Linux");
  EXPECT_EQ(Text(Member(data, "serviceType")), "Pull");
  EXPECT_EQ(Text(Member(data, "serviceName")), "LiveStreaming");
  EXPECT_EQ(Text(Member(data, "streamType")), "Live");
  EXPECT_EQ(Text(Member(data, "streamId")), "abc");
  EXPECT_EQ(Text(Member(data, "model")), record_->model);
  EXPECT_EQ(Text(Member(data, "deviceId")), record_->device_id);
  // The bound is in milliseconds since 1970 and falls in 2020. A value in seconds, around 1.7
  // thousand million today, would fail it.
  EXPECT_GT(Integer(Member(data, "timestamp")), 1600000000000LL);
  EXPECT_EQ(Member(parsed->value, "params"), nullptr);
  // Members in the service's order.
  EXPECT_EQ(std::string(data->u.object.values[0].name), "operatingSystemVersion");
  // Index 9 is the last of the ten members.
  EXPECT_EQ(std::string(data->u.object.values[9].name), "timestamp");
}

TEST_F(PlayerCallbacksTest, PlaybackUserDataCarriesTheWindow) {
  TalvorPlayerPlaybackConfig config;
  config.setPlaybackId(QStringLiteral("rec42"));
  player_->setup(config);
  // Must come before the user data is read: it sets the window, here 0 to 8000, that the params
  // object then carries.
  ASSERT_TRUE(record_->pull_stream->SetPlaybackParam());  // The first window.
  auto parsed = UserDataJson();
  ASSERT_NE(parsed->value, nullptr) << record_->user_data;
  const json_value* data = Member(parsed->value, "data");
  // The playback form puts the version text under operatingSystemName, where the live form uses
  // operatingSystemVersion.
  EXPECT_EQ(Text(Member(data, "operatingSystemName")), record_->os_version);
  EXPECT_EQ(Text(Member(data, "streamType")), "Playback");
  EXPECT_EQ(Text(Member(data, "playbackId")), "rec42");
  EXPECT_EQ(Text(Member(data, "platform")), "Linux");
  const json_value* params = Member(parsed->value, "params");
  const json_value* start = Member(params, "startTimestamp");
  const json_value* end = Member(params, "endTimestamp");
  EXPECT_EQ(Integer(Member(start, "comparisonOperator")), 5);
  EXPECT_EQ(Integer(Member(start, "value")), 0);
  EXPECT_EQ(Integer(Member(end, "comparisonOperator")), 6);
  EXPECT_EQ(Integer(Member(end, "value")), 8000);
}

// The device texts come from the system: quotes, backslashes, control
// characters and stray bytes must not change the JSON's shape.
TEST_F(PlayerCallbacksTest, DeviceTextsAreEscaped) {
  TalvorPlayerLiveConfig config;
  config.setStreamId(QStringLiteral("abc"));
  player_->setup(config);
  // Without escaping, this text would close the model string early and add a second streamId
  // member. The checks below look for the unchanged text, the real id "abc" and a count of still
  // ten members.
  strcpy(record_->model, "Box \"X\",\"streamId\":\"evil");
  // Unlike in a failure message, control characters survive here: tab and 0x01 come back after
  // parsing. Only 0xFF, which is never valid in UTF-8, is replaced, by the three bytes of U+FFFD.
  strcpy(record_->bundle_identifier, "back\\slash\ttab\x01\xff");
  auto parsed = UserDataJson();
  ASSERT_NE(parsed->value, nullptr) << record_->user_data;
  const json_value* data = Member(parsed->value, "data");
  EXPECT_EQ(Text(Member(data, "model")), "Box \"X\",\"streamId\":\"evil");
  EXPECT_EQ(Text(Member(data, "bundleIdentifier")), "back\\slash\ttab\x01\xef\xbf\xbd");
  EXPECT_EQ(Text(Member(data, "streamId")), "abc");
  EXPECT_EQ(data->u.object.length, 10u);
}

TEST_F(PlayerCallbacksTest, UserDataEdges) {
  // Another configuration type: an empty text of length 0.
  record_->config_type = 7;
  int length = -1;
  auto parsed = UserDataJson(&length);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(record_->user_data[0], '\0');

  // A null buffer output: nothing is lent and the length is not set.
  length = -1;
  // The length was put back to -1 first, so any write to it would show.
  UserData(record_, nullptr, length);
  EXPECT_EQ(length, -1);

  // No engine: both outputs untouched.
  PullStream* stream = record_->pull_stream;
  record_->pull_stream = nullptr;
  // A marker address that is neither null nor the record's buffer, so clearing the output would be
  // noticed as well as lending something.
  void* buffer = &length;
  UserData(record_, &buffer, length);
  EXPECT_EQ(buffer, &length);
  EXPECT_EQ(length, -1);
  // Put back before the fixture ends, so the player is torn down with its record as it was.
  record_->pull_stream = stream;
  UserData(nullptr, &buffer, length);
  EXPECT_EQ(buffer, &length);
}

TEST_F(PlayerCallbacksTest, DelegateIsHeldWeakly) {
  std::weak_ptr<RecordingDelegate> weak = delegate_;
  State(record_, 1);
  // This was the only strong reference left in the test; the weak pointer shows whether the player
  // kept another.
  delegate_.reset();
  EXPECT_TRUE(weak.expired());  // The view kept no strong reference.
  // From here each callback finds the delegate gone and has to return quietly. There is nothing to
  // compare: the calls pass by not crashing, even with zero sizes and null planes.
  State(record_, 2);
  AudioWaveformData(record_, 100);
  Error(record_, 5);
  VideoSurfaceReset(record_, 0, 0, 0, 0, 0, 0);
  VideoSurfaceRestore(record_);
  VideoRenderFrame(record_, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, 0);
  EXPECT_EQ(player_->delegate(), nullptr);
}

TEST_F(PlayerCallbacksTest, WaveformAndErrorReachTheDelegate) {
  AudioWaveformData(record_, 1200);
  // A negative level is passed on like any other, so two calls are counted.
  AudioWaveformData(record_, -5);
  Error(record_, 9);
  EXPECT_EQ(delegate_->levels(), 2);
  EXPECT_EQ(delegate_->errors(), 1);
}

}  // namespace

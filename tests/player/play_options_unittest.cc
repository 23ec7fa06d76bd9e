// talvor-play's command line: what it accepts and what it refuses.

#include <gtest/gtest.h>

#include "play_options.h"

namespace {

using play::ParsePlayOptions;

// Hands argument lists straight to ParsePlayOptions, without starting a process, and checks both
// ways it can end: a filled set of options, or no value and a message in the caller's error
// string. One test sets many options in a single call, one passes none to pin the defaults, and a
// table goes through refusals row by row. The tests share no state, and every parse gets an error
// string of its own.
TEST(PlayOptionsTest, AcceptsEveryOption) {
  std::string error;
  const auto options = ParsePlayOptions({"--host",
                                         "example.org",
                                         "--port",
                                         "9000",
                                         "--key",
                                         "k1",
                                         "--playback",
                                         "rec7",
                                         "--buffer",
                                         "2000",
                                         "--decoder",
                                         "OpenH264",
                                         "--volume",
                                         "0",
                                         "--mute",
                                         "--duration",
                                         "2.5",
                                         "--headless",
                                         "--list-decoders",
                                         "--timeline",
                                         "/tmp/frames.jsonl"},
                                        &error);
  ASSERT_TRUE(options.has_value()) << error;
  EXPECT_EQ(options->host, "example.org");
  EXPECT_EQ(options->port, 9000);
  EXPECT_EQ(options->key, "k1");
  EXPECT_EQ(options->stream_id, "rec7");
  EXPECT_TRUE(options->playback);
  // 2000 is the largest value that passes, as the refusal table has 2001 turned down.
  EXPECT_EQ(options->buffer_ms, 2000u);
  EXPECT_EQ(options->decoder, "OpenH264");
  // An empty optional never equals 0, so this holds only if the zero was stored as a given value
  // and not taken for an absent option.
  EXPECT_EQ(options->volume, 0);
  EXPECT_TRUE(options->mute);
  EXPECT_DOUBLE_EQ(options->duration_s, 2.5);
  EXPECT_TRUE(options->headless);
  EXPECT_TRUE(options->list_decoders);
  EXPECT_EQ(options->timeline_path, "/tmp/frames.jsonl");
}

TEST(PlayOptionsTest, DefaultsPlayTheDevelopmentStream) {
  std::string error;
  const auto options = ParsePlayOptions({}, &error);
  ASSERT_TRUE(options.has_value());
  EXPECT_EQ(options->stream_id, "demo");
  EXPECT_FALSE(options->playback);
  EXPECT_EQ(options->host, std::nullopt);
  EXPECT_EQ(options->volume, std::nullopt);
  // An explicit "--duration 0" is refused below, so a 0 here can only mean that the option was not
  // given.
  EXPECT_DOUBLE_EQ(options->duration_s, 0);
}

TEST(PlayOptionsTest, RefusesBadArguments) {
  const struct {
    std::vector<std::string> args;
    // Part of the message only, so the wording around it may change.
    const char* error_mentions;
  } kCases[] = {
      {{"--bogus"}, "--bogus"},
      {{"--port"}, "needs a value"},
      {{"--port", "0"}, "--port"},
      {{"--port", "65536"}, "--port"},
      {{"--port", "80x"}, "--port"},
      {{"--host", ""}, "--host"},
      {{"--key", ""}, "--key"},
      {{"--key", std::string(256, 'k')}, "--key"},
      {{"--stream", "abc-1"}, "not an ID"},
      {{"--stream", std::string(65, 'a')}, "not an ID"},
      {{"--playback", ""}, "not an ID"},
      {{"--stream", "a", "--playback", "b"}, "not both"},
      {{"--buffer", "2001"}, "--buffer"},
      {{"--buffer", "-1"}, "--buffer"},
      {{"--volume", "101"}, "--volume"},
      {{"--duration", "0"}, "--duration"},
      {{"--duration", "nan"}, "--duration"},
      {{"--duration", "5s"}, "--duration"},
      {{"--decoder", ""}, "--decoder"},
      {{"--timeline", ""}, "--timeline"},
  };
  // The failure output prints args[0], so a row needs at least one argument.
  for (const auto& c : kCases) {
    std::string error;
    EXPECT_FALSE(ParsePlayOptions(c.args, &error).has_value()) << c.args[0];
    EXPECT_NE(error.find(c.error_mentions), std::string::npos) << error;
  }
}

}  // namespace

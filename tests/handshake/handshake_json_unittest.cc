// The readers of the service's two replies, on replies written by hand: its
// success reply in the form the development service sends it (a recorded
// pair is in tests/hostile/data/service-session-h264), then errors and
// malformed shapes.

#include "handshake_json.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One reply text with the return value and the PacketData fields it must give; the fields are
// checked for rejected replies too.
struct ReplyCase {
  const char* name;
  std::string text;
  bool parsed;
  // Depends on a top-level error member being there, not on its type: null sets it, while one
  // nested in data does not.
  bool error;
  // Stays 0 unless the error object holds a number, so the string "7" gives 0.
  int code;
  std::string message;
};

TEST(HandshakeJsonTest, FirstReply) {
  const ReplyCase cases[] = {
      {"plain success", R"({"apiVersion":"0.1","data":{"streamId":"abc"}})", true, false, 0, ""},
      {"error object", R"({"error":{"code":404,"message":"Stream not found"}})", true, true, 404,
       "Stream not found"},
      {"error of any type fails the reply", R"({"error":null})", true, true, 0, ""},
      {"code of the wrong type is skipped", R"({"error":{"code":"7","message":1}})", true, true, 0,
       ""},
      {"message of 256 bytes is not taken",
       R"({"error":{"code":1,"message":")" + std::string(256, 'm') + R"("}})", true, true, 1, ""},
      {"message of 255 bytes is taken",
       R"({"error":{"code":1,"message":")" + std::string(255, 'm') + R"("}})", true, true, 1,
       std::string(255, 'm')},
      {"nested error is not the reply's", R"({"data":{"error":{"code":3}}})", true, false, 0, ""},
      {"not JSON", "service unavailable", false, false, 0, ""},
      {"cut short", R"({"error":{"code":1)", false, false, 0, ""},
      // JSON that is no object says nothing about the request.
      {"null", "null", false, false, 0, ""},
      {"an array", "[1]", false, false, 0, ""},
      {"a string", R"("ok")", false, false, 0, ""},
      {"1638 levels deep", std::string(1638, '[') + std::string(1638, ']'), false, false, 0, ""},
  };
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Zeroed for each row, so a value left by the row before cannot pass for this one's.
    talvor::PacketData data = {};
    EXPECT_EQ(ParsePacketJsonData(c.text.data(), static_cast<long long>(c.text.size()), &data),
              c.parsed);
    // A failed parse must leave nothing half filled: the "cut short" row already holds code 1 when
    // its text ends, yet expects no error and code 0.
    EXPECT_EQ(data.error, c.error);
    EXPECT_EQ(data.code, c.code);
    // Reads up to the terminating NUL; 255 letters and that NUL make 256 bytes, and one letter
    // more leaves the message empty instead of truncated.
    EXPECT_EQ(std::string(data.message), c.message);
  }
  EXPECT_FALSE(ParsePacketJsonData("{}", 2, nullptr));
}

TEST(HandshakeJsonTest, SecondReply) {
  talvor::HandshakeSdpData data = {};
  // In the raw literal \r\n are JSON escapes, while the expected text has real line ends, so this
  // also covers unescaping.
  const std::string sdp = R"({"sdp":"v=0\r\nm=audio 9 RTP/SAVP 111\r\n"})";
  ASSERT_TRUE(ParseHandshakeSdpJsonData(sdp.data(), static_cast<long long>(sdp.size()), &data));
  EXPECT_STREQ(data.sdp, "v=0\r\nm=audio 9 RTP/SAVP 111\r\n");

  const std::string too_long = R"({"sdp":")" + std::string(8192, 'a') + R"("})";
  // Cleared so that the empty sdp below comes from the 8192 letters being dropped, not from the
  // earlier description.
  data = {};
  ASSERT_TRUE(
      ParseHandshakeSdpJsonData(too_long.data(), static_cast<long long>(too_long.size()), &data));
  EXPECT_STREQ(data.sdp, "");

  const std::string no_sdp = R"({"apiVersion":"0.1"})";
  // A missing sdp still parses; the caller has to notice the empty string.
  EXPECT_TRUE(
      ParseHandshakeSdpJsonData(no_sdp.data(), static_cast<long long>(no_sdp.size()), &data));
  EXPECT_STREQ(data.sdp, "");
  EXPECT_FALSE(ParseHandshakeSdpJsonData("sdp", 3, &data));
  EXPECT_FALSE(ParseHandshakeSdpJsonData("[1]", 3, &data));
  EXPECT_FALSE(ParseHandshakeSdpJsonData("null", 4, &data));
  EXPECT_FALSE(ParseHandshakeSdpJsonData("{}", 2, nullptr));
}

}  // namespace

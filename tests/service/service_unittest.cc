// The development service on its own: its refusals of hand-made requests
// over 127.0.0.1, its command line, the program's start and clean stop, and
// the Base64 encoder it adds to the engine.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base58.h"
#include "base64.h"
#include "crypto.h"
#include "keys_obfuscator.h"
#include "server.h"
#include "service_config.h"
#include "support/demo_service.h"

// Exercises the service both inside the test process and as a spawned program. Request encrypts
// the user data, writes it as Base58, signs it and wraps it in JSON; RawClient puts a 4-byte
// big-endian length in front and reads the replies framed the same way. The refusal test needs the
// server started before it can ask for its port, while the program test learns the port from the
// first line of output. The command line and Base64 tests use no network.
extern char** environ;

namespace {

// A client that speaks the framing by hand.
class RawClient {
 public:
  // A constructor cannot use ASSERT_EQ, which returns from the function, so a failed connect is
  // only recorded and the later sends and reads fail in turn.
  explicit RawClient(uint16_t port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  }
  ~RawClient() { close(fd_); }

  // Sent alone, this announces a body that never follows. MSG_NOSIGNAL turns a send to a closed
  // connection into an error; otherwise SIGPIPE would end the whole test program.
  void SendLength(uint32_t length) {
    const uint32_t prefix = htonl(length);
    ASSERT_EQ(send(fd_, &prefix, 4, MSG_NOSIGNAL), 4);
  }
  void SendMessage(const std::string& text) {
    SendLength(static_cast<uint32_t>(text.size()));
    ASSERT_EQ(send(fd_, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
  }
  // One message, or "" when the connection closes (at once) or nothing
  // arrives for 30 s: a hang guard only, since a first reply waits for the
  // encoder's set-up, which a loaded machine under a sanitizer may take
  // seconds over.
  std::string ReadMessage() {
    uint8_t prefix[4];
    if (!ReadExact(prefix, 4)) {
      return "";
    }
    uint32_t length = 0;
    std::memcpy(&length, prefix, 4);
    length = ntohl(length);
    // Checked before the string is allocated. The body stays unread, so the connection is no
    // longer at a message boundary after this return.
    if (length > 8192) {
      return "";
    }
    std::string text(length, '\0');
    return ReadExact(text.data(), length) ? text : "";
  }

 private:
  // TCP keeps no message boundaries, so recv may deliver a part and the loop collects the rest.
  // False means a timeout, an error or a close before `size` bytes came; the 30 s start anew with
  // each part.
  bool ReadExact(void* data, size_t size) {
    size_t done = 0;
    while (done < size) {
      pollfd pfd = {fd_, POLLIN, 0};
      if (poll(&pfd, 1, 30000) <= 0) {
        return false;
      }
      const ssize_t got = recv(fd_, static_cast<char*>(data) + done, size - done, 0);
      if (got <= 0) {
        return false;
      }
      done += static_cast<size_t>(got);
    }
    return true;
  }
  int fd_ = -1;
};

// Serves both the payload and the signature. The buffer starts out zeroed, so the text ends at the
// first byte that Encode left alone.
std::string PullBase58(const uint8_t* bytes, int size) {
  char alphabet[256] = {};
  GetStreamingPullHashKey("0.1", alphabet);
  Base58 base58;
  base58.alphabet = alphabet;
  std::vector<unsigned char> text(8192, 0);
  base58.Encode(bytes, size, text.data(), static_cast<int>(text.size()));
  return reinterpret_cast<char*>(text.data());
}

// The payload and signature as a player computes them.
std::string Request(const std::string& version,
                    const std::string& key,
                    const std::string& user_data,
                    bool tamper_signature) {
  // The keys are derived for "0.1" whatever `version` says, so a request for "0.2" differs from a
  // good one only in the version it announces.
  char pull_key[256] = {};
  GetStreamingPullKey("0.1", pull_key);
  char aes_key[33];
  EXPECT_TRUE(crypto::DeriveAesKeyText(pull_key, aes_key));
  uint8_t iv[256] = {};
  GetStreamingIVKey("0.1", reinterpret_cast<char*>(iv));
  // GCM output is as long as its input, so the cipher buffer takes the size of the user data.
  std::vector<uint8_t> cipher(user_data.size());
  EXPECT_TRUE(crypto::AesGcmEncrypt(reinterpret_cast<const uint8_t*>(aes_key), iv,
                                    reinterpret_cast<const uint8_t*>(user_data.data()),
                                    user_data.size(), cipher.data()));
  const std::string payload = PullBase58(cipher.data(), static_cast<int>(cipher.size()));
  uint8_t hmac_key[256] = {};
  GetStreamingHMACKey("LINUX", "0.1", reinterpret_cast<char*>(hmac_key));
  // The signature covers the key followed by the Base58 text, not the cipher bytes. Tampering adds
  // "x" to the signed input alone, so the request stays well formed and fails only when the
  // signature is compared.
  const std::string input = key + payload + (tamper_signature ? "x" : "");
  uint8_t mac[32];
  EXPECT_TRUE(crypto::HmacSha256(hmac_key, 32, reinterpret_cast<const uint8_t*>(input.data()),
                                 input.size(), mac));
  // Nothing is escaped here, so the version and key must contain no quote or backslash.
  return "{\"apiVersion\":\"" + version + "\",\"key\":\"" + key + "\",\"payload\":\"" + payload +
         "\",\"signature\":\"" + PullBase58(mac, 32) + "\"}";
}

std::string LiveUserData(const std::string& stream_id) {
  return "{\"data\":{\"platform\":\"Linux\",\"serviceType\":\"Pull\",\"streamType\":\"Live\","
         "\"streamId\":\"" +
         stream_id + "\",\"timestamp\":1}}";
}

// `request` owns its text because Request returns a temporary; the other two members point at
// literals. `reply` is a fragment to be found anywhere in the answer.
struct RefusalCase {
  const char* name;
  std::string request;  // Empty: announce 8193 bytes instead.
  const char* reply;
};

TEST(ServiceTest, RefusesBadRequestsWithAnErrorReply) {
  service::Server server(test_support::DemoServiceConfig());
  std::string error;
  ASSERT_TRUE(server.Start(&error)) << error;

  const std::string key = service::kDevelopmentApplicationKey;
  // Some rows also fix the order of the checks: the request without a signature has an unknown key
  // too but expects 400, and the payload that is not Base58 carries a wrong signature but expects
  // 422, not 403.
  const RefusalCase cases[] = {
      {"not JSON", "hello", R"("code":400,"message":"Malformed request")"},
      {"missing signature", R"({"apiVersion":"0.1","key":"k","payload":"p"})", R"("code":400,)"},
      {"frame above 8192 bytes", "", R"("code":400,)"},
      {"other API version", Request("0.2", key, LiveUserData("demo"), false),
       R"("code":426,"message":"Unsupported API version")"},
      {"unknown key", Request("0.1", "Nope", LiveUserData("demo"), false), R"("code":401,)"},
      {"payload not Base58",
       R"({"apiVersion":"0.1","key":")" + key + R"(","payload":"0OIl","signature":"x"})",
       R"("code":422,)"},
      {"signature over other bytes", Request("0.1", key, LiveUserData("demo"), true),
       R"("code":403,"message":"Signature mismatch")"},
      {"user data not JSON", Request("0.1", key, "not json", false), R"("code":422,)"},
      {"unknown stream", Request("0.1", key, LiveUserData("other"), false), R"("code":404,)"},
  };
  // The service closes the connection after an error, so each case needs a client of its own.
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    RawClient client(server.port());
    if (c.request.empty()) {
      // Only the length is sent, so the refusal has to come from the prefix without waiting for a
      // body.
      client.SendLength(8193);
    } else {
      client.SendMessage(c.request);
    }
    const std::string reply = client.ReadMessage();
    EXPECT_NE(reply.find(c.reply), std::string::npos) << reply;
    EXPECT_EQ(client.ReadMessage(), "");  // Closed after the error.
  }

  // A good request after all the refusals shows that the same server still serves.
  RawClient client(server.port());
  client.SendMessage(Request("0.1", key, LiveUserData("demo"), false));
  EXPECT_EQ(client.ReadMessage(), R"({"apiVersion":"0.1","data":{"streamId":"demo"}})");
  // rfind with position 0 can match only at the start, so this tests a prefix. The line ends are
  // matched in their JSON-escaped form.
  EXPECT_EQ(client.ReadMessage().rfind("{\"sdp\":\"v=0\\r\\n", 0), 0u);
  server.Stop();
}

TEST(ServiceTest, CommandLine) {
  // `args` is a copy, so the program name that argv[0] must hold can be inserted without touching
  // the caller's list.
  auto parse = [](std::vector<const char*> args, std::string* error) {
    args.insert(args.begin(), "talvor-service");
    return service::ParseCommandLine(static_cast<int>(args.size()), const_cast<char**>(args.data()),
                                     error);
  };
  std::string error;
  auto config = parse({"--port", "9000", "--playback", "rec:20000", "--video", "av1", "--rotate",
                       "90", "--fault", "close-after:12"},
                      &error);
  ASSERT_TRUE(config) << error;
  EXPECT_EQ(config->port, 9000);
  // "rec:20000" splits into an id and a duration in milliseconds, and replaces the default stream
  // instead of adding a second one.
  ASSERT_EQ(config->streams.size(), 1u);
  EXPECT_EQ(config->streams[0].type, talvor::StreamType::Playback);
  EXPECT_EQ(config->streams[0].duration_ms, 20000);
  EXPECT_EQ(config->streams[0].video, talvor::VideoCodingFormat::AV1);
  EXPECT_EQ(config->streams[0].rotate, 90);
  EXPECT_EQ(config->fault.fault, service::Fault::kCloseAfter);
  EXPECT_EQ(config->fault.close_after_bytes, 12);
  // No key was given, so this one is a default.
  ASSERT_EQ(config->application_keys.size(), 1u);

  // The media plane's options, and the stream's codec shaping them.
  config = parse({"--size", "320x240", "--fps", "15", "--fast", "--video", "av1", "--media-fault",
                  "close-after:50:2", "--send-log-dir", "/tmp", "--pace", "burst"},
                 &error);
  ASSERT_TRUE(config) << error;
  EXPECT_EQ(config->media.width, 320);
  EXPECT_EQ(config->media.height, 240);
  EXPECT_EQ(config->media.fps, 15);
  EXPECT_TRUE(config->media.fast);
  // In "close-after:50:2" the 50 counts packets and the 2 sessions, whereas the 12 of --fault
  // above counts bytes.
  EXPECT_EQ(config->media.fault.fault, service::media::MediaFault::kCloseAfter);
  EXPECT_EQ(config->media.fault.after_packets, 50);
  EXPECT_EQ(config->media.fault.sessions, 2);
  EXPECT_EQ(config->media.send_log_dir, "/tmp");
  EXPECT_EQ(config->media.pace, service::media::RecordingPace::kBurst);
  const service::media::MediaOptions media = service::MediaOptionsFor(*config, config->streams[0]);
  EXPECT_EQ(media.video, service::media::VideoCodec::kAv1);
  EXPECT_FALSE(media.playback);

  // A stall's last field is its length; the clock may run fast or slow.
  config = parse({"--media-fault", "stall:300:1:500", "--clock-skew-ppm", "-500"}, &error);
  ASSERT_TRUE(config) << error;
  EXPECT_EQ(config->media.fault.fault, service::media::MediaFault::kStall);
  EXPECT_EQ(config->media.fault.stall_ms, 500);
  EXPECT_EQ(config->media.fault.count, 1);
  EXPECT_EQ(config->media.clock_skew_ppm, -500);

  config = parse({}, &error);
  ASSERT_TRUE(config);
  EXPECT_EQ(config->port, 8888);
  EXPECT_EQ(config->host, "127.0.0.1");
  EXPECT_EQ(config->streams[0].id, "demo");

  // Among these are a port above 65535, an option without its value, a recording without a
  // duration, a size without a height and a number that is not a plain integer.
  for (std::vector<const char*> bad :
       std::vector<std::vector<const char*>>{{"--port", "70000"},
                                             {"--port"},
                                             {"--fault", "melt"},
                                             {"--playback", "rec"},
                                             {"--video", "vp8"},
                                             {"--size", "320"},
                                             {"--clock-skew-ppm", "1e6"},
                                             {"--pace", "slow"},
                                             {"--bogus"}}) {
    EXPECT_FALSE(parse(bad, &error));
    EXPECT_FALSE(error.empty());
  }
}

// The program listens, serves, and ends cleanly on SIGTERM.
TEST(ServiceTest, ProgramStopsCleanlyOnSigterm) {
  const std::string program = TALVOR_SERVICE_PROGRAM;
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child runs these actions in the order they were added: its standard output becomes the
  // pipe, then it drops the read end.
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  // Port 0 lets the system pick a free port, which the program then prints.
  const char* argv[] = {program.c_str(), "--port", "0", nullptr};
  pid_t pid = 0;
  ASSERT_EQ(
      posix_spawn(&pid, program.c_str(), &actions, nullptr, const_cast<char**>(argv), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's write end closed, a program that dies before printing gives end of file at
  // once instead of a 5 s wait.
  close(out[1]);

  std::string output;
  char buffer[256];
  // A read may return only part of the line, so output is gathered until the newline arrives.
  while (output.find('\n') == std::string::npos) {
    pollfd pfd = {out[0], POLLIN, 0};
    ASSERT_GT(poll(&pfd, 1, 5000), 0);
    const ssize_t got = read(out[0], buffer, sizeof(buffer));
    ASSERT_GT(got, 0);
    output.append(buffer, got);
  }
  const size_t colon = output.rfind(':');
  ASSERT_EQ(output.rfind("talvor-service: listening on 127.0.0.1:", 0), 0u) << output;
  // The port follows the last colon, and atoi stops at the newline.
  const auto port = static_cast<uint16_t>(std::atoi(output.c_str() + colon + 1));
  {
    RawClient client(port);
    client.SendMessage("hello");
    EXPECT_NE(client.ReadMessage().find("\"code\":400"), std::string::npos);
  }
  {
    RawClient idle(port);  // Still connected when the signal comes.
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    int status = 0;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    // A process killed by SIGTERM's default action would not count as exited, so this demands that
    // the program handled the signal. WEXITSTATUS has a meaning only after this check.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  // The read end stays open until the program has ended, since writing to a pipe without a reader
  // raises SIGPIPE.
  close(out[0]);
}

TEST(ServiceTest, Base64EncodeMatchesRfc4648AndRoundTrips) {
  // RFC 4648 §10 test vectors.
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  // The lengths 0 to 6 cover each remainder modulo 3, and so no, two and one padding characters.
  for (const auto& [plain, text] : vectors) {
    EXPECT_EQ(Base64Encode(reinterpret_cast<const uint8_t*>(plain), std::strlen(plain)), text);
  }
  std::vector<uint8_t> bytes(256);
  for (int i = 0; i < 256; ++i) {
    // Each byte value occurs once, zero and those above 127 included.
    bytes[i] = static_cast<uint8_t>(255 - i);
  }
  const std::string text = Base64Encode(bytes.data(), bytes.size());
  // 256 bytes are 85 groups of three and one byte over; a decoder that writes whole groups fills
  // 258, which the 3 spare bytes cover. The count returned must still be 256.
  std::vector<char> decoded(bytes.size() + 3);
  ASSERT_EQ(Base64Decode(text.c_str(), decoded.data()), 256);
  EXPECT_EQ(std::memcmp(decoded.data(), bytes.data(), bytes.size()), 0);
}

}  // namespace

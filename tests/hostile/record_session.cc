// Records one live session of a running development service as the player
// receives it, for tests that replay it through a loopback peer: the
// service's two handshake messages, each behind its 4-byte big-endian
// length, then its interleaved media frames as they arrived ('$', channel,
// 16-bit length, the SRTP packet), whole frames up to at least BYTES
// (16384 by default).
//
//   record_session SERVICE_PORT OUT_FILE [BYTES]

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "e2e_harness.h"
#include "session_recording.h"

namespace {

void AppendMessage(const std::string& text, std::string* out) {
  const auto length = static_cast<uint32_t>(text.size());
  for (int shift = 24; shift >= 0; shift -= 8) {
    out->push_back(static_cast<char>(length >> shift));
  }
  *out += text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    fprintf(stderr, "usage: record_session SERVICE_PORT OUT_FILE [BYTES]\n");
    return 2;
  }
  const int port = atoi(argv[1]);
  const long bytes = argc == 4 ? atol(argv[3]) : 16384;
  if (port <= 0 || port > 65535 || bytes <= 0) {
    fprintf(stderr, "record_session: bad port or byte count\n");
    return 2;
  }
  e2e_test::SetUpProcess();
  hostile_test::Recording recording;
  hostile_test::RecordSession(static_cast<uint16_t>(port), talvor::VideoCodingFormat::H264,
                              static_cast<size_t>(bytes), &recording);
  if (recording.stream.empty()) {
    fprintf(stderr, "record_session: the service sent no media\n");
    return 1;
  }
  std::string session;
  AppendMessage(recording.reply, &session);
  AppendMessage(recording.description, &session);
  session.append(recording.stream.begin(), recording.stream.end());
  std::ofstream(argv[2], std::ios::binary).write(session.data(), session.size());
  printf("record_session: %zu bytes, %zu of them media\n", session.size(), recording.stream.size());
  return 0;
}

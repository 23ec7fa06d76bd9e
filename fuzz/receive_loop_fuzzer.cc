// PullStream::DoPacket on arbitrary bytes as if from the service: the
// player's connection reads the input over loopback TCP until it ends. The
// session description is the development service's own writing, with fixed
// keys: audio protected (its packets mostly fail authentication, as forged
// ones should), video unprotected so that the bytes reach the H.264 and AV1
// depacketisers and the renders. The first input byte picks the codec (bit
// 0) and, only as 2 or 3, gives audio its SRTP context: without one audio is
// dropped and its render stays off, which keeps most runs fast (opening and
// closing the audio device takes about 150 ms).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "globals.h"
#include "pull_stream.h"
#include "service_config.h"
#include "session_description.h"
#include "srtp_library.h"

namespace {

// The parameter sets libx264 wrote for a 1280x720 constrained-baseline
// stream (ffmpeg -f lavfi -i testsrc=size=1280x720:rate=30 -c:v libx264
// -profile:v baseline).
const std::vector<uint8_t> kSps = {0x67, 0x42, 0xc0, 0x1f, 0xd9, 0x00, 0x50, 0x05, 0xbb,
                                   0x01, 0x10, 0x00, 0x00, 0x03, 0x00, 0x10, 0x00, 0x00,
                                   0x03, 0x03, 0xc0, 0xf1, 0x83, 0x24, 0x80};
const std::vector<uint8_t> kPps = {0x68, 0xcb, 0x83, 0xcb, 0x20};

std::string Description(talvor::VideoCodingFormat video) {
  service::StreamConfig stream = service::DefaultStream("fuzz", talvor::StreamType::Live);
  stream.video = video;
  stream.video_suite = "";  // Unprotected.
  const service::media::VideoCodec codec = video == talvor::VideoCodingFormat::AV1
                                               ? service::media::VideoCodec::kAv1
                                               : service::media::VideoCodec::kH264;
  std::vector<service::MediaKeys> keys;
  if (!service::NewMediaKeys(stream, codec, true, &keys)) {
    abort();
  }
  // Fixed keys, so that the same input always meets the same channels.
  for (service::MediaKeys& medium : keys) {
    medium.channel.ssrc = 0x1234 + medium.channel.channel;
    medium.channel.master_key.fill(0x5A);
    medium.channel.initial_index = 0x10000;
  }
  service::media::SessionDescription session;
  session.source.sps = kSps;
  session.source.pps = kPps;
  service::SessionDescription out;
  if (!service::BuildSessionDescription(stream, std::move(keys), session, &out)) {
    abort();
  }
  return out.text;
}

struct Fixture {
  Fixture() {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    av_log_set_level(AV_LOG_QUIET);
    StartSrtpLibrary();
    h264 = Description(talvor::VideoCodingFormat::H264);
    av1 = Description(talvor::VideoCodingFormat::AV1);
    if (!stream.InitParts()) {
      abort();
    }
    stream.SetRunning(true);
    stream.set_codec(talvor::VideoCodec::FFmpeg);
    listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(listener, 4) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      abort();
    }
    port = ntohs(address.sin_port);
  }

  std::string h264;
  std::string av1;
  PullStream stream;
  int listener = -1;
  uint16_t port = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Fixture* fixture = new Fixture;
  if (size < 1) {
    return 0;
  }
  PullStream& stream = fixture->stream;
  const bool av1 = (data[0] & 1) != 0;
  g_init = (data[0] & 0xFE) == 2;
  stream.Reset();
  stream.set_video_coding_format(av1 ? talvor::VideoCodingFormat::AV1
                                     : talvor::VideoCodingFormat::H264);
  stream.ParseSdp(av1 ? fixture->av1.c_str() : fixture->h264.c_str());
  if (stream.Stream::Start("127.0.0.1", fixture->port) != 1) {
    abort();
  }
  const int peer = accept(fixture->listener, nullptr, nullptr);
  if (peer < 0) {
    abort();
  }
  // What fits the loopback socket's buffers (all of any usual input), then
  // the end of the stream.
  size_t sent = 1;
  while (sent < size) {
    const ssize_t n = send(peer, data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n <= 0) {
      break;
    }
    sent += static_cast<size_t>(n);
  }
  close(peer);
  stream.DoPacket();
  stream.Stop();
  stream.SetRunning(true);
  return 0;
}

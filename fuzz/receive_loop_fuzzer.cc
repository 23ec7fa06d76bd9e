// PullStream::DoPacket on arbitrary bytes as if from the service: the
// player's connection reads the input over loopback TCP until it ends. The
// session description is the development service's own writing, with fixed
// keys: audio protected (its packets mostly fail authentication, as forged
// ones should), video unprotected so that the bytes reach the H.264 and AV1
// depacketisers and the renders. The first input byte picks the codec (bit
// 0) and, only as 2 or 3, gives audio its SRTP context: without one audio is
// dropped and its render stays off, which keeps most runs fast (opening and
// closing the audio device takes about 150 ms). With bit 2 set the H.264
// description has no sprop-parameter-sets: the decoder then opens only from
// parameter sets that lead a key frame of the input, where with them it
// opens at the start of every run (most of a run's time, even when no frame
// reaches it).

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

// The parameter sets of the development service's 320x240 stream, which
// its key frames also carry in band (those of the seed corpus): the decoder
// that opens from the description is the one the stream's frames reach.
const std::vector<uint8_t> kSps = {0x67, 0x42, 0xc0, 0x0d, 0xda, 0x05, 0x07, 0xe8, 0x40, 0x00, 0x00,
                                   0x03, 0x00, 0x40, 0x00, 0x00, 0x0f, 0x23, 0xc5, 0x0a, 0xa8};
const std::vector<uint8_t> kPps = {0x68, 0xce, 0x3c, 0x80};

std::string Description(talvor::VideoCodingFormat video, bool parameter_sets) {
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
  if (parameter_sets) {
    session.source.sps = kSps;
    session.source.pps = kPps;
  }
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
    if (!SrtpLibraryInit()) {
      abort();
    }
    h264 = Description(talvor::VideoCodingFormat::H264, true);
    h264_without_parameter_sets = Description(talvor::VideoCodingFormat::H264, false);
    av1 = Description(talvor::VideoCodingFormat::AV1, true);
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
  std::string h264_without_parameter_sets;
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
  const bool parameter_sets = (data[0] & 4) == 0;
  g_init = (data[0] & 0xFA) == 2;
  stream.Reset();
  stream.set_video_coding_format(av1 ? talvor::VideoCodingFormat::AV1
                                     : talvor::VideoCodingFormat::H264);
  const std::string& description = av1              ? fixture->av1
                                   : parameter_sets ? fixture->h264
                                                    : fixture->h264_without_parameter_sets;
  stream.ParseSdp(description.c_str());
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

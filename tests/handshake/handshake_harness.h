// What the handshake tests share: the SRTP library set up once, a player's
// key and user-data callbacks (the user-data JSON as the player glue writes
// it for Linux), an in-process development service on a free port of
// 127.0.0.1, and a libsrtp sender that protects packets in the receive
// loop's header form.

#ifndef TESTS_HANDSHAKE_HANDSHAKE_HARNESS_H_
#define TESTS_HANDSHAKE_HANDSHAKE_HARNESS_H_

#include <srtp2/srtp.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "pull_request.h"
#include "pull_stream.h"
#include "server.h"
#include "session_description.h"
#include "srtp_context.h"
#include "support/stream_clock.h"

namespace handshake_test {

// The engine's SRTP start and g_init, once for the whole test program.
void InitSrtpOnce();

// The instance behind a PullStream's callbacks.
class Player {
 public:
  Player();
  ~Player();

  // Wires the callbacks into `stream` (before Init).
  void Attach(PullStream* stream);

  std::string application_key = service::kDevelopmentApplicationKey;
  std::string stream_id = "demo";
  std::string playback_id;  // Non-empty: the playback user data.
  std::string platform = "Linux";
  bool empty_user_data = false;
  // When set (before the stream runs), the times below are this clock's
  // instead: the stream's own, simulated.
  const test_support::StreamClock* clock = nullptr;

  // Statistics kinds in arrival order, with their times in ms since
  // construction.
  std::vector<std::pair<int, double>> stats() const;
  // Waits up to `timeout_ms` for `count` callbacks of `kind`.
  bool WaitForStats(int kind, size_t count, int timeout_ms) const;
  // The record as lent with the last kind-0 callback.
  talvor::PlayerStats announced() const;

  // Player states in arrival order, from the pull stream's callback and from
  // whatever else reports through RecordState (the renders), with their
  // times in ms since construction.
  std::vector<std::pair<int, double>> states() const;
  void RecordState(int state);
  // Milliseconds since construction (or on `clock`), the times above.
  double ElapsedMs() const;
  // Why attempts failed, in arrival order; `WaitForFailures` waits up to
  // `timeout_ms` for `count` of them.
  std::vector<PullStream::AttemptResult> failures() const;
  bool WaitForFailures(size_t count, int timeout_ms) const;
  // The records lent with kind-2 callbacks, with their times.
  std::vector<std::pair<talvor::PlayerStats, double>> updates() const;

  PullStream* stream = nullptr;

 private:
  static char* Key(void* instance);
  static void UserData(void* instance, void** data, int& length);
  static void Stats(void* instance, void* stats, int kind);
  static void State(void* instance, int state);
  static void Failure(void* instance, const PullStream::AttemptResult& result);

  const int64_t start_ms_;
  std::string user_data_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::pair<int, double>> stats_;                    // Guarded by mutex_.
  talvor::PlayerStats announced_ = {};                           // Guarded by mutex_.
  std::vector<std::pair<int, double>> states_;                   // Guarded by mutex_.
  std::vector<std::pair<talvor::PlayerStats, double>> updates_;  // Guarded by mutex_.
  std::vector<PullStream::AttemptResult> failures_;              // Guarded by mutex_.
};

// A development service on 127.0.0.1 and a free port, which the player's
// service setting is pointed at.
class Service {
 public:
  explicit Service(service::ServiceConfig config);
  ~Service();

  // One live "demo" stream, H.264 and audio, 320x240 pictures.
  static service::ServiceConfig Config();

  std::vector<std::string> log() const;
  // Waits up to `timeout` for a log line that holds `text`; returns it, or "".
  std::string WaitForLog(const std::string& text, std::chrono::milliseconds timeout) const;
  // Keys of the sessions accepted so far, and what they asked for.
  std::vector<service::SessionDescription> sessions() const;
  // The service counts a session once its replies are written, which can be
  // after the player has read them: waits up to `timeout` for `count` of them.
  bool WaitForSessions(size_t count, std::chrono::milliseconds timeout) const;
  std::vector<service::PullRequest> requests() const;
  int connections() const { return server_->connections(); }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> log_;                       // Guarded by mutex_.
  std::vector<service::SessionDescription> sessions_;  // Guarded by mutex_.
  std::vector<service::PullRequest> requests_;         // Guarded by mutex_.
  std::unique_ptr<service::Server> server_;
};

// Description lines keyed the way the service keys its own, with the
// engine's key store: "a=key:" is Base58 (SDP hash alphabet) of a 16-byte
// blob, a crypto line's key Base64 of AES-256-GCM(streaming key,
// blob[0..12]) of the 30-byte master key and salt, "a=num:" Base58 (SDP num
// alphabet) of the join index in decimal.
inline constexpr uint8_t kBlob[16] = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87,
                                      0x98, 0xa9, 0xba, 0xcb, 0xdc, 0xed, 0xfe, 0x0f};
inline constexpr uint8_t kZeroBlob[16] = {};
struct MasterKey {
  uint8_t bytes[30];
  MasterKey();
};
std::string KeyLine(const uint8_t* blob);
std::string NumLine(uint64_t index);
std::string CryptoLine(const char* suite, const uint8_t* master_key, const uint8_t* iv_blob);

// A libsrtp sender whose first packet takes `join_index`; packets carry the
// receive loop's header form (sequence number and timestamp least
// significant byte first).
class SrtpSender {
 public:
  SrtpSender(SrtpTag tag,
             uint32_t ssrc,
             const uint8_t* master_key,
             uint64_t join_index,
             uint8_t payload_type);
  ~SrtpSender();

  // The next protected packet; its plain payload goes to `plain`.
  std::vector<uint8_t> Next(std::vector<uint8_t>* plain);
  // The next protected packet, carrying `payload` (with `marker`: the last
  // of a picture).
  std::vector<uint8_t> Protect(const std::vector<uint8_t>& payload, bool marker = false);

 private:
  srtp_t session_ = nullptr;
  uint32_t ssrc_;
  uint8_t payload_type_;
  uint16_t wire_seq_;
};

// One RTP packet in the receive loop's header form, unprotected: sequence
// number `wire_seq` and timestamp `wire_seq` * 960 (a 20 ms Opus step),
// both least significant byte first.
std::vector<uint8_t> LoopFormPacket(uint8_t payload_type,
                                    uint16_t wire_seq,
                                    uint32_t ssrc,
                                    const std::vector<uint8_t>& payload,
                                    bool marker = false);

// `packet` as the service sends it on the connection: the receive loop reads
// the sequence number and timestamp in network order and rebuilds the form
// above from them before unprotecting.
std::vector<uint8_t> OnTheWire(std::vector<uint8_t> packet);

// True when `session` unprotects `packet` back to `plain`.
bool Unprotects(srtp_t session, std::vector<uint8_t> packet, const std::vector<uint8_t>& plain);

}  // namespace handshake_test

#endif  // TESTS_HANDSHAKE_HANDSHAKE_HARNESS_H_

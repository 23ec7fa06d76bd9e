// A scripted peer on 127.0.0.1 that stands between the player and the
// development service. The player does not authenticate its service, so
// after the player's request the peer may answer anything: each connection
// runs the current script, which may pass the service's handshake and media
// through (edited or not), replace them, flood, trickle or stall.
//
// Threads: the owner (SetScript, counters), an accept thread, one thread per
// connection. SetScript ends every connection in progress, so the player
// reconnects into the new script.

#ifndef TESTS_HOSTILE_HOSTILE_PEER_H_
#define TESTS_HOSTILE_HOSTILE_PEER_H_

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace hostile_test {

class HostilePeer;

// One player connection, seen from the peer.
class PeerLink {
 public:
  PeerLink(HostilePeer* peer, int player_fd, uint64_t generation);
  ~PeerLink();

  // False once the script was replaced, the peer stops or a side closed.
  bool alive() const;

  // The player's request (one length-prefixed message).
  bool ReadRequest();
  // Connects to the service, sends it the request and reads its two
  // replies into `reply` and `description`.
  bool AskService();
  std::string reply;
  std::string description;

  // A length-prefixed message to the player.
  bool SendMessage(const std::string& text);
  // Bytes to the player, at most `bytes_per_second` on average (0: as fast
  // as the player takes them).
  bool Send(const void* data, size_t size, double bytes_per_second = 0);
  // One interleaved frame: '$', channel, 16-bit length, then `payload`.
  bool SendFrame(uint8_t channel, const std::vector<uint8_t>& payload, double bytes_per_second = 0);
  // The service's media to the player until the link ends; `edit` may
  // change each RTP packet (channel 0 or 1) before it goes, and ends the
  // relay by returning false.
  void Relay(const std::function<bool(uint8_t channel, std::vector<uint8_t>* packet)>& edit = {});
  // Sends nothing and drains what the player sends, for `duration` or until
  // the link ends.
  void Hold(std::chrono::milliseconds duration);

 private:
  bool ReadUpstream(void* data, size_t size);
  bool ReadUpstreamMessage(std::string* text);

  HostilePeer* const peer_;
  const int player_fd_;
  int service_fd_ = -1;
  const uint64_t generation_;
  std::string request_;
  bool closed_ = false;
  uint64_t sent_ = 0;
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

class HostilePeer {
 public:
  using Script = std::function<void(PeerLink&)>;

  // Passes connections through to the service on 127.0.0.1:`service_port`.
  explicit HostilePeer(uint16_t service_port);
  ~HostilePeer();

  uint16_t port() const { return port_; }
  uint16_t service_port() const { return service_port_; }

  // Ends the connections in progress; later ones run `script`.
  void SetScript(Script script);
  // The script that relays the service unchanged.
  static void Behave(PeerLink& link);

  // Bytes sent to the player so far, and connections accepted.
  uint64_t bytes_sent() const { return bytes_sent_; }
  int connections() const { return connections_; }

 private:
  friend class PeerLink;
  void AcceptLoop();

  const uint16_t service_port_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> generation_{0};
  std::atomic<uint64_t> bytes_sent_{0};
  std::atomic<int> connections_{0};
  std::mutex mutex_;
  Script script_;                   // Guarded by mutex_.
  std::list<std::thread> threads_;  // Guarded by mutex_.
  std::thread accept_thread_;
};

// The second handshake message with its "sdp" text replaced by
// `edit(sdp)`; unchanged when it holds no "sdp" string.
std::string EditDescription(const std::string& message,
                            const std::function<std::string(std::string)>& edit);

// `text` with every line that starts with `prefix` removed; with `section`
// only within the media section whose m= line starts with it.
std::string RemoveLines(const std::string& text,
                        const std::string& prefix,
                        const std::string& section = "");

}  // namespace hostile_test

#endif  // TESTS_HOSTILE_HOSTILE_PEER_H_

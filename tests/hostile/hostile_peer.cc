/*
 * Stands between a player and a service on the loopback interface, giving each accepted player
 * connection a thread that runs the current script over its own link. A script usually reads the
 * player's request, forwards it to the service, sends the reply and description back, changed or
 * not, and then relays or makes up media frames. The links' waits are short polls that recheck
 * whether the link is still alive, so replacing the script or destroying the peer ends running
 * links within about a step. The text helpers at the end alter a description before it is sent on.
 */
#include "hostile_peer.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sstream>

#include "json_util.h"

namespace hostile_test {
namespace {

// Every wait is cut into steps this long, so a replaced script or a stopping
// peer is noticed promptly.
constexpr int kStepMs = 20;
constexpr uint32_t kMaxMessageBytes = 8192;
// Longest silence accepted from the service: the count restarts whenever bytes arrive, so a slow
// but steady message may take longer.
constexpr int kServiceWaitMs = 10000;

// Waits for `events` on `fd`: 1 ready, 0 not yet, -1 error or hang-up.
int WaitFor(int fd, short events, int timeout_ms) {
  pollfd pfd = {fd, events, 0};
  const int ready = poll(&pfd, 1, timeout_ms);
  if (ready < 0) {
    return errno == EINTR ? 0 : -1;
  }
  if (ready == 0) {
    return 0;
  }
  // The wanted event is tested before errors, so bytes that arrived ahead of a hang-up are still
  // read; the hang-up then shows as a recv of 0.
  if ((pfd.revents & events) != 0) {
    return 1;
  }
  return -1;
}

}  // namespace

PeerLink::PeerLink(HostilePeer* peer, int player_fd, uint64_t generation)
    : peer_(peer), player_fd_(player_fd), generation_(generation) {}

// The link owns both sockets, so the player sees its connection close once the script returns.
PeerLink::~PeerLink() {
  if (service_fd_ >= 0) {
    close(service_fd_);
  }
  close(player_fd_);
}

// A link belongs to the script generation it was accepted under; SetScript raises the number,
// which makes older links stop at their next check.
bool PeerLink::alive() const {
  return !closed_ && !peer_->stop_ && peer_->generation_ == generation_;
}

// Reads one message with a four-byte big-endian length in front: 00 00 01 2C announces 300 bytes.
// False means the link ended or the length was 0 or above the limit.
bool PeerLink::ReadRequest() {
  uint8_t prefix[4];
  size_t got = 0;
  auto read_exact = [&](void* data, size_t size) {
    got = 0;
    while (got < size && alive()) {
      const int ready = WaitFor(player_fd_, POLLIN, kStepMs);
      if (ready < 0) {
        closed_ = true;
        break;
      }
      if (ready == 0) {
        continue;
      }
      const ssize_t n = recv(player_fd_, static_cast<uint8_t*>(data) + got, size - got, 0);
      if (n <= 0) {
        closed_ = true;
        break;
      }
      got += static_cast<size_t>(n);
    }
    return got == size;
  };
  if (!read_exact(prefix, 4)) {
    return false;
  }
  const uint32_t length = (uint32_t{prefix[0]} << 24) | (uint32_t{prefix[1]} << 16) |
                          (uint32_t{prefix[2]} << 8) | prefix[3];
  if (length == 0 || length > kMaxMessageBytes) {
    return false;
  }
  // The prefix is kept with the body so that AskService can forward the request byte for byte.
  request_.assign(reinterpret_cast<char*>(prefix), 4);
  std::string body(length, '\0');
  if (!read_exact(body.data(), length)) {
    return false;
  }
  request_ += body;
  return true;
}

bool PeerLink::AskService() {
  service_fd_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(peer_->service_port_);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (service_fd_ < 0 ||
      connect(service_fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    return false;
  }
  if (send(service_fd_, request_.data(), request_.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(request_.size())) {
    return false;
  }
  // The order matters: the service answers with the reply first and the description second on the
  // same stream.
  return ReadUpstreamMessage(&reply) && ReadUpstreamMessage(&description);
}

// A failure here leaves closed_ alone: losing the service does not stop a script from still
// sending to the player.
bool PeerLink::ReadUpstream(void* data, size_t size) {
  size_t got = 0;
  int waited_ms = 0;
  while (got < size && alive() && waited_ms < kServiceWaitMs) {
    const int ready = WaitFor(service_fd_, POLLIN, kStepMs);
    if (ready < 0) {
      return false;
    }
    if (ready == 0) {
      waited_ms += kStepMs;
      continue;
    }
    const ssize_t n = recv(service_fd_, static_cast<uint8_t*>(data) + got, size - got, 0);
    if (n <= 0) {
      return false;
    }
    got += static_cast<size_t>(n);
    waited_ms = 0;
  }
  return got == size;
}

bool PeerLink::ReadUpstreamMessage(std::string* text) {
  uint8_t prefix[4];
  if (!ReadUpstream(prefix, 4)) {
    return false;
  }
  const uint32_t length = (uint32_t{prefix[0]} << 24) | (uint32_t{prefix[1]} << 16) |
                          (uint32_t{prefix[2]} << 8) | prefix[3];
  if (length == 0 || length > kMaxMessageBytes) {
    return false;
  }
  text->assign(length, '\0');
  return ReadUpstream(text->data(), length);
}

// The length is not checked against kMaxMessageBytes, so a script can send messages larger than
// this class would itself accept.
bool PeerLink::SendMessage(const std::string& text) {
  const auto length = static_cast<uint32_t>(text.size());
  std::string message = {static_cast<char>(length >> 24), static_cast<char>(length >> 16),
                         static_cast<char>(length >> 8), static_cast<char>(length)};
  message += text;
  return Send(message.data(), message.size());
}

// Sends everything or returns false. A rate of 0 or less means unpaced; unpaced bytes still add to
// sent_ and so push back the due time of later paced ones.
bool PeerLink::Send(const void* data, size_t size, double bytes_per_second) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  size_t done = 0;
  while (done < size && alive()) {
    if (bytes_per_second > 0) {
      // Paced: wait until the bytes sent so far are due.
      const auto due = start_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                    std::chrono::duration<double>(sent_ / bytes_per_second));
      if (std::chrono::steady_clock::now() < due) {
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            due - std::chrono::steady_clock::now(), std::chrono::milliseconds(kStepMs)));
        continue;
      }
    }
    const int ready = WaitFor(player_fd_, POLLOUT, kStepMs);
    if (ready < 0) {
      closed_ = true;
      break;
    }
    if (ready == 0) {
      continue;
    }
    size_t chunk = size - done;
    if (bytes_per_second > 0) {
      // Small chunks keep the pace even, since a chunk goes out whole once it is due.
      chunk = std::min<size_t>(chunk, 4096);
    }
    // MSG_DONTWAIT keeps a large chunk from blocking past the alive() check when the player reads
    // slowly; MSG_NOSIGNAL turns a closed connection into an error instead of a SIGPIPE.
    const ssize_t n = send(player_fd_, bytes + done, chunk, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        continue;
      }
      closed_ = true;
      break;
    }
    done += static_cast<size_t>(n);
    sent_ += static_cast<uint64_t>(n);
    peer_->bytes_sent_ += static_cast<uint64_t>(n);
  }
  return done == size;
}

// Frames carry '$', the channel and a 16-bit big-endian length, so a payload may have at most
// 65535 bytes.
bool PeerLink::SendFrame(uint8_t channel,
                         const std::vector<uint8_t>& payload,
                         double bytes_per_second) {
  std::vector<uint8_t> frame = {'$', channel, static_cast<uint8_t>(payload.size() >> 8),
                                static_cast<uint8_t>(payload.size())};
  frame.insert(frame.end(), payload.begin(), payload.end());
  return Send(frame.data(), frame.size(), bytes_per_second);
}

// Passes service frames to the player until either side ends or something other than a frame
// arrives. `edit` may change or resize the packet; when it returns false, that packet is still
// sent and is the last.
void PeerLink::Relay(
    const std::function<bool(uint8_t channel, std::vector<uint8_t>* packet)>& edit) {
  while (alive()) {
    uint8_t prefix[4];
    if (!ReadUpstream(prefix, 4) || prefix[0] != '$') {
      return;
    }
    std::vector<uint8_t> packet((size_t{prefix[2]} << 8) | prefix[3]);
    if (!ReadUpstream(packet.data(), packet.size())) {
      return;
    }
    const bool more = !edit || edit(prefix[1], &packet);
    if (!SendFrame(prefix[1], packet) || !more) {
      return;
    }
  }
}

// Keeps the connection open without sending. Input is read and dropped, because only a read
// reveals that the player has closed, which ends the hold early.
void PeerLink::Hold(std::chrono::milliseconds duration) {
  const auto end = std::chrono::steady_clock::now() + duration;
  while (alive() && std::chrono::steady_clock::now() < end) {
    const int ready = WaitFor(player_fd_, POLLIN, kStepMs);
    if (ready < 0) {
      closed_ = true;
    } else if (ready > 0) {
      uint8_t discard[512];
      closed_ = recv(player_fd_, discard, sizeof(discard), 0) <= 0;
    }
  }
}

HostilePeer::HostilePeer(uint16_t service_port) : service_port_(service_port), script_(&Behave) {
  listener_ = socket(AF_INET, SOCK_STREAM, 0);
  const int reuse = 1;
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));
  // The port stays 0, so the system picks a free one and getsockname reads it back.
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      listen(listener_, 16) == 0 &&
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port_ = ntohs(address.sin_port);
  }
  accept_thread_ = std::thread([this] { AcceptLoop(); });
}

HostilePeer::~HostilePeer() {
  stop_ = true;
  // The accept thread is joined first, so no link thread can be added after the list is swapped
  // out. Link threads are then joined without the lock, and scripts must return once their link is
  // no longer alive.
  accept_thread_.join();
  close(listener_);
  std::list<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    threads.swap(threads_);
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
}

// Script and generation change under one lock and AcceptLoop copies them under the same one, so a
// link cannot pair an old script with a new generation.
void HostilePeer::SetScript(Script script) {
  std::lock_guard<std::mutex> lock(mutex_);
  script_ = std::move(script);
  ++generation_;
}

void HostilePeer::Behave(PeerLink& link) {
  if (link.ReadRequest() && link.AskService() && link.SendMessage(link.reply) &&
      link.SendMessage(link.description)) {
    link.Relay();
  }
}

void HostilePeer::AcceptLoop() {
  while (!stop_) {
    if (WaitFor(listener_, POLLIN, kStepMs) <= 0) {
      continue;
    }
    const int fd = accept(listener_, nullptr, nullptr);
    if (fd < 0) {
      continue;
    }
    const int no_delay = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &no_delay, sizeof(no_delay));
    ++connections_;
    std::lock_guard<std::mutex> lock(mutex_);
    Script script = script_;
    const uint64_t generation = generation_;
    threads_.emplace_back([this, fd, generation, script] {
      PeerLink link(this, fd, generation);
      script(link);
    });
  }
}

// The result holds only the "sdp" member, dropping any others; a message without an "sdp" string
// is returned unchanged.
std::string EditDescription(const std::string& message,
                            const std::function<std::string(std::string)>& edit) {
  const service::JsonDocument document = service::ParseJson(message);
  const json_value* sdp = service::Member(document.get(), "sdp", json_string);
  if (sdp == nullptr) {
    return message;
  }
  const std::string edited = edit(std::string(sdp->u.string.ptr, sdp->u.string.length));
  return "{\"sdp\":\"" + service::JsonEscape(edited) + "\"}";
}

// Drops lines starting with `prefix`, everywhere if `section` is empty, otherwise only from an m=
// line starting with `section` up to the next m= line. With "a=crypto" and "m=audio", the video
// section keeps its crypto line.
std::string RemoveLines(const std::string& text,
                        const std::string& prefix,
                        const std::string& section) {
  std::istringstream lines(text);
  std::string line;
  std::string out;
  bool in_section = section.empty();
  while (std::getline(lines, line)) {
    if (line.rfind("m=", 0) == 0 && !section.empty()) {
      in_section = line.rfind(section, 0) == 0;
    }
    if (in_section && line.rfind(prefix, 0) == 0) {
      continue;
    }
    // getline strips only the newline, so a carriage return survives; a last line without a
    // newline gains one.
    out += line + "\n";
  }
  return out;
}

}  // namespace hostile_test

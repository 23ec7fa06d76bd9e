/*
 * Listens on the configured address and runs one Session per accepted client on its own thread.
 * Start builds the media and the stop pipe before the accept thread begins, since that thread and
 * the sessions use both without a lock. The read end of the pipe is polled by the accept loop and
 * handed to each connection, so the one byte Stop writes reaches them all. The accept thread owns
 * the joining of client threads, which is why Stop needs to join only that one thread before it
 * closes the descriptors.
 */
#include "server.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "connection.h"
#include "session.h"

namespace service {
namespace {

constexpr int kBacklog = 64;

std::string PeerText(const sockaddr_storage& address) {
  char host[INET6_ADDRSTRLEN] = "?";
  uint16_t port = 0;
  if (address.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&address);
    inet_ntop(AF_INET, &in->sin_addr, host, sizeof(host));
    port = ntohs(in->sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&address);
    inet_ntop(AF_INET6, &in6->sin6_addr, host, sizeof(host));
    port = ntohs(in6->sin6_port);
  }
  return std::string(host) + ":" + std::to_string(port);
}

}  // namespace

// Reads the fault count from config_, not from the parameter, which has been moved from by then.
// This relies on config_ being declared before faults_left_, as members are initialised in that
// order.
Server::Server(ServiceConfig config)
    : config_(std::move(config)), faults_left_(config_.fault.connections) {}

// Needed even when the owner forgets Stop: destroying a std::thread that is still joinable ends
// the program.
Server::~Server() {
  Stop();
}

bool Server::Start(std::string* error) {
  for (const StreamConfig& stream : config_.streams) {
    std::string why;
    // Appended in the order of config_.streams, because MediaFor finds an entry by its position.
    media_.push_back(media::MediaStream::Create(MediaOptionsFor(config_, stream), &why));
    if (media_.back() == nullptr) {
      *error = "stream " + stream.id + ": " + why;
      return false;
    }
  }
  if (pipe2(stop_pipe_, O_CLOEXEC) != 0) {
    *error = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* addresses = nullptr;
  const std::string port_text = std::to_string(config_.port);
  const int resolved = getaddrinfo(config_.host.c_str(), port_text.c_str(), &hints, &addresses);
  if (resolved != 0) {
    *error = config_.host + ": " + gai_strerror(resolved);
    return false;
  }
  // Tries the resolved addresses in turn and ends with the first that both binds and listens.
  for (addrinfo* a = addresses; a != nullptr && listen_fd_ < 0; a = a->ai_next) {
    const int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      continue;
    }
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    if (bind(fd, a->ai_addr, a->ai_addrlen) == 0 && listen(fd, kBacklog) == 0) {
      listen_fd_ = fd;
    } else {
      *error = config_.host + ":" + port_text + ": " + std::strerror(errno);
      // Closed after the message is built, as close may overwrite errno.
      close(fd);
    }
  }
  freeaddrinfo(addresses);
  if (listen_fd_ < 0) {
    return false;
  }
  // With port 0 the system picks the port, so the real one is read back from the socket.
  sockaddr_storage bound{};
  socklen_t bound_size = sizeof(bound);
  getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&bound), &bound_size);
  port_ = bound.ss_family == AF_INET6
              ? ntohs(reinterpret_cast<const sockaddr_in6*>(&bound)->sin6_port)
              : ntohs(reinterpret_cast<const sockaddr_in*>(&bound)->sin_port);
  // Started last, because the loop reads listen_fd_, stop_pipe_ and media_ without a lock.
  accept_thread_ = std::thread(&Server::AcceptLoop, this);
  return true;
}

// The order matters: wake, join, then close. Closing first would let a thread poll a descriptor
// number that may already belong to something else. Setting the descriptors to -1 makes a second
// call do nothing.
void Server::Stop() {
  if (stop_pipe_[1] >= 0) {
    const char wake = 1;
    ssize_t ignored = write(stop_pipe_[1], &wake, 1);
    (void)ignored;
  }
  if (accept_thread_.joinable()) {
    accept_thread_.join();
  }
  if (listen_fd_ >= 0) {
    close(listen_fd_);
    listen_fd_ = -1;
  }
  for (int& fd : stop_pipe_) {
    if (fd >= 0) {
      close(fd);
      fd = -1;
    }
  }
}

Fault Server::NextFault() {
  if (config_.fault.fault == Fault::kNone) {
    return Fault::kNone;
  }
  // A negative count means no limit. With a count of 2, fetch_sub returns 2, 1 and then 0, so two
  // connections get the fault and the third does not. The counter is atomic because client threads
  // call this at the same time.
  if (config_.fault.connections < 0 || faults_left_.fetch_sub(1) > 0) {
    return config_.fault.fault;
  }
  return Fault::kNone;
}

void Server::AcceptLoop() {
  pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
  for (;;) {
    const int ready = poll(fds, 2, -1);
    if (ready < 0 && errno != EINTR) {
      break;
    }
    if ((fds[1].revents & POLLIN) != 0) {
      break;
    }
    // The poll has no timeout, so threads of ended clients are joined only when the next
    // connection, or another wake-up, arrives.
    Reap(false);
    if ((fds[0].revents & POLLIN) == 0) {
      continue;
    }
    sockaddr_storage peer{};
    socklen_t peer_size = sizeof(peer);
    const int fd =
        accept4(listen_fd_, reinterpret_cast<sockaddr*>(&peer), &peer_size, SOCK_CLOEXEC);
    if (fd < 0) {
      continue;
    }
    // Media is written packet by packet as it falls due: Nagle's algorithm
    // would hold a small packet behind an unacknowledged one until the
    // player's delayed acknowledgement, up to 40 ms later.
    const int no_delay = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &no_delay, sizeof(no_delay));
    const int64_t connection_id = ++connections_;
    auto client = std::make_unique<Client>();
    // The Client lives on the heap, so this pointer stays good while its unique_ptr moves into
    // clients_ and later into Reap's own list.
    Client* raw = client.get();
    std::lock_guard<std::mutex> lock(clients_mutex_);
    clients_.push_back(std::move(client));
    raw->thread = std::thread(&Server::Serve, this, fd, PeerText(peer), raw, connection_id);
  }
  // Waits for the remaining clients here, so that joining the accept thread also means no session
  // is left.
  Reap(true);
}

media::MediaStream* Server::MediaFor(const StreamConfig* stream) const {
  // The pointer must be into config_.streams: the address of element 2 gives index 2 and so
  // media_[2].
  const auto index = stream - config_.streams.data();
  return index >= 0 && static_cast<size_t>(index) < media_.size() ? media_[index].get() : nullptr;
}

void Server::Serve(int fd, const std::string& peer, Client* client, int64_t connection_id) {
  Session session(
      std::make_unique<Connection>(fd, stop_pipe_[0]), config_,
      [this](const StreamConfig* stream) { return MediaFor(stream); }, NextFault(), peer,
      connection_id);
  session.Run();
  // The last use of `client`. Reap may join from now on, and that join still waits for the Session
  // to be destroyed.
  client->done = true;
}

void Server::Reap(bool all) {
  // Ended clients are moved out under the lock and joined after it is released, so the mutex is
  // not held while a session finishes.
  std::list<std::unique_ptr<Client>> ended;
  {
    std::lock_guard<std::mutex> lock(clients_mutex_);
    for (auto it = clients_.begin(); it != clients_.end();) {
      if (all || (*it)->done) {
        ended.push_back(std::move(*it));
        it = clients_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (const auto& client : ended) {
    client->thread.join();
  }
}

}  // namespace service

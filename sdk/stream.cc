#include "stream.h"

#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kSocketBufferBytes = 8 * 1024 * 1024;
constexpr int kConnectTimeoutMs = 2000;
// A transfer that makes no progress for this long fails.
constexpr int kStallTimeoutMs = 2000;

void ConfigureSocket(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
  // Linux has no SO_NOSIGPIPE: Send passes MSG_NOSIGNAL instead.
  const int buffer = kSocketBufferBytes;
  setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof(buffer));
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof(buffer));
  const int no_delay = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &no_delay, sizeof(no_delay));
  // Closing resets the connection instead of draining it.
  const linger reset = {1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
}

}  // namespace

Stream::Stream() = default;

Stream::~Stream() {
  Stop();
  CloseRetired();
  if (addresses_ != nullptr) {
    freeaddrinfo(addresses_);
  }
}

int Stream::Start(const char* host, unsigned short port) {
  owner_ = std::this_thread::get_id();
  CloseRetired();
  char service[8];
  snprintf(service, sizeof(service), "%u", port);
  if (addresses_ == nullptr) {
    addrinfo hints = {};
    hints.ai_flags = AI_PASSIVE;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* resolved = nullptr;
    if (getaddrinfo(host, service, &hints, &resolved) != 0) {
      return -1;
    }
    if (resolved == nullptr) {
      return 0;
    }
    addresses_ = resolved;
  }
  for (const addrinfo* address = addresses_; address != nullptr; address = address->ai_next) {
    if (address->ai_family != AF_INET6 && address->ai_family != AF_INET) {
      continue;
    }
    Stop();
    const int fd = socket(address->ai_family, address->ai_socktype, address->ai_protocol);
    if (fd <= 0) {
      continue;
    }
    ConfigureSocket(fd);
    socket_.store(fd);
    if (Connect(address)) {
      return 1;
    }
  }
  return 0;
}

bool Stream::Connect(const addrinfo* address) {
  const int fd = socket_.load();
  sockaddr_storage storage = {};
  const socklen_t length =
      address->ai_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
  memcpy(&storage, address->ai_addr, length);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&storage), length) != 0 &&
      errno != EINPROGRESS) {
    return false;
  }
  // poll, not select: a host may already hold more than FD_SETSIZE files.
  pollfd writable = {fd, POLLOUT, 0};
  int ready;
  do {
    ready = poll(&writable, 1, kConnectTimeoutMs);
  } while (ready < 0 && errno == EINTR);
  if (ready == 0) {
    return false;
  }
  if (ready == 1) {
    int error = 0;
    socklen_t error_length = sizeof(error);
    getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &error_length);
    return error == 0;
  }
  // A failed wait is let through: a connection that is not there fails at
  // the first send or receive.
  return true;
}

int Stream::Send(const void* data, size_t len) {
  return Transfer(Direction::kSend, const_cast<void*>(data), len);
}

int Stream::Recv(void* buf, size_t size) {
  return Transfer(Direction::kRecv, buf, size);
}

int Stream::Transfer(Direction direction, void* buffer, size_t size) {
  if (size == 0) {
    return 0;
  }
  auto* bytes = static_cast<char*>(buffer);
  const short ready_event = direction == Direction::kSend ? POLLOUT : POLLIN;
  size_t total = 0;
  auto stall_deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kStallTimeoutMs);
  while (true) {
    // Read afresh at every attempt: Stop may have taken the socket away.
    const int fd = socket_.load();
    const ssize_t moved = direction == Direction::kSend
                              ? send(fd, bytes + total, size - total, MSG_NOSIGNAL)
                              : recv(fd, bytes + total, size - total, 0);
    if (moved < 0) {
      if (errno == EINTR) {
        continue;
      }
      if (errno != EAGAIN && errno != EWOULDBLOCK) {
        return -1;
      }
      // Blocks until the socket is ready, so bytes are taken the moment they
      // arrive. Another thread's Stop shuts the socket down, which ends the
      // wait at once; the next attempt then finds the socket gone.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          stall_deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        return -1;
      }
      pollfd ready = {fd, ready_event, 0};
      if (poll(&ready, 1, static_cast<int>(left.count()) + 1) < 0 && errno != EINTR) {
        return -1;
      }
      continue;
    }
    if (moved == 0) {
      return 0;
    }
    total += static_cast<size_t>(moved);
    if (total == size) {
      return static_cast<int>(total);
    }
    stall_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStallTimeoutMs);
  }
}

void Stream::Stop() {
  const int fd = socket_.exchange(-1);
  const bool owner = owner_.load() == std::this_thread::get_id();
  if (owner) {
    CloseRetired();
  }
  if (fd <= 0) {
    return;
  }
  if (owner) {
    close(fd);
    return;
  }
  // Fails a transfer or connect in progress at once; the owner closes it.
  shutdown(fd, SHUT_RDWR);
  const int previous = retired_socket_.exchange(fd);
  if (previous > 0) {
    close(previous);
  }
}

void Stream::CloseRetired() {
  const int fd = retired_socket_.exchange(-1);
  if (fd > 0) {
    close(fd);
  }
}

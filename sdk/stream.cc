#include "stream.h"

#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr int kSocketBufferBytes = 8 * 1024 * 1024;
constexpr int kConnectTimeoutMs = 2000;
constexpr int kRetryAttempts = 2000;
constexpr unsigned kRetryWaitMs = 1;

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

Stream::Stream() : send_event_(new WaitableEvent), recv_event_(new WaitableEvent) {
  send_event_->Create();
  recv_event_->Create();
}

Stream::~Stream() {
  Stop();
  CloseRetired();
  if (addresses_ != nullptr) {
    freeaddrinfo(addresses_);
  }
  recv_event_->Destroy();
  delete recv_event_;
  send_event_->Destroy();
  delete send_event_;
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
  WaitableEvent* event = direction == Direction::kSend ? send_event_ : recv_event_;
  size_t total = 0;
  int blocked = 0;
  while (true) {
    // Read afresh at every attempt: Stop may have taken the socket away.
    const int fd = socket_.load();
    const ssize_t moved = direction == Direction::kSend
                              ? send(fd, bytes + total, size - total, MSG_NOSIGNAL)
                              : recv(fd, bytes + total, size - total, 0);
    if (moved < 0) {
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        return -1;
      }
      if (++blocked >= kRetryAttempts) {
        return -1;
      }
      event->TimeWait(kRetryWaitMs);
      continue;
    }
    if (moved == 0) {
      return 0;
    }
    blocked = 0;
    total += static_cast<size_t>(moved);
    if (total == size) {
      return static_cast<int>(total);
    }
  }
}

void Stream::Stop() {
  send_event_->Signal();
  recv_event_->Signal();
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

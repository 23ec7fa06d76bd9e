/*
 * Moves length-prefixed messages over a socket without blocking past a timeout or a service stop.
 * ReadMessage and WriteMessage build on ReadExact and WriteAll, which loop until all bytes are
 * through and call Wait before each attempt. Wait polls the socket together with the stop
 * descriptor, so a stop ends a transfer midway. A write budget, once set, counts prefix and text
 * bytes alike.
 */
#include "connection.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace service {
namespace {

// A client that goes quiet mid-message is dropped after this long.
constexpr int kReadTimeoutMs = 10000;
constexpr int kWriteTimeoutMs = 10000;

}  // namespace

Connection::Connection(int fd, int stop_fd) : fd_(fd), stop_fd_(stop_fd) {}

Connection::~Connection() {
  close(fd_);
}

bool Connection::Wait(short events, int timeout_ms) {
  pollfd fds[2] = {{fd_, events, 0}, {stop_fd_, POLLIN, 0}};
  for (;;) {
    const int ready = poll(fds, 2, timeout_ms);
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    // The stop descriptor is tested first, so a stop wins even when the socket is ready too.
    if (ready <= 0 || (fds[1].revents & POLLIN) != 0) {
      return false;
    }
    // A hangup or error counts as ready: the recv or send that follows then reports it.
    return (fds[0].revents & (events | POLLHUP | POLLERR)) != 0;
  }
}

bool Connection::ReadExact(void* data, size_t size) {
  auto* bytes = static_cast<uint8_t*>(data);
  size_t done = 0;
  while (done < size) {
    // The timeout starts anew with each wait, so it limits a silence, not the whole read, and it
    // also runs before a message's first byte.
    if (!Wait(POLLIN, kReadTimeoutMs)) {
      return false;
    }
    const ssize_t got = recv(fd_, bytes + done, size - done, MSG_DONTWAIT);
    if (got == 0) {
      return false;
    }
    if (got < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        continue;
      }
      return false;
    }
    done += static_cast<size_t>(got);
  }
  return true;
}

bool Connection::WriteAll(const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  size_t allowed = size;
  if (write_budget_ >= 0) {
    allowed = std::min<size_t>(size, static_cast<size_t>(write_budget_));
  }
  size_t done = 0;
  while (done < allowed) {
    if (!Wait(POLLOUT, kWriteTimeoutMs)) {
      return false;
    }
    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that would
    // end the process.
    const ssize_t sent = send(fd_, bytes + done, allowed - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        continue;
      }
      return false;
    }
    done += static_cast<size_t>(sent);
  }
  if (write_budget_ >= 0) {
    write_budget_ -= static_cast<int64_t>(done);
    // With a budget of 10, a message of 16 bytes sends its 4-byte prefix and 6 bytes of text, then
    // shuts the socket. One of 6 bytes fits exactly and succeeds; the next write shuts it.
    if (allowed < size) {
      shutdown(fd_, SHUT_RDWR);
      return false;
    }
  }
  return true;
}

Connection::Read Connection::ReadMessage(std::string* text) {
  uint8_t prefix[4];
  if (!ReadExact(prefix, sizeof(prefix))) {
    return Read::kClosed;
  }
  // Bytes 00 00 01 02 give 258. The casts keep a first byte of 0x80 or more from shifting into an
  // int's sign bit.
  const uint32_t length = (static_cast<uint32_t>(prefix[0]) << 24) |
                          (static_cast<uint32_t>(prefix[1]) << 16) |
                          (static_cast<uint32_t>(prefix[2]) << 8) | prefix[3];
  if (length > kMaxMessageLength) {
    return Read::kTooLong;
  }
  if (length == 0) {
    return Read::kClosed;
  }
  text->assign(length, '\0');
  return ReadExact(text->data(), length) ? Read::kOk : Read::kClosed;
}

bool Connection::WriteLength(uint32_t length) {
  const uint8_t prefix[4] = {static_cast<uint8_t>(length >> 24), static_cast<uint8_t>(length >> 16),
                             static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
  return WriteAll(prefix, sizeof(prefix));
}

bool Connection::WriteMessage(const std::string& text) {
  // Checked before the prefix goes out, so a refused message leaves the stream untouched.
  if (text.size() > kMaxMessageLength) {
    return false;
  }
  return WriteLength(static_cast<uint32_t>(text.size())) && WriteAll(text.data(), text.size());
}

void Connection::WaitUntilClosed() {
  uint8_t discard[512];
  // Input is read and dropped, as unread bytes would keep the socket readable and hide the peer's
  // close.
  while (Wait(POLLIN, -1)) {
    const ssize_t got = recv(fd_, discard, sizeof(discard), MSG_DONTWAIT);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      return;
    }
  }
}

}  // namespace service

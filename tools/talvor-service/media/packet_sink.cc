/*
 * Sends a session's bytes over a connected socket without blocking for longer than one short poll.
 * Writing, idling and finishing all go through the same poll step, which looks for a stop before
 * it looks at the socket. Incoming bytes are read only while idling or finishing, and then only to
 * notice that the peer has closed.
 */
#include "media/packet_sink.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

namespace service::media {
namespace {

constexpr int kPollSliceMs = 100;  // Bounds how long a stop goes unseen.
constexpr int kFinishWaitMs = 5000;

}  // namespace

SocketSink::SocketSink(int fd, int stop_fd, int write_timeout_ms)
    : fd_(fd), stop_fd_(stop_fd), write_timeout_ms_(write_timeout_ms) {}

PacketSink::Status SocketSink::Poll(short events, int timeout_ms, StopSignal* stop, bool* ready) {
  *ready = false;
  // The stop descriptor is polled only when it is not negative, so fds[1] is read only in that
  // case.
  pollfd fds[2] = {{fd_, events, 0}, {stop_fd_, POLLIN, 0}};
  const int count = poll(fds, stop_fd_ >= 0 ? 2 : 1, timeout_ms);
  if (stop->stopped() || (stop_fd_ >= 0 && count > 0 && fds[1].revents != 0)) {
    return Status::kStopped;
  }
  if (count < 0) {
    // An interrupted poll reports kOk with ready still false, so callers simply go round again.
    return errno == EINTR ? Status::kOk : Status::kClosed;
  }
  // POLLHUP is not treated as closed here but counts as ready, so the send or recv that follows
  // settles what happened.
  if (fds[0].revents & (POLLERR | POLLNVAL)) {
    return Status::kClosed;
  }
  *ready = (fds[0].revents & (events | POLLHUP)) != 0;
  return Status::kOk;
}

PacketSink::Status SocketSink::Drain() {
  uint8_t scratch[512];
  for (;;) {
    const ssize_t got = recv(fd_, scratch, sizeof(scratch), MSG_DONTWAIT);
    if (got == 0) {
      return Status::kClosed;
    }
    if (got < 0) {
      // An empty receive buffer ends the drain normally; only end of stream or a real error means
      // closed.
      return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? Status::kOk
                                                                       : Status::kClosed;
    }
  }
}

PacketSink::Status SocketSink::Write(const uint8_t* data, size_t size, StopSignal* stop) {
  int idle_ms = 0;
  while (size > 0) {
    bool ready = false;
    const Status status = Poll(POLLOUT, kPollSliceMs, stop, &ready);
    if (status != Status::kOk) {
      return status;
    }
    if (!ready) {
      // Only consecutive slices without room add up: with the default 10000 ms, 100 such polls in
      // a row give up, and any successful send resets the count.
      idle_ms += kPollSliceMs;
      if (idle_ms >= write_timeout_ms_) {
        return Status::kClosed;
      }
      continue;
    }
    const ssize_t sent = send(fd_, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        continue;
      }
      return Status::kClosed;
    }
    idle_ms = 0;
    // A stream socket may take only part of the data, so the rest goes round the loop again.
    data += sent;
    size -= static_cast<size_t>(sent);
  }
  return Status::kOk;
}

PacketSink::Status SocketSink::Idle(StopSignal* stop) {
  for (;;) {
    bool ready = false;
    Status status = Poll(POLLIN | POLLRDHUP, kPollSliceMs, stop, &ready);
    if (status == Status::kOk && ready) {
      status = Drain();
    }
    if (status != Status::kOk) {
      return status;
    }
  }
}

void SocketSink::Finish(StopSignal* stop) {
  // Closing only the write side lets queued data reach the peer, followed by end of stream, while
  // its own close can still be read.
  shutdown(fd_, SHUT_WR);
  // Runs at most 50 slices; a poll that returns early still counts as a full slice, so the wait
  // can be shorter than 5 s.
  for (int waited = 0; waited < kFinishWaitMs; waited += kPollSliceMs) {
    bool ready = false;
    Status status = Poll(POLLIN | POLLRDHUP, kPollSliceMs, stop, &ready);
    if (status == Status::kOk && ready) {
      status = Drain();
    }
    if (status != Status::kOk) {
      return;
    }
  }
}

}  // namespace service::media

/*
 * Listens on a loopback port the kernel picks and serves one connection on a thread that the
 * destructor joins.
 */
#include "tcp_peer.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int Listen(unsigned short* port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  listen(fd, 4);
  socklen_t length = sizeof(address);
  // The port was left at zero, so bind chose a free one; this reads it back.
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  *port = ntohs(address.sin_port);
  return fd;
}

}  // namespace

TcpPeer::TcpPeer(std::function<void(int fd)> behaviour) {
  listener_ = Listen(&port_);
  // Already listening here, so clients can connect before the thread reaches accept.
  thread_ = std::thread([this, behaviour = std::move(behaviour)] {
    const int fd = accept(listener_, nullptr, nullptr);
    if (fd >= 0) {
      behaviour(fd);
      close(fd);
    }
  });
}

TcpPeer::~TcpPeer() {
  // Unblocks an accept that never got a connection.
  shutdown(listener_, SHUT_RDWR);
  // Waits for a running behaviour to return; closing the listener earlier could let its descriptor
  // number be reused under accept.
  thread_.join();
  close(listener_);
}

unsigned short TcpPeer::ClosedPort() {
  unsigned short port = 0;
  // Listens only to have the kernel pick a free port, then gives it up.
  close(Listen(&port));
  return port;
}

// A real TCP peer on 127.0.0.1 for transport tests: it accepts one
// connection and runs the given behaviour on it in its own thread.

#ifndef TESTS_PULL_TCP_PEER_H_
#define TESTS_PULL_TCP_PEER_H_

#include <functional>
#include <thread>

class TcpPeer {
 public:
  // `behaviour` receives the accepted connection's descriptor; the peer
  // closes it when the behaviour returns.
  explicit TcpPeer(std::function<void(int fd)> behaviour);
  ~TcpPeer();

  unsigned short port() const { return port_; }

  // A port on 127.0.0.1 where nothing listens.
  static unsigned short ClosedPort();

 private:
  int listener_ = -1;
  unsigned short port_ = 0;
  std::thread thread_;
};

#endif  // TESTS_PULL_TCP_PEER_H_

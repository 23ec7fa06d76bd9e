/*
 * Runs a Stream against small TCP peers on the local host, each given a function that plays the
 * far side of the connection. The tests pin the results callers depend on: Start gives 1 when
 * connected, 0 when refused and -1 when the name does not resolve. Recv gives the full size or,
 * for an unfinished read, 0 if the peer closed and -1 after a stall or a Stop. Flags shared with a
 * peer's function are atomic, and a peer that waits on one is released by the test at its end.
 */
#include "stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tcp_peer.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// MSG_NOSIGNAL turns a send on a closed connection into an error, where SIGPIPE would end the
// whole test process.
void SendAll(int fd, const void* data, size_t size) {
  ASSERT_EQ(send(fd, data, size, MSG_NOSIGNAL), static_cast<ssize_t>(size));
}

TEST(StreamTest, ReceivesAndSendsWholeBuffers) {
  constexpr size_t kLarge = 1 << 20;
  std::vector<char> received;
  std::atomic<bool> all_received{false};
  TcpPeer peer([&](int fd) {
    SendAll(fd, "abcd", 4);
    // The pause makes the eight bytes likely to arrive in two parts, so a single Recv must gather
    // both.
    std::this_thread::sleep_for(milliseconds(50));
    SendAll(fd, "efgh", 4);
    received.resize(kLarge);
    size_t total = 0;
    ssize_t n;
    while (total < kLarge && (n = recv(fd, received.data() + total, kLarge - total, 0)) > 0) {
      total += static_cast<size_t>(n);
    }
    received.resize(total);
    // Set last: the test thread reads the vector only after seeing this flag, so the two never
    // touch it at once.
    all_received = true;
  });
  Stream stream;
  ASSERT_EQ(stream.Start("127.0.0.1", peer.port()), 1);
  char buffer[8];
  EXPECT_EQ(stream.Recv(buffer, 0), 0);
  ASSERT_EQ(stream.Recv(buffer, sizeof(buffer)), 8);
  EXPECT_EQ(memcmp(buffer, "abcdefgh", 8), 0);

  std::vector<char> large(kLarge);
  for (size_t i = 0; i < large.size(); ++i) {
    // The pattern runs through all 256 byte values before it repeats, so lost or reordered data
    // shows in the comparison.
    large[i] = static_cast<char>(i * 7);
  }
  EXPECT_EQ(stream.Send(large.data(), 0), 0);
  EXPECT_EQ(stream.Send(large.data(), large.size()), static_cast<int>(large.size()));
  // Closing resets the connection, which would discard unread bytes: wait
  // for the peer first.
  const auto start = Clock::now();
  // Bounded, so a transfer that stalls fails the assertion below instead of hanging the run.
  while (!all_received && SecondsSince(start) < 10) {
    std::this_thread::sleep_for(milliseconds(5));
  }
  ASSERT_TRUE(all_received);
  EXPECT_EQ(received, large);
}

TEST(StreamTest, ConnectsWhenTheProcessHoldsMoreDescriptorsThanSelectCanWatch) {
  // A host that already holds many files: the stream's socket number lies
  // past FD_SETSIZE, which a select-based connect wait would write beyond.
  constexpr int kHeld = FD_SETSIZE + 100;
  rlimit limit = {};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  // The 64 extra leave room for files already open and the sockets made below.
  if (limit.rlim_cur < static_cast<rlim_t>(kHeld) + 64) {
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, static_cast<rlim_t>(kHeld) + 64);
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  if (limit.rlim_cur < static_cast<rlim_t>(kHeld) + 64) {
    GTEST_SKIP() << "the descriptor limit is below " << kHeld;
  }
  std::vector<int> held;
  const int null_fd = open("/dev/null", O_RDONLY);
  ASSERT_GE(null_fd, 0);
  // dup takes the lowest free number, so the copies fill the low range. With an FD_SETSIZE of
  // 1024, 1124 are held and every later socket gets a number above 1023.
  while (static_cast<int>(held.size()) < kHeld) {
    const int fd = dup(null_fd);
    ASSERT_GE(fd, 0);
    held.push_back(fd);
  }
  {
    TcpPeer peer([](int fd) { SendAll(fd, "wxyz", 4); });
    Stream stream;
    ASSERT_EQ(stream.Start("127.0.0.1", peer.port()), 1);
    char buffer[4];
    ASSERT_EQ(stream.Recv(buffer, sizeof(buffer)), 4);
    EXPECT_EQ(memcmp(buffer, "wxyz", 4), 0);
    // Nothing listens: the wait on the high descriptor reports the refusal.
    Stream refused;
    EXPECT_EQ(refused.Start("127.0.0.1", TcpPeer::ClosedPort()), 0);
  }
  // Later tests in this process need these descriptors and the low numbers back.
  for (const int fd : held) {
    close(fd);
  }
  close(null_fd);
}

TEST(StreamTest, APeerThatClosesEarlyEndsTheRead) {
  TcpPeer peer([](int fd) { SendAll(fd, "abc", 3); });
  Stream stream;
  ASSERT_EQ(stream.Start("127.0.0.1", peer.port()), 1);
  char buffer[4];
  // Three of the four bytes did arrive, but a partial read is reported as 0, not as 3.
  EXPECT_EQ(stream.Recv(buffer, sizeof(buffer)), 0);
}

TEST(StreamTest, ASilentPeerFailsTheReadAfterAboutTwoSeconds) {
  std::atomic<bool> done{false};
  // Keeps the connection open without sending, so the read can end only through its own limit.
  TcpPeer peer([&](int) {
    while (!done) {
      std::this_thread::sleep_for(milliseconds(10));
    }
  });
  Stream stream;
  ASSERT_EQ(stream.Start("127.0.0.1", peer.port()), 1);
  char buffer[4];
  const auto start = Clock::now();
  EXPECT_EQ(stream.Recv(buffer, sizeof(buffer)), -1);
  const double waited = SecondsSince(start);
  // Wide margins around 2 s allow for a busy machine while still telling a stall from an immediate
  // failure.
  EXPECT_GT(waited, 1.5);
  EXPECT_LT(waited, 6.0);
  // Without this the peer's function would loop forever.
  done = true;
}

// The 2 s limit runs from the last progress, not from the call: a peer
// that trickles its bytes keeps the read alive however long it takes.
TEST(StreamTest, AReadThatKeepsProgressingOutlastsTheStallLimit) {
  TcpPeer peer([](int fd) {
    for (char c : std::string("trickled")) {
      // Eight bytes at 400 ms each take about 3.2 s in all, while no single gap comes near 2 s.
      std::this_thread::sleep_for(milliseconds(400));
      SendAll(fd, &c, 1);
    }
  });
  Stream stream;
  ASSERT_EQ(stream.Start("127.0.0.1", peer.port()), 1);
  char buffer[8];
  const auto start = Clock::now();
  ASSERT_EQ(stream.Recv(buffer, sizeof(buffer)), 8);
  EXPECT_EQ(memcmp(buffer, "trickled", 8), 0);
  EXPECT_GT(SecondsSince(start), 2.5);
}

TEST(StreamTest, StopFromAnotherThreadEndsAWaitingRead) {
  std::atomic<bool> done{false};
  TcpPeer peer([&](int) {
    while (!done) {
      std::this_thread::sleep_for(milliseconds(10));
    }
  });
  Stream stream;
  ASSERT_EQ(stream.Start("127.0.0.1", peer.port()), 1);
  std::thread stopper([&] {
    // Gives the main thread time to be waiting inside Recv when Stop comes.
    std::this_thread::sleep_for(milliseconds(200));
    stream.Stop();
  });
  char buffer[4];
  const auto start = Clock::now();
  EXPECT_EQ(stream.Recv(buffer, sizeof(buffer)), -1);
  // Below the 2 s stall limit, which also gives -1, so the result must come from Stop.
  EXPECT_LT(SecondsSince(start), 1.0);
  // The thread refers to the local stream and must end before that goes out of scope.
  stopper.join();
  // Stop lasts: later calls on the stream fail too.
  EXPECT_EQ(stream.Send("x", 1), -1);
  done = true;
}

TEST(StreamTest, ConnectFailures) {
  Stream refused;
  EXPECT_EQ(refused.Start("127.0.0.1", TcpPeer::ClosedPort()), 0);

  Stream unresolved;
  // The .invalid domain is reserved and never resolves, so this does not depend on the network.
  EXPECT_EQ(unresolved.Start("no-such-host.invalid", 8888), -1);
  // Nothing was kept: the next Start resolves again and fails the same way.
  EXPECT_EQ(unresolved.Start("no-such-host.invalid", 8888), -1);
}

TEST(StreamTest, FallsBackToTheNextResolvedAddress) {
  // "localhost" resolves to ::1 and 127.0.0.1; the peer listens on IPv4 only.
  for (int round = 0; round < 2; ++round) {
    TcpPeer peer([](int fd) { SendAll(fd, "ok", 2); });
    Stream stream;
    // A refusal on one address must not end the attempt while another is left to try.
    ASSERT_EQ(stream.Start("localhost", peer.port()), 1);
    char buffer[2];
    EXPECT_EQ(stream.Recv(buffer, 2), 2);
  }
}

}  // namespace

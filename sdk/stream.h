// Stream: the one TCP connection between the player and the streaming
// service. The connect is non-blocking with a 2 s limit; Send and Recv move
// whole buffers on a non-blocking socket, waiting in poll() whenever it would
// block, and fail after 2 s without progress.
//
// Threads: the owner's worker thread calls Start, Send and Recv. Stop may be
// called from any thread at any time: it ends a waiting Send or Recv and
// takes the socket away, so the call returns -1 promptly. From another thread
// Stop shuts the socket down and leaves closing it to the owner (or the
// destructor): closing a descriptor that a transfer may still be using would
// let that transfer reach whatever file reuses the number.

#ifndef SDK_STREAM_H_
#define SDK_STREAM_H_

#include <netdb.h>

#include <atomic>
#include <cstddef>
#include <thread>

class Stream {
 public:
  Stream();
  virtual ~Stream();

  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  // 1 when connected; 0 when no resolved address accepted; -1 when the name
  // did not resolve. A resolved address list is kept for the object's life.
  int Start(const char* host, unsigned short port);
  // Sends all `len` bytes: `len` on success, 0 for len 0 or a closed peer, -1
  // on an error or after 2 s without progress.
  int Send(const void* data, size_t len);
  // Receives exactly `size` bytes: `size` on success, 0 for size 0 or when
  // the peer closed first, -1 on an error or after 2 s without progress.
  int Recv(void* buf, size_t size);
  void Stop();

 protected:
  bool Connect(const addrinfo* address);

 private:
  enum class Direction { kSend, kRecv };
  int Transfer(Direction direction, void* buffer, size_t size);
  void CloseRetired();

  addrinfo* addresses_ = nullptr;  // Owned by the stream thread; freed by the destructor.
  std::atomic<int> socket_{-1};
  // A socket that another thread's Stop shut down, closed by the owner.
  std::atomic<int> retired_socket_{-1};
  std::atomic<std::thread::id> owner_{};  // The thread of the last Start.
};

#endif  // SDK_STREAM_H_

// Connection: one accepted client socket of the development service, with
// bounded, stoppable reads and writes and the protocol's message framing:
// a 4-byte big-endian length, then that many bytes of JSON text.

#ifndef TOOLS_TALVOR_SERVICE_CONNECTION_H_
#define TOOLS_TALVOR_SERVICE_CONNECTION_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace service {

inline constexpr uint32_t kMaxMessageLength = 8192;

class Connection {
 public:
  // Takes ownership of `fd`. `stop_fd` becomes readable when the service
  // stops; every wait ends then.
  Connection(int fd, int stop_fd);
  ~Connection();

  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  enum class Read { kOk, kClosed, kTooLong };
  // One message of at most kMaxMessageLength bytes; a longer announced
  // length is refused without reading on. kClosed also covers errors,
  // timeouts, an empty message and the service stopping.
  Read ReadMessage(std::string* text);
  // The length prefix and `text`. False when the write fails.
  bool WriteMessage(const std::string& text);
  // Only a length prefix (to announce more than the reader accepts).
  bool WriteLength(uint32_t length);

  // The socket and the service's stop descriptor, for the media plane's
  // sink; the connection keeps owning the socket.
  int fd() const { return fd_; }
  int stop_fd() const { return stop_fd_; }

  // At most `bytes` more bytes are written; then the connection is shut.
  void set_write_budget(int64_t bytes) { write_budget_ = bytes; }
  // Blocks until the peer closes, an error occurs or the service stops.
  void WaitUntilClosed();

 private:
  bool ReadExact(void* data, size_t size);
  bool WriteAll(const void* data, size_t size);
  // Waits for `events` on the socket; false on stop, timeout or error.
  bool Wait(short events, int timeout_ms);

  int fd_;
  int stop_fd_;
  int64_t write_budget_ = -1;  // -1: unlimited.
};

}  // namespace service

#endif  // TOOLS_TALVOR_SERVICE_CONNECTION_H_

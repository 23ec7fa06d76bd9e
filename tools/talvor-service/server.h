// Server: the development streaming service's listener. It makes the media
// stream of each offered stream, then accepts clients on the configured
// address and serves each on a thread of its own (a Session), until Stop.
//
// Threads: Start and Stop from one owner thread; an accept thread; one
// thread per client. Stop wakes every wait, then joins them all.

#ifndef TOOLS_TALVOR_SERVICE_SERVER_H_
#define TOOLS_TALVOR_SERVICE_SERVER_H_

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/media_session.h"
#include "service_config.h"

namespace service {

class Server {
 public:
  explicit Server(ServiceConfig config);
  ~Server();

  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Makes the streams' media, binds, listens and starts accepting. False
  // with `error` set when a stream's media or the address cannot be used.
  bool Start(std::string* error);
  // The port listened on (the chosen one when the configuration said 0).
  uint16_t port() const { return port_; }
  // Ends every connection and thread. Safe twice and without Start.
  void Stop();

  // Connections accepted so far.
  int connections() const { return connections_; }

 private:
  struct Client {
    std::thread thread;
    std::atomic<bool> done{false};
  };

  void AcceptLoop();
  void Serve(int fd, const std::string& peer, Client* client, int64_t connection_id);
  // The media of one of config_.streams.
  media::MediaStream* MediaFor(const StreamConfig* stream) const;
  // Joins the threads of ended clients; with `all`, of every client.
  void Reap(bool all);
  Fault NextFault();

  const ServiceConfig config_;
  // One per config_.streams entry, in its order; made by Start, then only
  // read (by every session thread).
  std::vector<std::unique_ptr<media::MediaStream>> media_;
  int listen_fd_ = -1;
  int stop_pipe_[2] = {-1, -1};  // Written once by Stop, never drained: a latched wake-up.
  uint16_t port_ = 0;
  std::thread accept_thread_;
  std::atomic<int> connections_{0};
  std::atomic<int> faults_left_;

  std::mutex clients_mutex_;
  std::list<std::unique_ptr<Client>> clients_;  // Guarded by clients_mutex_.
};

}  // namespace service

#endif  // TOOLS_TALVOR_SERVICE_SERVER_H_

// Session: one client connection of the development service. It runs the
// service side of the handshake (request, first reply, session description)
// and then keeps the connection for the media plane, which sends on it with
// the keys of `description()`.
//
// Thread: one per connection, created by Server; nothing is shared with other
// sessions except the read-only configuration.

#ifndef TOOLS_TALVOR_SERVICE_SESSION_H_
#define TOOLS_TALVOR_SERVICE_SESSION_H_

#include <memory>
#include <string>

#include "connection.h"
#include "pull_request.h"
#include "service_config.h"
#include "session_description.h"

namespace service {

class Session {
 public:
  // `fault` is the fault for this connection (Fault::kNone for none).
  Session(std::unique_ptr<Connection> connection,
          const ServiceConfig& config,
          Fault fault,
          std::string peer);

  // Serves the connection until it ends; logs one line once the handshake's
  // outcome is known.
  void Run();

 private:
  enum class Outcome { kAccepted, kEnded };
  Outcome Handshake();
  // Sends the first reply and the session description.
  bool SendReplies();
  Outcome Refuse(const RequestError& error);
  void Log(const std::string& result) const;
  std::string FirstReply() const;

  std::unique_ptr<Connection> connection_;
  const ServiceConfig& config_;
  const Fault fault_;
  const std::string peer_;
  PullRequest request_;
  SessionDescription description_;
};

}  // namespace service

#endif  // TOOLS_TALVOR_SERVICE_SESSION_H_

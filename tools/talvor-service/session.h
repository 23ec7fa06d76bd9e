// Session: one client connection of the development service. It runs the
// service side of the handshake (request, first reply, session description)
// and then the connection's media session, which sends the stream on the
// same socket with the keys the description announced, until the client
// goes, the window is sent, a fault ends it or the service stops.
//
// Thread: one per connection, created by Server; nothing is shared with other
// sessions except the read-only configuration and the streams' media
// (MediaStream::NewSession may run on several threads at once).

#ifndef TOOLS_TALVOR_SERVICE_SESSION_H_
#define TOOLS_TALVOR_SERVICE_SESSION_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "connection.h"
#include "media/media_session.h"
#include "pull_request.h"
#include "service_config.h"
#include "session_description.h"

namespace service {

class Session {
 public:
  // `fault` is the fault for this connection (Fault::kNone for none).
  // `media` gives the media stream of an offered stream (one of
  // config.streams); `connection_id` names the connection's send log.
  Session(std::unique_ptr<Connection> connection,
          const ServiceConfig& config,
          std::function<media::MediaStream*(const StreamConfig*)> media,
          Fault fault,
          std::string peer,
          int64_t connection_id);

  // Serves the connection until it ends; logs one line once the handshake's
  // outcome is known.
  void Run();

 private:
  enum class Outcome { kAccepted, kEnded };
  Outcome Handshake();
  // Sends the first reply and the session description.
  bool SendReplies();
  Outcome Refuse(const RequestError& error);
  // Keys, media session and session description for the checked request;
  // false with the refusal sent when the media cannot be had.
  bool PrepareMedia();
  void StreamMedia();
  void Log(const std::string& result) const;
  std::string FirstReply() const;

  std::unique_ptr<Connection> connection_;
  const ServiceConfig& config_;
  const std::function<media::MediaStream*(const StreamConfig*)> media_;
  const Fault fault_;
  const std::string peer_;
  const int64_t connection_id_;
  PullRequest request_;
  SessionDescription description_;
  std::unique_ptr<media::MediaSession> media_session_;
};

}  // namespace service

#endif  // TOOLS_TALVOR_SERVICE_SESSION_H_

/*
 * Carries one client from its request to the end of its media. Run calls Handshake, which reads
 * one message, checks it with CheckPullRequest, prepares keys, media session and description, and
 * sends two replies; only an accepted handshake goes on to StreamMedia. The results pass between
 * the steps through request_, media_session_ and description_, so the order of the calls is fixed.
 * An injected fault changes what is sent but never leads to media.
 */
#include "session.h"

#include <cctype>
#include <cstdio>

#include "json_util.h"

namespace service {
namespace {

// One past the limit, so it is the smallest length that is too long.
constexpr uint32_t kTooLongLength = kMaxMessageLength + 1;
constexpr size_t kMaxLoggedIdLength = 64;

// The requested ID as it may appear in a log line: letters and digits, at
// most 64 of them; anything else shows as '?'.
std::string LoggableId(const std::string& id) {
  // Also what a request shows when it was refused before its ID was known.
  if (id.empty()) {
    return "-";
  }
  std::string out;
  for (size_t i = 0; i < id.size() && i < kMaxLoggedIdLength; ++i) {
    const unsigned char c = static_cast<unsigned char>(id[i]);
    // The test for 0x80 is needed because isalnum follows the locale and may accept higher bytes.
    // Line breaks and quotes become '?', so an ID cannot start a new log line: "a b" is logged as
    // "a?b".
    out += std::isalnum(c) != 0 && c < 0x80 ? static_cast<char>(c) : '?';
  }
  // Marks the cut: an ID of 70 characters shows its first 64 and then the dots.
  if (id.size() > kMaxLoggedIdLength) {
    out += "...";
  }
  return out;
}

std::string ErrorReply(int code, const std::string& message) {
  return "{\"apiVersion\":\"0.1\",\"error\":{\"code\":" + std::to_string(code) + ",\"message\":\"" +
         JsonEscape(message) + "\"}}";
}

}  // namespace

Session::Session(std::unique_ptr<Connection> connection,
                 const ServiceConfig& config,
                 std::function<media::MediaStream*(const StreamConfig*)> media,
                 Fault fault,
                 std::string peer,
                 int64_t connection_id)
    : connection_(std::move(connection)),
      config_(config),
      media_(std::move(media)),
      fault_(fault),
      peer_(std::move(peer)),
      connection_id_(connection_id) {}

void Session::Run() {
  if (Handshake() == Outcome::kAccepted) {
    StreamMedia();
  }
}

// Runs before the first reply, so that a failure can still be told to the client as an error
// object in place of that reply.
bool Session::PrepareMedia() {
  media::MediaStream* stream = media_ ? media_(request_.stream) : nullptr;
  std::vector<MediaKeys> keys;
  // Stands for the cases where NewSession is not reached: no media stream, or no keys for it.
  // Otherwise NewSession receives it to report its own failure.
  std::string error = "no media for the stream";
  // Asks the media stream what it carries, not StreamConfig, because an input file's media win
  // over the configured codec and audio.
  if (stream != nullptr &&
      NewMediaKeys(*request_.stream, stream->video(), stream->audio(), &keys)) {
    media::SessionRequest request;
    request.window = {request_.start_comparison_operator, request_.start_timestamp,
                      request_.end_comparison_operator, request_.end_timestamp};
    // The channels are copied into the request here, before `keys` is moved into the session
    // description below.
    for (const MediaKeys& medium : keys) {
      (medium.media_type == talvor::MediaType::Audio ? request.audio : request.video) =
          medium.channel;
    }
    request.connection_id = connection_id_;
    media_session_ = stream->NewSession(request, &error);
  }
  // The null test has to stay first, since the next operand calls through media_session_.
  if (media_session_ == nullptr ||
      !BuildSessionDescription(*request_.stream, std::move(keys), media_session_->description(),
                               &description_) ||
      description_.text.size() >= kMaxMessageLength) {
    connection_->WriteMessage(ErrorReply(500, "Session description unavailable"));
    Log("refused 500 media: " + (media_session_ == nullptr ? error : "no session description"));
    return false;
  }
  return true;
}

void Session::StreamMedia() {
  // The sink also gets the stop descriptor, so that stopping the server can end the streaming.
  media::SocketSink sink(connection_->fd(), connection_->stop_fd());
  const media::MediaSession::End end = media_session_->Run(&sink);
  std::string result = std::string("media ") + media::SessionEndName(end) + " after " +
                       std::to_string(media_session_->packets_sent()) + " packets, " +
                       std::to_string(media_session_->bytes_sent()) + " bytes";
  if (!media_session_->error().empty()) {
    result += ": " + media_session_->error();
  }
  Log(result);
}

void Session::Log(const std::string& result) const {
  const std::string line = "talvor-service: peer=" + peer_ +
                           " stream=" + LoggableId(request_.stream_id) + " result=" + result;
  if (config_.log) {
    config_.log(line);
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

Session::Outcome Session::Refuse(const RequestError& error) {
  // The result of the write is not looked at: the session ends whether or not the client receives
  // the error.
  connection_->WriteMessage(ErrorReply(error.code, error.message));
  Log("refused " + std::to_string(error.code) + " " + error.message);
  return Outcome::kEnded;
}

std::string Session::FirstReply() const {
  const char* id_member = request_.type == talvor::StreamType::Playback ? "playbackId" : "streamId";
  std::string data =
      "\"" + std::string(id_member) + "\":\"" + JsonEscape(request_.stream_id) + "\"";
  if (fault_ == Fault::kNonAscii) {
    data += ",\"note\":\"caf\xc3\xa9\"";  // "café" in UTF-8.
  }
  return "{\"apiVersion\":\"0.1\",\"data\":{" + data + "}}";
}

// Sends the two replies, or the faulty form of one of them. A fault in the first reply returns at
// once, without a second message. The too-long cases send just a length and no body. False means
// that a write failed.
bool Session::SendReplies() {
  switch (fault_) {
    case Fault::kReplyTooLong:
      return connection_->WriteLength(kTooLongLength);
    case Fault::kReplyNotJson:
      return connection_->WriteMessage("service unavailable");
    default:
      break;
  }
  if (!connection_->WriteMessage(FirstReply())) {
    return false;
  }
  switch (fault_) {
    case Fault::kSdpTooLong:
      return connection_->WriteLength(kTooLongLength);
    case Fault::kSdpNotJson:
      return connection_->WriteMessage("sdp: none");
    case Fault::kNoSdp:
      return connection_->WriteMessage("{\"apiVersion\":\"0.1\"}");
    default:
      return connection_->WriteMessage("{\"sdp\":\"" + JsonEscape(description_.text) + "\"}");
  }
}

Session::Outcome Session::Handshake() {
  std::string text;
  switch (connection_->ReadMessage(&text)) {
    case Connection::Read::kClosed:
      Log("closed before a request");
      return Outcome::kEnded;
    case Connection::Read::kTooLong:
      return Refuse(kMalformedRequest);
    case Connection::Read::kOk:
      break;
  }
  RequestError error;
  if (!CheckPullRequest(text, config_, &request_, &error)) {
    return Refuse(error);
  }
  // Injected only after the request has passed its checks, so a bad request still gets its own
  // refusal. This fault and the stall need no media and come before PrepareMedia.
  if (fault_ == Fault::kError) {
    connection_->WriteMessage(ErrorReply(config_.fault.error_code, config_.fault.error_message));
    Log("fault error " + std::to_string(config_.fault.error_code));
    return Outcome::kEnded;
  }
  if (fault_ == Fault::kStall) {
    Log("fault stall");
    connection_->WaitUntilClosed();
    return Outcome::kEnded;
  }
  if (!PrepareMedia()) {
    return Outcome::kEnded;
  }
  // Set after PrepareMedia, so the budget counts the bytes of the two replies and does not cut
  // short an error reply sent from there.
  if (fault_ == Fault::kCloseAfter) {
    connection_->set_write_budget(config_.fault.close_after_bytes);
  }
  const bool sent = SendReplies();
  // Tested before `sent`, because a fault can itself make a write fail and should be logged as the
  // fault. The session then waits for the client to close, leaving it time to react to what it
  // received.
  if (fault_ != Fault::kNone) {
    Log(std::string("fault ") + FaultName(fault_));
    connection_->WaitUntilClosed();
    return Outcome::kEnded;
  }
  if (!sent) {
    Log("closed during the replies");
    return Outcome::kEnded;
  }
  // Reached only without a fault and after both replies went out. It runs on the client's own
  // thread, so the callback may be entered by several sessions at once.
  if (config_.on_session) {
    config_.on_session(request_, description_);
  }
  Log("ok");
  return Outcome::kAccepted;
}

}  // namespace service

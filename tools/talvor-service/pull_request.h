// Checks a pull request of the handshake: the request JSON, its API
// version, the application key, the payload (Base58 with the pull hash
// alphabet of the AES-256-GCM ciphertext of the user data), the signature
// (HMAC-SHA256 under the key of the platform the user data names) and the
// stream the user data asks for.

#ifndef TOOLS_TALVOR_SERVICE_PULL_REQUEST_H_
#define TOOLS_TALVOR_SERVICE_PULL_REQUEST_H_

#include <cstdint>
#include <string>

#include "packet.h"
#include "service_config.h"

namespace service {

// What a checked request asks for. Holds no secret.
struct PullRequest {
  std::string platform;
  talvor::StreamType type = talvor::StreamType::Live;
  std::string stream_id;  // Stream ID or playback ID, as requested.
  const StreamConfig* stream = nullptr;
  // Playback window ("params"), milliseconds; absent members stay 0.
  int start_comparison_operator = 0;
  int64_t start_timestamp = 0;
  int end_comparison_operator = 0;
  int64_t end_timestamp = 0;
};

// The "error" object of a refused request.
struct RequestError {
  int code = 0;
  const char* message = "";
};

inline constexpr RequestError kMalformedRequest = {400, "Malformed request"};
inline constexpr RequestError kUnknownApplicationKey = {401, "Unknown application key"};
inline constexpr RequestError kBadSignature = {403, "Signature mismatch"};
inline constexpr RequestError kUnknownPlatform = {403, "Unknown platform"};
inline constexpr RequestError kStreamNotFound = {404, "Stream not found"};
inline constexpr RequestError kMalformedUserData = {422, "Malformed user data"};
inline constexpr RequestError kUnsupportedVersion = {426, "Unsupported API version"};

// True with `request` filled when every check passes; otherwise false with
// `error` set. `request->stream` points into `config`.
bool CheckPullRequest(const std::string& text,
                      const ServiceConfig& config,
                      PullRequest* request,
                      RequestError* error);

}  // namespace service

#endif  // TOOLS_TALVOR_SERVICE_PULL_REQUEST_H_

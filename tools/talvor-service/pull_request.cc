/*
 * Turns the text of a pull request into a filled PullRequest or a single RequestError.
 * CheckPullRequest takes the steps in a fixed order: outer JSON, version, application key,
 * decryption, platform, signature, then the stream lookup; the first that fails decides the error.
 * Decryption has to come before the signature check, because the platform named inside the user
 * data picks the HMAC key. The helpers here fetch key texts into Secret buffers local to one call
 * and keep no state from one request to the next.
 */
#include "pull_request.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "base58.h"
#include "crypto.h"
#include "json_util.h"
#include "keys_obfuscator.h"

namespace service {
namespace {

constexpr char kApiVersion[] = "0.1";
constexpr size_t kKeyBufferSize = 256;  // Larger than every key of the store.
constexpr size_t kPayloadBufferSize = 8192;

// The platforms with a signing key of their own, as the user data names them
// in upper case; "RASPBERRYPI" is accepted for the key store's spelling.
const char* HmacPlatform(const std::string& platform) {
  static constexpr const char* kPlatforms[] = {"ANDROID", "WEB",        "IOS",     "LINUX",
                                               "MACOS",   "RASBERRYPI", "WINDOWS", "ELECTRON"};
  // Upper-casing makes the match ignore case. The cast to unsigned char is needed because toupper
  // is undefined for negative values, which a plain char above 0x7F can have.
  std::string upper;
  for (const char c : platform) {
    upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  if (upper == "RASPBERRYPI") {
    upper = "RASBERRYPI";
  }
  for (const char* name : kPlatforms) {
    if (upper == name) {
      // Returns the table's own literal, not the caller's text, so the pointer stays valid after
      // `platform` is gone.
      return name;
    }
  }
  return nullptr;
}

// Decodes Base58 `text` with the pull hash alphabet; -1 when it is not.
int DecodePullBase58(const std::string& text, uint8_t* out, int out_size) {
  crypto::Secret<kKeyBufferSize> alphabet;
  GetStreamingPullHashKey(kApiVersion, alphabet.text());
  Base58 base58;
  base58.alphabet = alphabet.text();
  // Base58 never decodes to more bytes than it has characters, so text shorter than the buffer
  // fits. With the 8192-byte payload buffer, 8191 characters are still tried and 8192 are refused.
  // The test also keeps the cast to int below in range.
  if (text.size() >= static_cast<size_t>(out_size)) {
    return -1;
  }
  const int size = base58.Decode(reinterpret_cast<const unsigned char*>(text.c_str()),
                                 static_cast<int>(text.size()), out, out_size);
  return size < out_size ? size : -1;
}

// Goes through the whole list without stopping at a match, so the time taken does not tell which
// key matched. Lengths are compared first because the byte comparison takes one length for both
// buffers. An empty list accepts no key.
bool KnownApplicationKey(const std::string& key, const ServiceConfig& config) {
  bool known = false;
  for (const std::string& accepted : config.application_keys) {
    known |= accepted.size() == key.size() &&
             crypto::ConstantTimeEqual(accepted.data(), key.data(), key.size());
  }
  return known;
}

// The user data: AES-256-GCM under the key derived from the pull key, with
// the first 12 bytes of the IV key.
bool DecryptUserData(const std::string& payload, std::string* user_data) {
  std::vector<uint8_t> cipher(kPayloadBufferSize);
  const int size = DecodePullBase58(payload, cipher.data(), static_cast<int>(cipher.size()));
  // Zero is refused along with -1: a payload that decodes to nothing holds no user data.
  if (size <= 0) {
    return false;
  }
  crypto::Secret<kKeyBufferSize> pull_key;
  crypto::Secret<crypto::kAesKeyTextLength + 1> aes_key;
  crypto::Secret<kKeyBufferSize> iv;
  GetStreamingPullKey(kApiVersion, pull_key.text());
  GetStreamingIVKey(kApiVersion, iv.text());
  if (!crypto::DeriveAesKeyText(pull_key.text(), aes_key.text())) {
    return false;
  }
  // Sized before the call, because the decryption writes through a raw pointer and cannot grow the
  // string. After a failure the contents mean nothing, and the caller drops them.
  user_data->assign(static_cast<size_t>(size), '\0');
  return crypto::AesGcmDecrypt(aes_key.data(), iv.data(), cipher.data(), size,
                               reinterpret_cast<uint8_t*>(user_data->data()));
}

// HMAC-SHA256 over the application key text followed by the payload text.
bool SignatureMatches(const std::string& key,
                      const std::string& payload,
                      const std::string& signature,
                      const char* platform) {
  // Much larger than a digest on purpose: a signature that is too long still decodes to its real
  // size and fails the length test, instead of being cut to fit. The length must match exactly, so
  // the comparison below covers the whole claimed value.
  uint8_t claimed[kKeyBufferSize] = {};
  if (DecodePullBase58(signature, claimed, sizeof(claimed)) != crypto::kSha256Length) {
    return false;
  }
  crypto::Secret<kKeyBufferSize> hmac_key;
  GetStreamingHMACKey(platform, kApiVersion, hmac_key.text());
  // Joined without a separator, and with the payload still in its Base58 form: key "ab" and
  // payload "cd" are signed as "abcd". The signing side must build the same bytes.
  const std::string input = key + payload;
  uint8_t expected[crypto::kSha256Length];
  const bool ok =
      crypto::HmacSha256(hmac_key.data(), crypto::kSha256Length,
                         reinterpret_cast<const uint8_t*>(input.data()), input.size(), expected) &&
      crypto::ConstantTimeEqual(expected, claimed, sizeof(expected));
  // The expected digest is a valid signature for this request, so it is cleared on a match and on
  // a mismatch alike.
  crypto::Wipe(expected, sizeof(expected));
  return ok;
}

// The two members are read independently, so a bound may give only one of them; the other output
// keeps the value the caller put there.
void ReadWindowBound(const json_value* params,
                     const char* name,
                     int* comparison_operator,
                     int64_t* value) {
  const json_value* bound = Member(params, name, json_object);
  if (const json_value* op = Member(bound, "comparisonOperator", json_integer)) {
    *comparison_operator = static_cast<int>(op->u.integer);
  }
  if (const json_value* ms = Member(bound, "value", json_integer)) {
    *value = ms->u.integer;
  }
}

// Type and ID must both match, so a live stream and a recording may share an ID. With duplicates
// the first entry wins. The result points into config.streams, so that vector must not change
// while the pointer is in use.
const StreamConfig* FindStream(const ServiceConfig& config,
                               talvor::StreamType type,
                               const std::string& id) {
  for (const StreamConfig& stream : config.streams) {
    if (stream.type == type && stream.id == id) {
      return &stream;
    }
  }
  return nullptr;
}

}  // namespace

// Fields of `request` are filled one by one once the signature holds, so a refusal can leave it
// partly set: an unknown stream leaves platform, type and stream_id in place with a null `stream`.
// Callers may log the ID then, but must go by the return value before using `stream`.
bool CheckPullRequest(const std::string& text,
                      const ServiceConfig& config,
                      PullRequest* request,
                      RequestError* error) {
  auto refuse = [error](const RequestError& why) {
    *error = why;
    return false;
  };
  const JsonDocument document = ParseJson(text);
  const json_value* version = Member(document.get(), "apiVersion", json_string);
  const json_value* key = Member(document.get(), "key", json_string);
  const json_value* payload = Member(document.get(), "payload", json_string);
  const json_value* signature = Member(document.get(), "signature", json_string);
  if (version == nullptr || key == nullptr || payload == nullptr || signature == nullptr) {
    return refuse(kMalformedRequest);
  }
  if (std::strcmp(version->u.string.ptr, kApiVersion) != 0) {
    return refuse(kUnsupportedVersion);
  }
  const std::string key_text(key->u.string.ptr, key->u.string.length);
  const std::string payload_text(payload->u.string.ptr, payload->u.string.length);
  const std::string signature_text(signature->u.string.ptr, signature->u.string.length);
  if (!KnownApplicationKey(key_text, config)) {
    return refuse(kUnknownApplicationKey);
  }

  std::string user_data;
  if (!DecryptUserData(payload_text, &user_data)) {
    return refuse(kMalformedUserData);
  }
  // The json_value pointers taken from here on point into this document, so it has to outlive
  // their last use at the end of the function.
  const JsonDocument user = ParseJson(user_data);
  const json_value* data = Member(user.get(), "data", json_object);
  const json_value* platform = Member(data, "platform", json_string);
  if (platform == nullptr) {
    return refuse(kMalformedUserData);
  }
  const char* hmac_platform = HmacPlatform(platform->u.string.ptr);
  if (hmac_platform == nullptr) {
    return refuse(kUnknownPlatform);
  }
  // Nothing of the user data is acted on before the signature holds.
  if (!SignatureMatches(key_text, payload_text, signature_text, hmac_platform)) {
    return refuse(kBadSignature);
  }

  // Keeps the client's own spelling: "RaspberryPi" is stored as sent, although its HMAC key was
  // looked up as "RASBERRYPI".
  request->platform = platform->u.string.ptr;
  const json_value* stream_type = Member(data, "streamType", json_string);
  // The type decides which ID member counts: a "Live" request that carries only "playbackId" is
  // refused. The type names are compared with case, so "live" is refused too.
  const char* id_member = nullptr;
  if (stream_type != nullptr && std::strcmp(stream_type->u.string.ptr, "Live") == 0) {
    request->type = talvor::StreamType::Live;
    id_member = "streamId";
  } else if (stream_type != nullptr && std::strcmp(stream_type->u.string.ptr, "Playback") == 0) {
    request->type = talvor::StreamType::Playback;
    id_member = "playbackId";
  } else {
    return refuse(kMalformedUserData);
  }
  const json_value* id = Member(data, id_member, json_string);
  if (id == nullptr) {
    return refuse(kMalformedUserData);
  }
  request->stream_id.assign(id->u.string.ptr, id->u.string.length);
  if (request->type == talvor::StreamType::Playback) {
    // The window sits beside "data" at the top level of the user data, not inside it. For a live
    // request it is not read, and the window fields keep their zeros.
    const json_value* params = Member(user.get(), "params", json_object);
    ReadWindowBound(params, "startTimestamp", &request->start_comparison_operator,
                    &request->start_timestamp);
    ReadWindowBound(params, "endTimestamp", &request->end_comparison_operator,
                    &request->end_timestamp);
  }
  request->stream = FindStream(config, request->type, request->stream_id);
  if (request->stream == nullptr) {
    return refuse(kStreamNotFound);
  }
  return true;
}

}  // namespace service

#include "handshake_json.h"

#include <cstring>

#include "json_object.h"

namespace {

using talvor::JsonDocument;
using talvor::JsonMember;

// The text's top-level object, or null when the text is not JSON or its
// value is not an object (a reply of `null` or `[1]` says nothing).
JsonDocument Parse(const char* text, long long length) {
  if (text == nullptr || length < 0) {
    return nullptr;
  }
  JsonDocument document(json_parse(text, static_cast<size_t>(length)));
  if (document && document->type != json_object) {
    document.reset();
  }
  return document;
}

// Copies a string value that fits `capacity` with its terminator.
void CopyString(const json_value* value, char* dst, size_t capacity) {
  if (value != nullptr && value->type == json_string && value->u.string.length < capacity) {
    std::memcpy(dst, value->u.string.ptr, value->u.string.length);
    dst[value->u.string.length] = '\0';
  }
}

}  // namespace

bool ParsePacketJsonData(const char* text, long long length, talvor::PacketData* out) {
  if (out == nullptr) {
    return false;
  }
  const JsonDocument document = Parse(text, length);
  if (!document) {
    return false;
  }
  // "apiVersion" and "data" are accepted and not needed.
  if (const json_value* error = JsonMember(document.get(), "error")) {
    out->error = true;
    ParseErrorJsonData(error, out);
  }
  return true;
}

void ParseErrorJsonData(const json_value* error, talvor::PacketData* out) {
  if (out == nullptr) {
    return;
  }
  const json_value* code = JsonMember(error, "code");
  if (code != nullptr && code->type == json_integer) {
    out->code = static_cast<int32_t>(code->u.integer);
  }
  CopyString(JsonMember(error, "message"), out->message, sizeof(out->message));
}

bool ParseHandshakeSdpJsonData(const char* text, long long length, talvor::HandshakeSdpData* out) {
  if (out == nullptr) {
    return false;
  }
  const JsonDocument document = Parse(text, length);
  if (!document) {
    return false;
  }
  CopyString(JsonMember(document.get(), "sdp"), out->sdp, sizeof(out->sdp));
  return true;
}

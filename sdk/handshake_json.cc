#include "handshake_json.h"

#include <cstring>
#include <memory>

namespace {

struct JsonDeleter {
  void operator()(json_value* value) const { json_value_free(value); }
};
using JsonDocument = std::unique_ptr<json_value, JsonDeleter>;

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

// The first member named exactly `name`, or null.
const json_value* Member(const json_value* object, const char* name) {
  if (object == nullptr || object->type != json_object) {
    return nullptr;
  }
  const size_t name_length = std::strlen(name);
  for (unsigned i = 0; i < object->u.object.length; ++i) {
    const json_object_entry& entry = object->u.object.values[i];
    if (entry.name_length == name_length && std::memcmp(entry.name, name, name_length) == 0) {
      return entry.value;
    }
  }
  return nullptr;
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
  if (const json_value* error = Member(document.get(), "error")) {
    out->error = true;
    ParseErrorJsonData(error, out);
  }
  return true;
}

void ParseErrorJsonData(const json_value* error, talvor::PacketData* out) {
  if (out == nullptr) {
    return;
  }
  const json_value* code = Member(error, "code");
  if (code != nullptr && code->type == json_integer) {
    out->code = static_cast<int32_t>(code->u.integer);
  }
  CopyString(Member(error, "message"), out->message, sizeof(out->message));
}

bool ParseHandshakeSdpJsonData(const char* text, long long length, talvor::HandshakeSdpData* out) {
  if (out == nullptr) {
    return false;
  }
  const JsonDocument document = Parse(text, length);
  if (!document) {
    return false;
  }
  CopyString(Member(document.get(), "sdp"), out->sdp, sizeof(out->sdp));
  return true;
}

/*
 * Parses JSON, looks up members by name and type, and escapes text for use between JSON quotes.
 */
#include "json_util.h"

#include <cstdio>

namespace service {

JsonDocument ParseJson(const std::string& text) {
  return JsonDocument(json_parse(text.data(), text.size()));
}

const json_value* Member(const json_value* object, const char* name, json_type type) {
  // The type is checked after the lookup, so a first match of the wrong type gives null even if a
  // later duplicate would fit.
  const json_value* value = talvor::JsonMember(object, name);
  return value != nullptr && value->type == type ? value : nullptr;
}

std::string JsonEscape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        // Without the cast, UTF-8 bytes from 0x80 would be negative where char is signed and pass
        // for control characters.
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof(escaped), "\\u%04x", static_cast<unsigned char>(c));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  return out;
}

}  // namespace service

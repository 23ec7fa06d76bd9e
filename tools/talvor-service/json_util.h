// Small helpers over json-parser for the service's readers and writers.

#ifndef TOOLS_TALVOR_SERVICE_JSON_UTIL_H_
#define TOOLS_TALVOR_SERVICE_JSON_UTIL_H_

#include <json.h>

#include <string>

#include "json_object.h"

namespace service {

using talvor::JsonDocument;

// Parses exactly `text` (no terminator needed).
JsonDocument ParseJson(const std::string& text);

// The first member of `object` named exactly `name` with the given type, or
// null (also when `object` is null or no object).
const json_value* Member(const json_value* object, const char* name, json_type type);

// `text` as the body of a JSON string: quotes, backslashes and control
// characters escaped.
std::string JsonEscape(const std::string& text);

}  // namespace service

#endif  // TOOLS_TALVOR_SERVICE_JSON_UTIL_H_

// Reading json-parser documents: the ownership of a parsed document and the
// lookup of an object's member by name, for the handshake's reply reader and
// the development service alike.

#ifndef SDK_JSON_OBJECT_H_
#define SDK_JSON_OBJECT_H_

#include <json.h>

#include <memory>

namespace talvor {

struct JsonDeleter {
  void operator()(json_value* value) const { json_value_free(value); }
};
using JsonDocument = std::unique_ptr<json_value, JsonDeleter>;

// The first member of `object` named exactly `name`, or null (also when
// `object` is null or not an object).
const json_value* JsonMember(const json_value* object, const char* name);

}  // namespace talvor

#endif  // SDK_JSON_OBJECT_H_

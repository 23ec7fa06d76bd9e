/*
 * Finds an object's member by a linear scan over its entries, comparing names byte for byte.
 */
#include "json_object.h"

#include <cstring>

namespace talvor {

const json_value* JsonMember(const json_value* object, const char* name) {
  if (object == nullptr || object->type != json_object) {
    return nullptr;
  }
  const size_t name_length = std::strlen(name);
  for (unsigned i = 0; i < object->u.object.length; ++i) {
    const json_object_entry& entry = object->u.object.values[i];
    // The length test first keeps memcmp inside both names and stops "id" from matching "idx".
    if (entry.name_length == name_length && std::memcmp(entry.name, name, name_length) == 0) {
      return entry.value;
    }
  }
  return nullptr;
}

}  // namespace talvor

#include "keys_obfuscator.h"

#include <json.h>
#include <string.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "log.h"

namespace {

#include "keys_obfuscator_data.inc"

constexpr char kApiVersion[] = "0.1";
constexpr size_t kTextKeyLength = 64;
constexpr size_t kAlphabetLength = 58;
constexpr size_t kIvKeyLength = 16;
constexpr size_t kHmacKeyLength = 32;

struct Platform {
  const char* name;
  const unsigned char* stored;
};

constexpr Platform kPlatforms[] = {
    {"ANDROID", kHmacKeyANDROID}, {"WEB", kHmacKeyWEB},
    {"IOS", kHmacKeyIOS},         {"LINUX", kHmacKeyLINUX},
    {"MACOS", kHmacKeyMACOS},     {"RASBERRYPI", kHmacKeyRASBERRYPI},
    {"WINDOWS", kHmacKeyWINDOWS}, {"ELECTRON", kHmacKeyELECTRON},
};

// Byte i was stored as value[i] ^ (n - i), except at n / 3, stored unchanged
// (or inverted, for the IV key).
std::string Unscramble(const unsigned char* stored, size_t n, bool invert_kept) {
  std::string value(n, '\0');
  const size_t kept = n / 3;
  for (size_t i = 0; i < n; ++i) {
    if (i == kept) {
      value[i] = static_cast<char>(invert_kept ? stored[i] ^ 0xFF : stored[i]);
    } else {
      value[i] = static_cast<char>(stored[i] ^ ((n - i) & 0xFF));
    }
  }
  return value;
}

// Values of a key sheet named by TALVOR_KEY_FILE.
struct KeySheet {
  std::string streaming_key;
  std::string pull_key;
  std::string iv_key;
  std::string pull_hash_key;
  std::string sdp_hash_key;
  std::string sdp_num_hash_key;
  std::map<std::string, std::string> hmac_keys;
};

const json_value* Member(const json_value* object, const char* name) {
  if (object == nullptr || object->type != json_object) {
    return nullptr;
  }
  for (unsigned i = 0; i < object->u.object.length; ++i) {
    if (strcmp(object->u.object.values[i].name, name) == 0) {
      return object->u.object.values[i].value;
    }
  }
  return nullptr;
}

std::optional<std::string> Text(const json_value* object, const char* name, size_t length) {
  const json_value* value = Member(object, name);
  if (value == nullptr || value->type != json_string || value->u.string.length != length ||
      strlen(value->u.string.ptr) != length) {
    return std::nullopt;
  }
  return std::string(value->u.string.ptr, length);
}

std::optional<std::string> Hex(const json_value* object, const char* name, size_t bytes) {
  const std::optional<std::string> text = Text(object, name, bytes * 2);
  if (!text) {
    return std::nullopt;
  }
  std::string value(bytes, '\0');
  for (size_t i = 0; i < bytes; ++i) {
    char pair[3] = {(*text)[2 * i], (*text)[2 * i + 1], '\0'};
    char* end = nullptr;
    const long byte = strtol(pair, &end, 16);
    if (end != pair + 2) {
      return std::nullopt;
    }
    value[i] = static_cast<char>(byte);
  }
  return value;
}

// A Base58 alphabet: 58 distinct printable ASCII characters.
std::optional<std::string> Alphabet(const json_value* object, const char* name) {
  std::optional<std::string> text = Text(object, name, kAlphabetLength);
  if (!text) {
    return std::nullopt;
  }
  for (size_t i = 0; i < text->size(); ++i) {
    const unsigned char c = static_cast<unsigned char>((*text)[i]);
    if (c <= 0x20 || c >= 0x7F || text->find(static_cast<char>(c), i + 1) != std::string::npos) {
      return std::nullopt;
    }
  }
  return text;
}

std::optional<KeySheet> ParseKeySheet(const std::string& text, const char** reason) {
  json_value* root = json_parse(text.data(), text.size());
  KeySheet sheet;
  std::optional<KeySheet> result;
  const json_value* version = Member(root, "apiVersion");
  if (root == nullptr || root->type != json_object) {
    *reason = "not a JSON object";
  } else if (version == nullptr || version->type != json_string ||
             strcmp(version->u.string.ptr, kApiVersion) != 0) {
    *reason = "apiVersion is not \"0.1\"";
  } else {
    auto streaming = Text(root, "streamingKey", kTextKeyLength);
    auto pull = Text(root, "pullKey", kTextKeyLength);
    auto iv = Hex(root, "ivKey", kIvKeyLength);
    auto pull_hash = Alphabet(root, "pullHashKey");
    auto sdp_hash = Alphabet(root, "sdpHashKey");
    auto sdp_num_hash = Alphabet(root, "sdpNumHashKey");
    const json_value* hmac = Member(root, "hmacKeys");
    bool hmac_complete = hmac != nullptr && hmac->type == json_object;
    for (const Platform& platform : kPlatforms) {
      auto key = hmac_complete ? Hex(hmac, platform.name, kHmacKeyLength) : std::nullopt;
      hmac_complete = hmac_complete && key.has_value();
      if (key) {
        sheet.hmac_keys[platform.name] = *key;
      }
    }
    if (!streaming || !pull || !iv || !pull_hash || !sdp_hash || !sdp_num_hash) {
      *reason = "a key is missing or has the wrong length or characters";
    } else if (!hmac_complete) {
      *reason = "hmacKeys lacks a platform or has a key of the wrong form";
    } else {
      sheet.streaming_key = *streaming;
      sheet.pull_key = *pull;
      sheet.iv_key = *iv;
      sheet.pull_hash_key = *pull_hash;
      sheet.sdp_hash_key = *sdp_hash;
      sheet.sdp_num_hash_key = *sdp_num_hash;
      result = std::move(sheet);
    }
  }
  json_value_free(root);
  return result;
}

// Read once; null when the setting is not given or the sheet is unusable.
const KeySheet* FileKeys() {
  static std::optional<KeySheet> sheet;
  static std::once_flag once;
  std::call_once(once, [] {
    const char* path = getenv("TALVOR_KEY_FILE");
    if (path == nullptr || *path == '\0') {
      return;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
      talvor::Log("talvor: cannot read the key file %s; using the built-in keys", path);
      return;
    }
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    const char* reason = "";
    sheet = ParseKeySheet(text, &reason);
    if (!sheet) {
      talvor::Log("talvor: the key file %s is malformed (%s); using the built-in keys", path,
                  reason);
    }
  });
  return sheet ? &*sheet : nullptr;
}

bool IsKnownVersion(const char* version) {
  return version != nullptr && strcmp(version, kApiVersion) == 0;
}

// Copies a rebuilt value out and wipes the temporary.
void Deliver(std::string value, char* dst) {
  memcpy(dst, value.data(), value.size());
  explicit_bzero(value.data(), value.size());
}

// Serves a value from the key sheet when there is one, else rebuilds it.
void Serve(const char* version,
           char* dst,
           std::string KeySheet::*field,
           const unsigned char* stored,
           size_t n,
           bool invert_kept = false) {
  if (!IsKnownVersion(version) || dst == nullptr) {
    return;
  }
  const KeySheet* sheet = FileKeys();
  Deliver(sheet != nullptr ? sheet->*field : Unscramble(stored, n, invert_kept), dst);
}

}  // namespace

void GetStreamingKey(const char* version, char* dst) {
  Serve(version, dst, &KeySheet::streaming_key, kStreamingKey, sizeof(kStreamingKey));
}

void GetStreamingPullKey(const char* version, char* dst) {
  Serve(version, dst, &KeySheet::pull_key, kPullKey, sizeof(kPullKey));
}

void GetStreamingIVKey(const char* version, char* dst) {
  Serve(version, dst, &KeySheet::iv_key, kIvKey, sizeof(kIvKey), /*invert_kept=*/true);
}

void GetStreamingPullHashKey(const char* version, char* dst) {
  Serve(version, dst, &KeySheet::pull_hash_key, kPullHashKey, sizeof(kPullHashKey));
}

void GetStreamingSDPHashKey(const char* version, char* dst) {
  Serve(version, dst, &KeySheet::sdp_hash_key, kSdpHashKey, sizeof(kSdpHashKey));
}

void GetStreamingSDPNumHashKey(const char* version, char* dst) {
  Serve(version, dst, &KeySheet::sdp_num_hash_key, kSdpNumHashKey, sizeof(kSdpNumHashKey));
}

void GetStreamingHMACKey(const char* platform, const char* version, char* dst) {
  if (!IsKnownVersion(version) || dst == nullptr || platform == nullptr) {
    return;
  }
  for (const Platform& known : kPlatforms) {
    if (strcmp(known.name, platform) != 0) {
      continue;
    }
    const KeySheet* sheet = FileKeys();
    Deliver(sheet != nullptr ? sheet->hmac_keys.at(known.name)
                             : Unscramble(known.stored, kHmacKeyLength, false),
            dst);
    return;
  }
}

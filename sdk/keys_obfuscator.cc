/*
 * Serves each key from one of two sources, a JSON sheet loaded at most once per process or the
 * built-in tables, and copies it into the caller's buffer. The public getters check version and
 * pointers first, then ask FileKeys for the sheet; when that gives null, Unscramble rebuilds the
 * value from its stored bytes. A sheet counts only as a whole: ParseKeySheet returns a full set or
 * nothing, so the two sources are never mixed and later lookups need no check. Key temporaries are
 * wiped explicitly, so a new path that copies a key needs its own wipe.
 */
#include "keys_obfuscator.h"

#include <fcntl.h>
#include <json.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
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
constexpr off_t kMaxKeyFileBytes = 64 * 1024;  // A sheet is under 2 KiB.

// The name is both the argument callers pass and the member looked up in the sheet's hmacKeys. The
// stored pointer must lead to kHmacKeyLength bytes, since that many are read through it.
struct Platform {
  const char* name;
  const unsigned char* stored;
};

// Adding an entry also makes its key mandatory in key sheets: a sheet without it is then refused
// whole.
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
  // With n = 16 the kept index is 5: byte 0 is XORed with 16, byte 4 with 12, byte 6 with 10 and
  // byte 15 with 1.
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

// Uses explicit_bzero because an ordinary memset just before memory is released may be optimised
// away. The length stays, so the string then holds that many zero bytes.
void WipeString(std::string& text) {
  explicit_bzero(text.data(), text.size());
}

void WipeString(std::optional<std::string>& text) {
  if (text) {
    WipeString(*text);
  }
}

// The key sheet's text and tree hold every key: the parser's blocks are
// wiped before they go back to the heap. Each block carries its size ahead
// of the part the parser sees.
constexpr size_t kBlockHeader = alignof(std::max_align_t);

// The size is recorded because the free callback is given no length. With a 16-byte header, a
// request for 40 bytes allocates 56, stores 40 at the front and returns the address 16 bytes in,
// still aligned for any type.
void* SecretAlloc(size_t size, int zero, void* /*user_data*/) {
  auto* block = static_cast<unsigned char*>(zero != 0 ? calloc(1, size + kBlockHeader)
                                                      : malloc(size + kBlockHeader));
  if (block == nullptr) {
    return nullptr;
  }
  memcpy(block, &size, sizeof(size));
  return block + kBlockHeader;
}

void SecretFree(void* pointer, void* /*user_data*/) {
  if (pointer == nullptr) {
    return;
  }
  // Steps back to the address the heap handed out. Only pointers from SecretAlloc may come here,
  // as others have no header to read.
  unsigned char* block = static_cast<unsigned char*>(pointer) - kBlockHeader;
  size_t size = 0;
  memcpy(&size, block, sizeof(size));
  explicit_bzero(block, size + kBlockHeader);
  free(block);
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

  // Declaring the moves removes the copy operations, so a sheet cannot be duplicated by accident.
  // The destructor also clears the keys of a sheet that was rejected when partly filled.
  KeySheet() = default;
  KeySheet(KeySheet&&) = default;
  KeySheet& operator=(KeySheet&&) = default;
  ~KeySheet() {
    for (std::string* key :
         {&streaming_key, &pull_key, &iv_key, &pull_hash_key, &sdp_hash_key, &sdp_num_hash_key}) {
      WipeString(*key);
    }
    for (auto& entry : hmac_keys) {
      WipeString(entry.second);
    }
  }
};

// A null or non-object argument yields null, so a lookup may be made before the root itself has
// been checked.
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
  // The strlen test turns away a value with an embedded NUL, whose parsed length could still
  // match.
  if (value == nullptr || value->type != json_string || value->u.string.length != length ||
      strlen(value->u.string.ptr) != length) {
    return std::nullopt;
  }
  return std::string(value->u.string.ptr, length);
}

// Takes two characters per byte: a 16-byte key needs a text of exactly 32, and the pair "7f"
// becomes 0x7F. A bad pair wipes and drops the partial value, which also ends the loop.
std::optional<std::string> Hex(const json_value* object, const char* name, size_t bytes) {
  std::optional<std::string> text = Text(object, name, bytes * 2);
  if (!text) {
    return std::nullopt;
  }
  std::optional<std::string> value(std::string(bytes, '\0'));
  for (size_t i = 0; i < bytes && value; ++i) {
    char pair[3] = {(*text)[2 * i], (*text)[2 * i + 1], '\0'};
    char* end = nullptr;
    const long byte = strtol(pair, &end, 16);
    // strtol must have consumed both characters: for "1g" it stops after the first, and the key is
    // refused.
    if (end != pair + 2) {
      WipeString(value);
      value.reset();
    } else {
      (*value)[i] = static_cast<char>(byte);
    }
    explicit_bzero(pair, sizeof(pair));
  }
  WipeString(text);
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
    // Searching only to the right of i is enough to find duplicates, because each character is
    // compared with all later ones. The range test refuses spaces, control characters and the
    // bytes of non-ASCII UTF-8 text.
    if (c <= 0x20 || c >= 0x7F || text->find(static_cast<char>(c), i + 1) != std::string::npos) {
      WipeString(text);
      return std::nullopt;
    }
  }
  return text;
}

// Sets the reason only when the result is empty. The checks run from the document's shape to its
// version to the keys, so the reason names the first stage that failed.
std::optional<KeySheet> ParseKeySheet(const std::string& text, const char** reason) {
  json_settings settings = {};
  settings.mem_alloc = SecretAlloc;
  settings.mem_free = SecretFree;
  char error[json_error_max] = {};
  json_value* root = json_parse_ex(&settings, text.data(), text.size(), error);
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
      // Turns false at the first missing or malformed key and stays false, so the remaining
      // platforms are not parsed. Keys already put in the sheet are cleared by its destructor.
      hmac_complete = hmac_complete && key.has_value();
      if (key) {
        sheet.hmac_keys[platform.name] = std::move(*key);
      }
    }
    if (!streaming || !pull || !iv || !pull_hash || !sdp_hash || !sdp_num_hash) {
      *reason = "a key is missing or has the wrong length or characters";
    } else if (!hmac_complete) {
      *reason = "hmacKeys lacks a platform or has a key of the wrong form";
    } else {
      sheet.streaming_key = std::move(*streaming);
      sheet.pull_key = std::move(*pull);
      sheet.iv_key = std::move(*iv);
      sheet.pull_hash_key = std::move(*pull_hash);
      sheet.sdp_hash_key = std::move(*sdp_hash);
      sheet.sdp_num_hash_key = std::move(*sdp_num_hash);
      result = std::move(sheet);
    }
    // After a rejection, the keys that did parse are still held here and must be cleared; after
    // success their contents have been moved into the sheet.
    for (std::optional<std::string>* key :
         {&streaming, &pull, &iv, &pull_hash, &sdp_hash, &sdp_num_hash}) {
      WipeString(*key);
    }
  }
  // The tree must be freed with the settings it was parsed with: its pointers lie past a header,
  // so the plain free would get the wrong address and skip the wipe.
  if (root != nullptr) {
    json_value_free_ex(&settings, root);
  }
  return result;
}

// Read once; null when the setting is not given or the sheet is unusable.
const KeySheet* FileKeys() {
  // Concurrent first callers wait in call_once until the load ends. Nothing modifies the sheet
  // afterwards, so the returned pointer can be read without a lock, and later changes to the
  // setting or the file have no effect.
  static std::optional<KeySheet> sheet;
  static std::once_flag once;
  std::call_once(once, [] {
    const char* path = getenv("TALVOR_KEY_FILE");
    if (path == nullptr || *path == '\0') {
      return;
    }
    // Read straight into one block of the file's size: a stream's own
    // buffer, or a growing string, would leave copies of the keys behind.
    const int file = open(path, O_RDONLY | O_CLOEXEC);
    struct stat info = {};
    if (file < 0 || fstat(file, &info) != 0) {
      talvor::Log("talvor: cannot read the key file %s; using the built-in keys", path);
      if (file >= 0) {
        close(file);
      }
      return;
    }
    // A file that is empty or over the limit gives an empty text, which fails to parse and so ends
    // in the malformed-file message and the built-in keys.
    std::string text(info.st_size > 0 && info.st_size <= kMaxKeyFileBytes
                         ? static_cast<size_t>(info.st_size)
                         : 0,
                     '\0');
    size_t got = 0;
    // One read may return less than was asked for, so reading goes on until the block is full, the
    // file ends or an error occurs.
    while (got < text.size()) {
      const ssize_t n = read(file, text.data() + got, text.size() - got);
      if (n <= 0) {
        break;
      }
      got += static_cast<size_t>(n);
    }
    close(file);
    // Drops the unread tail if the file came up short. Shrinking keeps the same block, so the wipe
    // after parsing still covers the bytes that were read.
    text.resize(got);
    const char* reason = "";
    sheet = ParseKeySheet(text, &reason);
    WipeString(text);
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
  // The value is this function's own copy, so wiping it leaves the loaded sheet intact. The
  // destination must have room for value.size() bytes; the count is not reported back.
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
  // Returns silently with the buffer as the caller filled it, and before the key file is touched.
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
  // Without the flag, byte 5 of the 16 would come back inverted.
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
    // The match is exact and case-sensitive; a name that matches no entry runs off the loop with
    // nothing written.
    if (strcmp(known.name, platform) != 0) {
      continue;
    }
    const KeySheet* sheet = FileKeys();
    // The at() lookup finds its entry because a sheet is accepted only with a key for each
    // platform in the table.
    Deliver(sheet != nullptr ? sheet->hmac_keys.at(known.name)
                             : Unscramble(known.stored, kHmacKeyLength, false),
            dst);
    return;
  }
}

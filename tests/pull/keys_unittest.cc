/*
 * Checks the key getters against the service's key sheet and searches the built library for key
 * bytes in plain form. ServiceKeys turns the sheet into a map of raw values, while Get and Hmac
 * call a getter on a zeroed buffer and return all 128 bytes of it. Comparing whole buffers also
 * shows stray writes behind a value. The two tests that need the sheet skip themselves when it is
 * absent.
 */
#include "keys_obfuscator.h"

#include <gtest/gtest.h>
#include <json.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace {

// Each name is passed to the getter and, behind "hmac.", looked up in the sheet's map, so the
// spelling must match in both.
constexpr const char* kPlatforms[] = {"ANDROID", "WEB",        "IOS",     "LINUX",
                                      "MACOS",   "RASBERRYPI", "WINDOWS", "ELECTRON"};

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Gives raw bytes, which may include zeros, so the result must be handled by size and not as a C
// string.
std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// The service's key sheet, shipped beside the project, as name -> raw value.
std::map<std::string, std::string> ServiceKeys() {
  const std::string text =
      ReadFile(std::string(TALVOR_SOURCE_DIR) + "/../shared/service-keys.json");
  std::map<std::string, std::string> keys;
  json_value* root = json_parse(text.data(), text.size());
  // A sheet that could not be opened reads as empty text and ends here too; callers take the empty
  // map as "no sheet".
  if (root == nullptr || root->type != json_object) {
    json_value_free(root);
    return keys;
  }
  for (unsigned i = 0; i < root->u.object.length; ++i) {
    const auto& entry = root->u.object.values[i];
    if (entry.value->type == json_string) {
      keys[entry.name] = entry.value->u.string.ptr;
    } else if (entry.value->type == json_object) {
      for (unsigned j = 0; j < entry.value->u.object.length; ++j) {
        const auto& hmac = entry.value->u.object.values[j];
        // Nested entries hold hex and get a prefix, so LINUX is stored as "hmac.LINUX", apart from
        // the top-level names.
        keys[std::string("hmac.") + hmac.name] = FromHex(hmac.value->u.string.ptr);
      }
    }
  }
  // The loop copies top-level strings as they stand, but this one is hex and the getter gives raw
  // bytes.
  keys["ivKey"] = FromHex(keys["ivKey"]);
  // Freed only now, as the names and strings read above belong to the parsed tree; the map holds
  // copies.
  json_value_free(root);
  return keys;
}

std::string Get(void (*getter)(const char*, char*), const char* version = "0.1") {
  char buffer[128] = {};
  getter(version, buffer);
  return std::string(buffer, sizeof(buffer));
}

std::string Hmac(const char* platform, const char* version = "0.1") {
  char buffer[128] = {};
  GetStreamingHMACKey(platform, version, buffer);
  return std::string(buffer, sizeof(buffer));
}

// Extends a value to the buffer size used by Get and Hmac: 32 bytes get 96 zeros. The value must
// not exceed 128 bytes, or the subtraction wraps.
std::string Padded(const std::string& value) {
  return value + std::string(128 - value.size(), '\0');
}

TEST(KeysTest, OtherVersionsWriteNothing) {
  const std::string zeros(128, '\0');
  // "0.1 " and "0" are near misses that a prefix comparison could let through; the version must
  // match exactly.
  for (const char* version : {"0.2", "", "0.1 ", "0"}) {
    EXPECT_EQ(Get(GetStreamingKey, version), zeros);
    EXPECT_EQ(Get(GetStreamingPullKey, version), zeros);
    EXPECT_EQ(Get(GetStreamingIVKey, version), zeros);
    EXPECT_EQ(Get(GetStreamingPullHashKey, version), zeros);
    EXPECT_EQ(Get(GetStreamingSDPHashKey, version), zeros);
    EXPECT_EQ(Get(GetStreamingSDPNumHashKey, version), zeros);
    EXPECT_EQ(Hmac("LINUX", version), zeros);
  }
  EXPECT_EQ(Get(GetStreamingKey, nullptr), zeros);
  // Platform names are case-sensitive.
  EXPECT_EQ(Hmac("linux"), zeros);
  EXPECT_EQ(Hmac("BEOS"), zeros);
  EXPECT_EQ(Hmac(nullptr), zeros);
}

TEST(KeysTest, ServesTheServiceValues) {
  const auto keys = ServiceKeys();
  if (keys.empty()) {
    GTEST_SKIP() << "the service key sheet is not beside the project";
  }
  EXPECT_EQ(Get(GetStreamingKey), Padded(keys.at("streamingKey")));
  EXPECT_EQ(Get(GetStreamingPullKey), Padded(keys.at("pullKey")));
  EXPECT_EQ(Get(GetStreamingIVKey), Padded(keys.at("ivKey")));
  EXPECT_EQ(Get(GetStreamingPullHashKey), Padded(keys.at("pullHashKey")));
  EXPECT_EQ(Get(GetStreamingSDPHashKey), Padded(keys.at("sdpHashKey")));
  EXPECT_EQ(Get(GetStreamingSDPNumHashKey), Padded(keys.at("sdpNumHashKey")));
  for (const char* platform : kPlatforms) {
    EXPECT_EQ(Hmac(platform), Padded(keys.at(std::string("hmac.") + platform))) << platform;
  }
  // Rebuilt afresh on every request, always the same.
  EXPECT_EQ(Get(GetStreamingIVKey), Get(GetStreamingIVKey));
}

TEST(KeysTest, NoValueSitsInTheLibraryInPlainForm) {
  const auto keys = ServiceKeys();
  if (keys.empty()) {
    GTEST_SKIP() << "the service key sheet is not beside the project";
  }
  const std::string library = ReadFile(std::string(TALVOR_BUILD_DIR) + "/sdk/libtalvor_engine.a");
  // A library that could not be read gives an empty string, in which no key would be found, and
  // the test would pass without checking anything.
  ASSERT_GT(library.size(), 10000u);
  for (const auto& [name, value] : keys) {
    // These entries are left out of the search.
    if (name == "comment" || name == "apiVersion" || name == "applicationKey") {
      continue;
    }
    // Not the whole value, and not a run of eight of its bytes either.
    for (size_t at = 0; at + 8 <= value.size(); at += 4) {
      // Windows of eight bytes start at every fourth byte, 0, 4, 8 and so on, so any plain run of
      // eleven key bytes contains at least one whole window. Values under eight bytes are not
      // searched.
      EXPECT_EQ(library.find(value.substr(at, 8)), std::string::npos) << name << " at " << at;
    }
  }
}

}  // namespace

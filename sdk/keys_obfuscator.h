// The key store: secrets shared with the streaming service, by API version.
// Only version "0.1" has keys. Each call writes the value's bytes at the start
// of `dst` without a terminator: the caller passes a zero-filled buffer larger
// than the value (65 bytes serve every key). Nothing is written for another
// version or an unknown platform.
//
// The built-in values are stored scrambled and rebuilt on every request. When
// the setting TALVOR_KEY_FILE names a key sheet (JSON, the service's form),
// its values are served instead; a missing or malformed sheet is reported once
// on standard error and the built-in values stay. No value is ever logged.

#ifndef SDK_KEYS_OBFUSCATOR_H_
#define SDK_KEYS_OBFUSCATOR_H_

void GetStreamingKey(const char* version, char* dst);            // 64-byte text.
void GetStreamingPullKey(const char* version, char* dst);        // 64-byte text.
void GetStreamingIVKey(const char* version, char* dst);          // 16 bytes.
void GetStreamingPullHashKey(const char* version, char* dst);    // Base58 alphabet.
void GetStreamingSDPHashKey(const char* version, char* dst);     // Base58 alphabet.
void GetStreamingSDPNumHashKey(const char* version, char* dst);  // Base58 alphabet.
// 32 bytes for "ANDROID", "WEB", "IOS", "LINUX", "MACOS", "RASBERRYPI",
// "WINDOWS" or "ELECTRON".
void GetStreamingHMACKey(const char* platform, const char* version, char* dst);

#endif  // SDK_KEYS_OBFUSCATOR_H_

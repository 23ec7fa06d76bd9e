// The cryptography that the handshake, the session description and the
// development streaming service share, over OpenSSL 3's EVP interface.
//
// Every function is reentrant. Callers keep key material in buffers they
// wipe (crypto::Wipe) before release; the functions here wipe what they use
// internally.

#ifndef SDK_CRYPTO_H_
#define SDK_CRYPTO_H_

#include <cstddef>
#include <cstdint>

namespace crypto {

constexpr int kAesKeyTextLength = 32;  // 32 lowercase hex digits, used as key bytes.
constexpr int kGcmIvLength = 12;       // The standard 96-bit GCM IV.
constexpr int kSha256Length = 32;
constexpr int kKeyDerivationRounds = 8;

// The AES-256 key of the handshake and the session description: `base` (a
// NUL-terminated key text) replaced eight times by the lowercase hex of its
// MD5 digest. Writes 32 hex digits and a NUL to `out` (33 bytes). False when
// the digest cannot be computed (then `out` is zeroed).
bool DeriveAesKeyText(const char* base, char out[kAesKeyTextLength + 1]);

// AES-256-GCM without additional data, in counter order: `size` bytes of
// `in` to `out` (the same size; `in` == `out` is allowed). The tag is neither
// produced nor checked, as the protocol sends none: integrity comes from the
// handshake signature. False when the cipher context or a step fails.
bool AesGcmEncrypt(const uint8_t key[kAesKeyTextLength],
                   const uint8_t iv[kGcmIvLength],
                   const uint8_t* in,
                   size_t size,
                   uint8_t* out);
bool AesGcmDecrypt(const uint8_t key[kAesKeyTextLength],
                   const uint8_t iv[kGcmIvLength],
                   const uint8_t* in,
                   size_t size,
                   uint8_t* out);

// HMAC-SHA256 of `size` bytes at `data` under `key`; 32 bytes to `out`.
bool HmacSha256(const uint8_t* key,
                size_t key_size,
                const uint8_t* data,
                size_t size,
                uint8_t out[kSha256Length]);

// Compares in time independent of where the bytes differ.
bool ConstantTimeEqual(const void* a, const void* b, size_t size);

// Fills `out` with `size` bytes from the system's random generator.
bool RandomBytes(uint8_t* out, size_t size);

// Overwrites `size` bytes in a way the compiler does not remove.
void Wipe(void* data, size_t size);

// A zero-filled, fixed-size buffer for key material, wiped when it goes.
template <size_t N>
class Secret {
 public:
  Secret() = default;
  ~Secret() { Wipe(bytes_, N); }
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;

  uint8_t* data() { return bytes_; }
  const uint8_t* data() const { return bytes_; }
  char* text() { return reinterpret_cast<char*>(bytes_); }
  const char* text() const { return reinterpret_cast<const char*>(bytes_); }
  static constexpr size_t size() { return N; }

 private:
  uint8_t bytes_[N] = {};
};

}  // namespace crypto

#endif  // SDK_CRYPTO_H_

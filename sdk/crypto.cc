/*
 * Wraps OpenSSL calls for key derivation, AES-GCM, HMAC, comparison, random bytes and wiping. No
 * state is kept between calls: each cipher call builds and frees its own context. DeriveAesKeyText
 * produces the 32 characters that the AES functions take directly as their 32 key bytes, without
 * its closing NUL.
 */
#include "crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>
#include <cstring>
#include <memory>

namespace crypto {
namespace {

// Lets the unique_ptr free the context on every return path.
struct CipherContextDeleter {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

// GCM is a stream mode: encryption and decryption are the same keystream
// XOR, so one routine with the direction flag serves both.
bool AesGcm(bool encrypt,
            const uint8_t key[kAesKeyTextLength],
            const uint8_t iv[kGcmIvLength],
            const uint8_t* in,
            size_t size,
            uint8_t* out) {
  // EVP_CipherUpdate takes its length as an int.
  if (size > static_cast<size_t>(INT_MAX)) {
    return false;
  }
  CipherContext context(EVP_CIPHER_CTX_new());
  if (!context) {
    return false;
  }
  // EVP_CipherInit_ex with a GCM cipher defaults to a 12-byte IV.
  if (EVP_CipherInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key, iv, encrypt ? 1 : 0) != 1) {
    return false;
  }
  int written = 0;
  // Empty input skips the update and succeeds with `written` still 0. GCM yields one output byte
  // per input byte, so any other count is a failure.
  if (size > 0 && EVP_CipherUpdate(context.get(), out, &written, in, static_cast<int>(size)) != 1) {
    return false;
  }
  return static_cast<size_t>(written) == size;
}

// Writes 2 * size + 1 bytes, high nibble first: 0xA7 becomes "a7".
void HexLower(const uint8_t* bytes, int size, char* out) {
  static constexpr char kDigits[] = "0123456789abcdef";
  for (int i = 0; i < size; ++i) {
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 0x0F];
  }
  out[2 * size] = '\0';
}

}  // namespace

bool DeriveAesKeyText(const char* base, char out[kAesKeyTextLength + 1]) {
  // This clears `out` before `base` is read, so the two must not overlap.
  std::memset(out, 0, kAesKeyTextLength + 1);
  if (base == nullptr) {
    return false;
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_size = 0;
  const char* text = base;
  size_t text_size = std::strlen(base);
  bool ok = true;
  for (int round = 0; round < kKeyDerivationRounds && ok; ++round) {
    // The size check comes before HexLower, which would overrun `out` with a digest longer than 16
    // bytes.
    ok = EVP_Digest(text, text_size, digest, &digest_size, EVP_md5(), nullptr) == 1 &&
         digest_size * 2 == kAesKeyTextLength;
    if (ok) {
      HexLower(digest, static_cast<int>(digest_size), out);
      // Later rounds hash the 32 hex characters, not the 16 raw bytes. Reading from `out` works
      // because the digest is complete before HexLower overwrites it.
      text = out;
      text_size = kAesKeyTextLength;
    }
  }
  // The last digest is the key in binary form, so it is wiped on success as well.
  Wipe(digest, sizeof(digest));
  if (!ok) {
    Wipe(out, kAesKeyTextLength + 1);
  }
  return ok;
}

bool AesGcmEncrypt(const uint8_t key[kAesKeyTextLength],
                   const uint8_t iv[kGcmIvLength],
                   const uint8_t* in,
                   size_t size,
                   uint8_t* out) {
  return AesGcm(true, key, iv, in, size, out);
}

bool AesGcmDecrypt(const uint8_t key[kAesKeyTextLength],
                   const uint8_t iv[kGcmIvLength],
                   const uint8_t* in,
                   size_t size,
                   uint8_t* out) {
  return AesGcm(false, key, iv, in, size, out);
}

bool HmacSha256(const uint8_t* key,
                size_t key_size,
                const uint8_t* data,
                size_t size,
                uint8_t out[kSha256Length]) {
  size_t out_size = 0;
  // A null return means failure; the length must also match, so true means all 32 bytes were
  // written.
  return EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, key, key_size, data, size, out,
                   kSha256Length, &out_size) != nullptr &&
         out_size == kSha256Length;
}

bool ConstantTimeEqual(const void* a, const void* b, size_t size) {
  return CRYPTO_memcmp(a, b, size) == 0;
}

bool RandomBytes(uint8_t* out, size_t size) {
  // The size is checked before the cast to int; on false, `out` must not be used as random data.
  return size <= static_cast<size_t>(INT_MAX) && RAND_bytes(out, static_cast<int>(size)) == 1;
}

void Wipe(void* data, size_t size) {
  OPENSSL_cleanse(data, size);
}

}  // namespace crypto

/*
 * Connects to the streaming service and negotiates one session, up to the point where media can be
 * received. DoHandshake encrypts the host's user data, encodes it in Base58, signs it together
 * with the host's key and sends it as length-prefixed JSON. Two messages come back through
 * ReceiveMessage: a reply that accepts or refuses, then the session description, which ParseSdp
 * applies. The result is 1 on success and 0 or -1 on failure, while SetAttemptFailure records the
 * reason the host may be told.
 */
#include <array>
#include <cstdio>
#include <cstring>

#include "base58.h"
#include "char_impl.h"
#include "crypto.h"
#include "globals.h"
#include "handshake_json.h"
#include "keys_obfuscator.h"
#include "pull_stream.h"
#include "util.h"

namespace {

constexpr char kApiVersion[] = "0.1";
// This build is a Linux client and signs as one.
constexpr char kSigningPlatform[] = "LINUX";
constexpr long long kBufferBytes = 8192;
constexpr long long kSmallBufferBytes = 256;
constexpr int kIvKeyBytes = 16;
constexpr int kLengthPrefixBytes = 4;
constexpr uint32_t kMaxMessageBytes = 8192;
constexpr char kRequestFormat[] =
    "{\"apiVersion\":\"0.1\",\"key\":\"%s\",\"payload\":\"%s\",\"signature\":\"%s\"}";

// The handshake's working memory, zero-filled; every buffer is wiped before
// it is released, since most of them hold key material or the application
// key at some point.
struct HandshakeMemory {
  impl::Char frame{kBufferBytes};
  impl::Char key_text{kBufferBytes};
  impl::Char cipher{kBufferBytes};
  impl::Char payload{kBufferBytes};
  impl::Char signing_input{kBufferBytes};
  impl::Char alphabet{kBufferBytes};
  impl::Char iv_key{kBufferBytes};
  impl::Char hmac_key{kBufferBytes};
  impl::Char iv{kSmallBufferBytes};
  impl::Char signature{kSmallBufferBytes};
  impl::Char signature_text{kSmallBufferBytes};
  crypto::Secret<crypto::kAesKeyTextLength + 1> aes_key;
  talvor::PacketData reply = {};
  talvor::HandshakeSdpData sdp = {};

  ~HandshakeMemory() {
    for (impl::Char* buffer : All()) {
      crypto::Wipe(buffer->get(), static_cast<size_t>(buffer->length()));
    }
  }

  // The destructor and ok() both work from this list, so a buffer added to the struct must be
  // added here too, or it is neither wiped nor checked for a failed allocation.
  std::array<impl::Char*, 11> All() {
    return {&frame,  &key_text, &cipher, &payload,   &signing_input, &alphabet,
            &iv_key, &hmac_key, &iv,     &signature, &signature_text};
  }

  bool ok() {
    for (impl::Char* buffer : All()) {
      if (buffer->get() == nullptr) {
        return false;
      }
    }
    return true;
  }
};

const unsigned char* Bytes(const impl::Char& buffer) {
  return reinterpret_cast<const unsigned char*>(buffer.get());
}
unsigned char* MutableBytes(impl::Char& buffer) {
  return reinterpret_cast<unsigned char*>(buffer.get());
}

// A key that JSON would have to escape could change the request's meaning.
bool IsPlainKeyText(const char* key, size_t length) {
  // Accepts bytes 0x20 to 0x7E except the quote and the backslash; an empty key passes.
  for (size_t i = 0; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(key[i]);
    if (byte < 0x20 || byte >= 0x7F || byte == '"' || byte == '\\') {
      return false;
    }
  }
  return true;
}

}  // namespace

bool PullStream::ReceiveMessage(impl::Char& buffer, uint32_t* length) {
  unsigned char prefix[kLengthPrefixBytes];
  if (Recv(prefix, sizeof(prefix)) != kLengthPrefixBytes) {
    return false;
  }
  *length = util::ByteSwap32(util::ByteTo32(prefix));
  // Checked before the buffer is touched, because the length comes from the peer and decides how
  // much Recv writes.
  if (*length > kMaxMessageBytes || static_cast<long long>(*length) > buffer.length()) {
    return false;
  }
  buffer.reset();
  return Recv(buffer.get(), *length) == static_cast<int>(*length) && *length > 0;
}

void PullStream::SetAttemptFailure(AttemptFailure failure) {
  // Clearing the whole record drops the code and message of an earlier refusal.
  attempt_ = {};
  attempt_.failure = failure;
  attempt_reportable_ = true;
}

int PullStream::DoHandshake() {
  attempt_reportable_ = false;
  HandshakeMemory memory;
  if (!memory.ok()) {
    return -1;
  }
  if (key_callback_ == nullptr || user_data_callback_ == nullptr) {
    return -1;
  }

  // The payload key: the pull key, eight times replaced by its MD5 in hex.
  GetStreamingPullKey(kApiVersion, memory.key_text.get());
  // Derived before connecting, so a failure here costs no connection and leaves nothing to report.
  if (!crypto::DeriveAesKeyText(memory.key_text.get(), memory.aes_key.text())) {
    return -1;
  }

  if (Stream::Start(talvor::ServiceHost().c_str(), talvor::ServicePort()) != 1) {
    SetAttemptFailure(AttemptFailure::kUnreachable);
    return -1;
  }

  GetStreamingIVKey(kApiVersion, memory.iv_key.get());
  memory.iv.set(memory.iv_key.get(), kIvKeyBytes);

  // Must precede the user-data callback, whose builder reads the window's start and end from this
  // object. At the end of a recording it returns false, and the attempt ends with nothing
  // reportable.
  if (!SetPlaybackParam()) {
    return -1;
  }
  // The default reason for every early return below, until a refusal replaces it or success clears
  // it.
  SetAttemptFailure(AttemptFailure::kBadReply);

  void* user_data = nullptr;
  int user_data_length = 0;
  user_data_callback_(instance_, &user_data, user_data_length);
  if (user_data == nullptr || user_data_length <= 0) {
    return 0;
  }
  // The glue reports the length its text needs, which may exceed what it
  // holds; a text that does not fit the request is refused, never read past.
  if (user_data_length >= kBufferBytes) {
    return 0;
  }
  if (!crypto::AesGcmEncrypt(memory.aes_key.data(), MutableBytes(memory.iv),
                             static_cast<const uint8_t*>(user_data), user_data_length,
                             MutableBytes(memory.cipher))) {
    return -1;
  }

  GetStreamingPullHashKey(kApiVersion, memory.alphabet.get());
  Base58 base58;
  base58.alphabet = memory.alphabet.get();
  // GCM ciphertext is as long as its plaintext, so user_data_length also measures the cipher.
  // Base58 text is about 1.37 times its input: 6000 bytes need about 8194 characters, so data that
  // passed the size check above can still be too long here.
  base58.Encode(Bytes(memory.cipher), user_data_length, MutableBytes(memory.payload),
                static_cast<int>(kBufferBytes));
  const size_t payload_length = strnlen(memory.payload.get(), kBufferBytes);
  if (payload_length == 0) {
    return 0;  // The text did not fit its buffer.
  }

  // The key is read again when the request is formatted, so the host's text must stay valid until
  // then.
  const char* key = key_callback_(instance_);
  if (key == nullptr) {
    return 0;
  }
  const size_t key_length = strnlen(key, kBufferBytes);
  // Keeps both copies below within the signing buffer. A key with no terminator in its first 8192
  // bytes counts as 8192 and is refused here too.
  if (key_length + payload_length >= static_cast<size_t>(kBufferBytes) ||
      !IsPlainKeyText(key, key_length)) {
    return 0;
  }
  // The signature covers the key followed directly by the Base58 payload, with no separator,
  // exactly as both texts appear in the request.
  memcpy(memory.signing_input.get(), key, key_length);
  memcpy(memory.signing_input.get() + key_length, memory.payload.get(), payload_length);
  GetStreamingHMACKey(kSigningPlatform, kApiVersion, memory.hmac_key.get());
  if (!crypto::HmacSha256(MutableBytes(memory.hmac_key), crypto::kSha256Length,
                          Bytes(memory.signing_input), key_length + payload_length,
                          MutableBytes(memory.signature))) {
    return -1;
  }
  // A 32-byte digest takes at most 44 Base58 characters, well within the 256-byte buffer.
  base58.Encode(Bytes(memory.signature), crypto::kSha256Length, MutableBytes(memory.signature_text),
                static_cast<int>(kSmallBufferBytes));

  // The request: a 4-byte big-endian length, then at most 8188 bytes of JSON.
  const int request_length =
      snprintf(memory.frame.get() + kLengthPrefixBytes, kBufferBytes - kLengthPrefixBytes,
               kRequestFormat, key, memory.payload.get(), memory.signature_text.get());
  // snprintf returns the length it wanted to write. With 8188 bytes of room, a result of 8188
  // means the last character gave way to the terminating zero, so the longest request sent is 8187
  // bytes.
  if (request_length < 0 || request_length >= kBufferBytes - kLengthPrefixBytes) {
    return 0;
  }
  // A request of 300 bytes (0x012C) is announced as 00 00 01 2C.
  const uint32_t prefix = util::ByteSwap32(static_cast<uint32_t>(request_length));
  memcpy(memory.frame.get(), &prefix, sizeof(prefix));
  const int frame_length = request_length + kLengthPrefixBytes;
  if (Send(memory.frame.get(), frame_length) != frame_length) {
    return 0;
  }

  uint32_t reply_length = 0;
  if (!ReceiveMessage(memory.frame, &reply_length) ||
      !util::IsDigitString(memory.frame.get(), reply_length)) {
    return 0;
  }
  if (!ParsePacketJsonData(memory.frame.get(), reply_length, &memory.reply)) {
    return 0;
  }
  if (memory.reply.error) {
    SetAttemptFailure(AttemptFailure::kRefused);
    attempt_.code = memory.reply.code;
    // Copies 255 of the 256 bytes; the last stays zero from SetAttemptFailure, which keeps the
    // message terminated.
    memcpy(attempt_.message, memory.reply.message, sizeof(attempt_.message) - 1);
    return 0;
  }
  uint32_t sdp_length = 0;
  // Overwrites the first reply in the shared frame buffer, so anything needed from that text must
  // be taken before this call.
  if (!ReceiveMessage(memory.frame, &sdp_length) ||
      !ParseHandshakeSdpJsonData(memory.frame.get(), sdp_length, &memory.sdp)) {
    return 0;
  }
  // A description with nothing this player can receive is no success: the
  // retry runs instead of an endless wait for media.
  if (!ParseSdp(memory.sdp.sdp) || !(has_audio_ || has_video_)) {
    return 0;
  }
  DoStats();
  // The attempt has succeeded, so a later end of this connection must not be reported as a failed
  // attempt.
  attempt_reportable_ = false;
  // Raised last, once the description is applied and DoStats has run.
  handshake_ = true;
  return 1;
}

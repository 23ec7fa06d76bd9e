/*
 * Translates between bytes and Base64 text by packing 24 bits at a time into an integer, read as
 * three bytes or four 6-bit digits. Both directions treat a short last group separately.
 */
#include "base64.h"

namespace {

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') {
    return c - 'A';
  }
  if (c >= 'a' && c <= 'z') {
    return c - 'a' + 26;
  }
  if (c >= '0' && c <= '9') {
    return c - '0' + 52;
  }
  if (c == '+') {
    return 62;
  }
  if (c == '/') {
    return 63;
  }
  return -1;
}

}  // namespace

extern "C" int Base64Decode(const char* in, char* out) {
  if (in == nullptr || out == nullptr) {
    return 0;
  }
  int written = 0;
  unsigned group = 0;
  int count = 0;
  for (const char* c = in; *c != '\0'; ++c) {
    const int value = Base64Value(*c);
    // Padding has no digit value either, so '=' ends the loop here and the leftover digits are
    // handled below.
    if (value < 0) {
      break;
    }
    group = (group << 6) | static_cast<unsigned>(value);
    if (++count == 4) {
      out[written++] = static_cast<char>(group >> 16);
      out[written++] = static_cast<char>(group >> 8);
      out[written++] = static_cast<char>(group);
      group = 0;
      count = 0;
    }
  }
  // Two digits hold 12 bits and three hold 18; the shifts drop the 4 or 2 spare low bits. "TWE="
  // leaves 79236, which gives 77 and 97, "Ma". A single leftover digit has too few bits for a byte
  // and is dropped.
  if (count == 2) {
    out[written++] = static_cast<char>(group >> 4);
  } else if (count == 3) {
    out[written++] = static_cast<char>(group >> 10);
    out[written++] = static_cast<char>(group >> 2);
  }
  return written;
}

std::string Base64Encode(const uint8_t* data, size_t size) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  // Rounds up to whole groups: 4 bytes need 8 characters.
  text.reserve((size + 2) / 3 * 4);
  for (size_t i = 0; i < size; i += 3) {
    const size_t left = size - i;
    const uint32_t group = (static_cast<uint32_t>(data[i]) << 16) |
                           (left > 1 ? static_cast<uint32_t>(data[i + 1]) << 8 : 0) |
                           (left > 2 ? data[i + 2] : 0);
    text += kAlphabet[(group >> 18) & 0x3F];
    text += kAlphabet[(group >> 12) & 0x3F];
    text += left > 1 ? kAlphabet[(group >> 6) & 0x3F] : '=';
    text += left > 2 ? kAlphabet[group & 0x3F] : '=';
  }
  return text;
}

// Base58 with an alphabet the caller sets before each use: the handshake and
// the session description each encode with a private alphabet of their own.
// With the Bitcoin alphabet this is the common Base58 (no checksum).

#ifndef SDK_BASE58_H_
#define SDK_BASE58_H_

class Base58 {
 public:
  // 58 characters, NUL-terminated, not owned. Position i stands for digit i;
  // position 0 also stands for a leading zero byte.
  const char* alphabet = nullptr;

  // Writes the text of `src` to `dst` (no terminator) only if it is shorter
  // than `dst_len`; otherwise, or without an alphabet or input, writes nothing.
  void Encode(const unsigned char* src, int src_len, unsigned char* dst, int dst_len) const;

  // Decodes the first `len` characters of `text`. Returns the decoded length
  // (bytes written only when it is less than `dst_len`), 0 for an empty text,
  // -1 for a character outside the alphabet, a null `dst` or alphabet, or no
  // work memory.
  int Decode(const unsigned char* text, int len, unsigned char* dst, int dst_len) const;
};

#endif  // SDK_BASE58_H_

// impl::Char: an owned, zero-filled, fixed-size byte buffer. The handshake,
// the session description parser and the receive loop keep their texts and
// packets in these. A Char whose allocation failed has get() == nullptr and
// length() == 0; every user checks get() before use.

#ifndef SDK_CHAR_IMPL_H_
#define SDK_CHAR_IMPL_H_

namespace impl {

class Char {
 public:
  explicit Char(long long size);
  ~Char();

  Char(const Char&) = delete;
  Char& operator=(const Char&) = delete;

  char* get() const { return data_; }
  // Byte `i`, or null when there is no block or `i` is past the end
  // (an index equal to the length yields the end of the block).
  char* get(long long i) const;
  // Copies `len` bytes to the start; nothing when they would not fit.
  void set(const char* src, long long len);
  // Stores the four bytes of `value` in host order at the start.
  void set(int value);
  // Zeroes the whole block.
  Char& reset();
  long long length() const { return length_; }

 private:
  char* data_ = nullptr;
  long long length_ = 0;
};

}  // namespace impl

#endif  // SDK_CHAR_IMPL_H_

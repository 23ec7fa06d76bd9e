/*
 * Manages one heap block whose length is recorded only once allocation succeeds, so the copy and
 * reset methods do nothing on an empty buffer.
 */
#include "char_impl.h"

#include <cstdlib>
#include <cstring>

namespace impl {

Char::Char(long long size) {
  if (size <= 0) {
    return;
  }
  data_ = static_cast<char*>(calloc(static_cast<size_t>(size), 1));
  if (data_ != nullptr) {
    length_ = size;
  }
}

Char::~Char() {
  free(data_);
}

char* Char::get(long long i) const {
  if (data_ == nullptr || i < 0 || i > length_) {
    return nullptr;
  }
  return data_ + i;
}

void Char::set(const char* src, long long len) {
  if (src == nullptr || len <= 0 || data_ == nullptr || length_ < len) {
    return;
  }
  // Bytes after `len` keep their old content and no terminator is added; call reset() first when a
  // shorter text replaces a longer one.
  memcpy(data_, src, static_cast<size_t>(len));
}

void Char::set(int value) {
  if (data_ == nullptr || length_ < static_cast<long long>(sizeof(value))) {
    return;
  }
  memcpy(data_, &value, sizeof(value));
}

Char& Char::reset() {
  if (data_ != nullptr) {
    memset(data_, 0, static_cast<size_t>(length_));
  }
  return *this;
}

}  // namespace impl

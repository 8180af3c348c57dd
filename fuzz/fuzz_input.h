#pragma once
// The fuzzer's bytes taken one decision at a time; past the end every read
// gives zeros, so a short input still makes a whole case.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace zova::fuzz {

class Input {
 public:
  Input(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  bool empty() const { return n_ == 0; }
  uint8_t Byte() {
    if (!n_) return 0;
    --n_;
    return *p_++;
  }
  uint16_t Word() {
    const uint8_t low = Byte();
    return uint16_t(low | (Byte() << 8));
  }
  // Up to n bytes, cut at the first NUL.
  std::string Text(size_t n) {
    n = std::min(n, n_);
    std::string s(reinterpret_cast<const char*>(p_), n);
    p_ += n;
    n_ -= n;
    s.resize(std::strlen(s.c_str()));
    return s;
  }

 private:
  const uint8_t* p_;
  size_t n_;
};

}  // namespace zova::fuzz

#pragma once
// An item dialog's bound record built at run time: values laid out one after
// another in the order the items take them, read back in the same order.
#include <cstdint>
#include <cstring>
#include <vector>

namespace zova {

class ItemDialogRecord {
 public:
  template <class T>
  void Put(const T& v) {
    const size_t at = bytes_.size();
    bytes_.resize(at + sizeof v);
    std::memcpy(bytes_.data() + at, &v, sizeof v);
  }
  template <class T>
  void Get(T& v) {
    std::memcpy(&v, bytes_.data() + at_, sizeof v);
    at_ += sizeof v;
  }
  uint8_t* data() { return bytes_.data(); }
  uint32_t size() const { return uint32_t(bytes_.size()); }

 private:
  std::vector<uint8_t> bytes_;
  size_t at_ = 0;
};

}  // namespace zova

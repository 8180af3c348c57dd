#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <vector>

#include "base/digest.h"
#include "base/endian.h"
#include "tools/fsdump/fsdump.h"

namespace zova {
namespace {

constexpr int32_t kChunk = 1024 * 1024;

// Feeds the data in ref to sink chunk by chunk; false when a read failed.
template <typename Sink>
bool ForEachChunk(const FileRef& ref, Sink sink) {
  const int64_t size = FileRefGetSize(ref, false);
  // Sized by the file: a folder of small files costs no megabyte each.
  std::vector<uint8_t> buffer(static_cast<size_t>(std::clamp<int64_t>(size, 0, kChunk)));
  for (int64_t at = 0; at < size;) {
    const int32_t want = int32_t(std::min<int64_t>(kChunk, size - at));
    const FsRead r = FileRefReadData(ref, want, buffer.data(), at, ReadOptions{}, 0);
    if (r.status != kFsOk || r.done <= 0) return false;
    if (!sink(buffer.data(), size_t(r.done))) return false;
    at += r.done;
  }
  return true;
}

// Zeros are hashed as they are up to this many in a row; a longer run
// (the holes of a sparse file, gigabytes of them in an ext resize inode)
// enters the hash as its length, and the MD5 carries kCondensedMark.
constexpr int64_t kHashedZeroRun = int64_t(64) << 20;
constexpr const char* kCondensedMark = "~";

// Holds back chunks of zeros until the run of them ends.
class ZeroRuns {
 public:
  explicit ZeroRuns(HashContext& md5) : md5_(md5) {}

  void Feed(const uint8_t* data, size_t n) {
    if (n > 0 && data[0] == 0 && std::memcmp(data, data + 1, n - 1) == 0) {  // all zeros
      pending_ += int64_t(n);
      return;
    }
    Flush();
    Md5Update(md5_, data, n);
  }

  void Flush() {
    if (pending_ > kHashedZeroRun) {
      uint8_t length[8];
      StoreLe64(length, uint64_t(pending_));
      Md5Update(md5_, length, sizeof length);
      condensed_ = true;
    } else {
      static const std::vector<uint8_t> kZeros(size_t(kChunk), 0);
      for (int64_t left = pending_; left > 0; left -= kChunk)
        Md5Update(md5_, kZeros.data(), size_t(std::min<int64_t>(left, kChunk)));
    }
    pending_ = 0;
  }

  bool condensed() const { return condensed_; }

 private:
  HashContext& md5_;
  int64_t pending_ = 0;
  bool condensed_ = false;
};

std::string Hex(const uint8_t* bytes, size_t n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
  return out;
}

}  // namespace

std::string DataMd5(const FileRef& ref) {
  HashContext md5;
  Md5Init(md5);
  ZeroRuns zeros(md5);
  const bool read = ForEachChunk(ref, [&](const uint8_t* data, size_t n) {
    zeros.Feed(data, n);
    return true;
  });
  if (!read) return "-";
  zeros.Flush();
  Md5Final(md5);
  return (zeros.condensed() ? kCondensedMark : "") + Hex(HashDigest(md5), kMd5DigestSize);
}

std::string ItemLine(const DumpItem& item) {
  char size[32];
  std::snprintf(size, sizeof size, "%" PRId64, item.size);
  if (!item.unread.empty()) return std::string("x\t!\t") + size + "\t-\t" + item.path + " (" + item.unread + ")";
  std::string md5 = "-";
  if (!item.folder && item.open) {
    FileRef ref;
    if (item.open(ref)) md5 = DataMd5(ref);
    FileRefClose(ref);
  }
  return std::string(item.folder ? "d" : "r") + "\t" + item.state + "\t" + size + "\t" + md5 + "\t" + item.path;
}

bool CopyData(const FileRef& ref, std::FILE* out) {
  return ForEachChunk(ref, [&](const uint8_t* data, size_t n) { return std::fwrite(data, 1, n, out) == n; });
}

}  // namespace zova

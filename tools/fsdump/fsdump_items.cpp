#include <cinttypes>
#include <vector>

#include "base/digest.h"
#include "tools/fsdump/fsdump.h"

namespace zova {
namespace {

constexpr int32_t kChunk = 1024 * 1024;

// Feeds the data in ref to sink chunk by chunk; false when a read failed.
template <typename Sink>
bool ForEachChunk(const FileRef& ref, Sink sink) {
  const int64_t size = FileRefGetSize(ref, false);
  std::vector<uint8_t> buffer(static_cast<size_t>(kChunk));
  for (int64_t at = 0; at < size;) {
    const int32_t want = int32_t(std::min<int64_t>(kChunk, size - at));
    const FsRead r = FileRefReadData(ref, want, buffer.data(), at, ReadOptions{}, 0);
    if (r.status != kFsOk || r.done <= 0) return false;
    if (!sink(buffer.data(), size_t(r.done))) return false;
    at += r.done;
  }
  return true;
}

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
  const bool read = ForEachChunk(ref, [&](const uint8_t* data, size_t n) {
    Md5Update(md5, data, n);
    return true;
  });
  if (!read) return "-";
  Md5Final(md5);
  return Hex(HashDigest(md5), kMd5DigestSize);
}

std::string ItemLine(const DumpItem& item) {
  std::string md5 = "-";
  if (!item.folder && item.open) {
    FileRef ref;
    if (item.open(ref)) md5 = DataMd5(ref);
    FileRefClose(ref);
  }
  char size[32];
  std::snprintf(size, sizeof size, "%" PRId64, item.size);
  return std::string(item.folder ? "d" : "r") + "\t" + item.state + "\t" + size + "\t" + md5 + "\t" + item.path;
}

bool CopyData(const FileRef& ref, std::FILE* out) {
  return ForEachChunk(ref, [&](const uint8_t* data, size_t n) { return std::fwrite(data, 1, n, out) == n; });
}

}  // namespace zova

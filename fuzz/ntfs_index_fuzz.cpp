// A directory index as the reader serves it from a damaged volume: an
// $INDEX_ROOT value and INDX blocks of the fuzzer's bytes, walked in tree
// mode (enumeration and a search) and in linear mode, with some blocks
// failing to read. Nothing may crash, loop, or yield more entries than the
// bytes can hold.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "fs/common/ntfs_fixup.h"
#include "fs/common/ntfs_record.h"
#include "fs/ntfs/ntfs_index.h"
#include "fs/ntfs/ntfs_index_node.h"
#include "fuzz/fuzz_input.h"

namespace {

constexpr size_t kMaxInput = 1 << 18;
constexpr uint32_t kBlockSizes[] = {4096, 512, 1024, 2048};

class Source : public zova::NtfsIndexSource {
 public:
  std::vector<uint8_t> root;
  std::vector<uint8_t> allocation;
  uint32_t blockSize = 4096;
  uint32_t vcnsPerBlock = 1;
  uint8_t failMask = 0;  // blocks whose number mod 8 has its bit set fail
  std::vector<char16_t> upcase;

  zova::FsStatus ReadRoot(std::span<uint8_t> dst, size_t& done) override {
    done = std::min(dst.size(), root.size());
    std::copy_n(root.begin(), done, dst.begin());
    return root.empty() ? zova::kFsNoAttribute : zova::kFsOk;
  }
  zova::FsStatus ReadAllocation(int64_t pos, std::span<uint8_t> dst, zova::ReadOptions, size_t& done) override {
    std::fill(dst.begin(), dst.end(), uint8_t(0));
    done = 0;
    if (pos < 0) std::abort();
    if (failMask & (1u << ((pos / blockSize) % 8))) return zova::kFsIoError;
    if (size_t(pos) >= allocation.size()) return zova::kFsOk;
    done = std::min(dst.size(), allocation.size() - size_t(pos));
    std::copy_n(allocation.begin() + ptrdiff_t(pos), done, dst.begin());
    return zova::kFsOk;
  }
  int64_t AllocationSize() override { return int64_t(allocation.size()); }
  uint32_t RecordSize() const override { return 1024; }
  uint32_t IndexBlockSize() const override { return blockSize; }
  uint32_t VcnsPerIndexBlock() const override { return vcnsPerBlock; }
  uint32_t TransferChunkBytes() const override { return 2 * blockSize; }
  std::span<const char16_t> Upcase() const override { return upcase; }
};

// Entries yielded, at most what the bytes hold.
size_t Walk(Source& s, bool linear, const std::u16string& name) {
  zova::NtfsIndexCursor c;
  zova::FsStatus status = zova::kFsOk;
  size_t entries = 0;
  const size_t limit = s.root.size() / 16 + s.allocation.size() / 16 + 1;
  for (bool on = zova::NtfsIndexOpen(c, s, zova::ReadOptions{}, status, linear ? std::u16string() : name, linear); on;
       on = zova::NtfsIndexNext(c, status)) {
    if (c.entry.empty() || c.entry.data() < c.node.data() ||
        c.entry.data() + c.entry.size() > c.node.data() + c.node.size())
      std::abort();
    zova::NtfsIndexEntryName(c.entry);
    if (++entries > limit) std::abort();
    if (!name.empty() && c.comparison <= 0) break;
  }
  zova::NtfsIndexClose(c);
  return entries;
}

}  // namespace

// Input: shape byte (block size, VCN step, upcase), failing-block mask,
// 16-bit root length, name length byte and the name's units, then the root
// value and the allocation.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  zova::fuzz::Input in(data, size);
  Source s;
  const uint8_t shape = in.Byte();
  s.blockSize = kBlockSizes[shape & 3];
  s.vcnsPerBlock = (shape & 4) ? s.blockSize / 512 : 1;
  s.failMask = in.Byte();
  const size_t rootBytes = in.Word() % 1024;
  const uint8_t nameUnits = in.Byte() % 8;
  std::u16string name;
  for (uint8_t n = 0; n < nameUnits; ++n) name.push_back(char16_t(in.Word()));
  if (shape & 8) {
    s.upcase.resize(128);
    for (char16_t u = 0; u < 128; ++u) s.upcase[u] = u >= 'a' && u <= 'z' ? char16_t(u - 32) : u;
  }
  const size_t headerBytes = 5 + 2u * nameUnits;
  if (size < headerBytes) return 0;
  const std::span<const uint8_t> body(data + headerBytes, size - headerBytes);
  const size_t split = std::min(rootBytes, body.size());
  s.root.assign(body.begin(), body.begin() + ptrdiff_t(split));
  s.allocation.assign(body.begin() + ptrdiff_t(split), body.end());

  Walk(s, false, {});
  Walk(s, true, {});
  if (!name.empty()) Walk(s, false, name);
  for (size_t at = 0; at + s.blockSize <= s.allocation.size(); at += s.blockSize) {
    std::vector<uint8_t> block(s.allocation.begin() + ptrdiff_t(at),
                               s.allocation.begin() + ptrdiff_t(at + s.blockSize));
    uint32_t parent = 0xFFFFFFFF;
    if (zova::NtfsApplyFixups(block, zova::kNtfsSigIndx, s.blockSize)) zova::NtfsIndexNodeCheck(block, 0, parent);
  }
  return 0;
}

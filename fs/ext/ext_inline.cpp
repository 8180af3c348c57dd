#include "fs/ext/ext_inline.h"

#include <cstring>

#include "base/endian.h"
#include "fs/ext/ext_inode.h"

namespace zova {
namespace {

constexpr uint32_t kAttributeMagic = 0xEA020000;
constexpr size_t kMagicBytes = 4;
constexpr size_t kEntryHeaderBytes = 16;  // name length, index, value offset, value inode, value size, hash
constexpr uint8_t kSystemIndex = 7;
constexpr char kDataName[] = "data";
constexpr size_t kDataNameBytes = sizeof kDataName - 1;

size_t EntryBytes(size_t nameLength) { return (kEntryHeaderBytes + nameLength + 3) & ~size_t(3); }

}  // namespace

std::span<const uint8_t> ExtInlineDataTail(std::span<const uint8_t> inode) {
  if (inode.size() < kExtInodeCoreBytes + 2) return {};
  const size_t area = kExtInodeCoreBytes + LoadLe16(inode.data() + kExtInodeCoreBytes);
  if (area + kMagicBytes > inode.size() || LoadLe32(inode.data() + area) != kAttributeMagic) return {};
  // Value offsets count from the first entry.
  const std::span<const uint8_t> entries = inode.subspan(area + kMagicBytes);
  for (size_t at = 0; at + kEntryHeaderBytes <= entries.size() && LoadLe32(entries.data() + at) != 0;) {
    const uint8_t* e = entries.data() + at;
    const size_t nameLength = e[0];
    if (at + kEntryHeaderBytes + nameLength > entries.size()) return {};
    const bool data = e[1] == kSystemIndex && nameLength == kDataNameBytes &&
                      std::memcmp(e + kEntryHeaderBytes, kDataName, kDataNameBytes) == 0;
    if (data) {
      const size_t offset = LoadLe16(e + 2);
      const size_t size = LoadLe32(e + 8);
      if (LoadLe32(e + 4) != 0 || offset > entries.size() || size > entries.size() - offset) return {};
      return entries.subspan(offset, size);
    }
    at += EntryBytes(nameLength);
  }
  return {};
}

}  // namespace zova

#include "fs/ext/ext_dir_entries.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "base/endian.h"
#include "base/name_controls.h"
#include "base/translit.h"
#include "fs/ext/ext_dir_check.h"

namespace zova {
namespace {

constexpr uint32_t kSlackStep = 4;
// A record is searched only when a whole entry header would fit after its
// own name.
constexpr uint32_t kSlackMinimum = kExtDirEntryHeaderBytes;

constexpr char16_t kUndecodable = u'_';  // as the UTF-8 decoder shows a byte it cannot read

uint32_t UsedSize(uint8_t nameLength) { return (uint32_t(kExtDirEntryHeaderBytes) + nameLength + 3) & ~3u; }

// What of an entry the volume cannot hold, its record length aside.
bool EntryDamaged(std::span<const uint8_t> block, const ExtDirEntry& e, uint32_t inodeCount) {
  if (e.inode == 0 && e.nameLength == 0) return false;  // an empty record, or the checksum tail
  if ((inodeCount && e.inode > inodeCount) || e.fileType > kExtMaxFileType) return true;
  const size_t nameAt = e.offset + kExtDirEntryHeaderBytes;
  const size_t n = std::min<size_t>(e.nameLength, block.size() - std::min(block.size(), nameAt));
  const auto name = block.subspan(std::min(block.size(), nameAt), n);
  return std::find_if(name.begin(), name.end(), [](uint8_t c) { return c == 0 || c == '/'; }) != name.end();
}

ExtDirEntry EntryAt(std::span<const uint8_t> block, uint32_t offset, bool deleted) {
  const uint8_t* p = block.data() + offset;
  ExtDirEntry e;
  e.inode = LoadLe32(p);
  e.offset = offset;
  e.recordLength = LoadLe16(p + 4);
  e.nameLength = p[6];
  e.fileType = p[7];
  e.deleted = deleted || e.inode == 0;
  return e;
}

bool IsDotName(std::span<const uint8_t> block, const ExtDirEntry& e) {
  const uint8_t* name = block.data() + e.offset + kExtDirEntryHeaderBytes;
  if (e.offset + kExtDirEntryHeaderBytes + e.nameLength > block.size()) return false;
  return (e.nameLength == 1 && name[0] == '.') || (e.nameLength == 2 && name[0] == '.' && name[1] == '.');
}

void Emit(std::span<const uint8_t> block, ExtDirEntry e, uint32_t inodeCount,
          const std::function<void(const ExtDirEntry&)>& visit) {
  if (IsDotName(block, e)) return;
  e.damaged = e.damaged || EntryDamaged(block, e, inodeCount);
  visit(e);
}

// A deleted entry keeps the record length it had, so the records from it on
// step exactly to the end of the record whose slack holds them. Other bytes
// left there (a split's scratch data, parts of overwritten names) that only
// look like an entry header almost never do.
bool ChainEndsAt(std::span<const uint8_t> block, uint32_t at, uint32_t limit) {
  while (at < limit) {
    if (at + kExtDirEntryHeaderBytes > limit) return false;
    const ExtDirEntry e = EntryAt(block, at, true);
    if (e.recordLength % 4 != 0 || e.recordLength < UsedSize(e.nameLength) || e.recordLength > limit - at)
      return false;
    at += e.recordLength;
  }
  return true;
}

// Deleted entries between a record's name and its end.
void SearchSlack(std::span<const uint8_t> block, uint32_t from, uint32_t limit, uint32_t inodeCount,
                 const std::function<void(const ExtDirEntry&)>& visit) {
  uint32_t at = from;
  while (at + kExtDirEntryHeaderBytes <= limit) {
    const std::span<const uint8_t> rest = block.subspan(at, limit - at);
    if (!ExtDirEntryPlausible(rest, limit - at) || !ChainEndsAt(block, at, limit)) {
      at += kSlackStep;
      continue;
    }
    const ExtDirEntry e = EntryAt(block, at, true);
    Emit(block, e, inodeCount, visit);
    at += UsedSize(e.nameLength);
  }
}

}  // namespace

void ExtWalkDirBlock(std::span<const uint8_t> block, uint32_t inodeCount,
                     const std::function<void(const ExtDirEntry&)>& visit) {
  const uint32_t size = uint32_t(block.size());
  uint32_t at = 0;
  while (at + kExtDirEntryHeaderBytes <= size) {
    ExtDirEntry e = EntryAt(block, at, false);
    if (e.recordLength < kExtDirEntryHeaderBytes || at + e.recordLength > size) return;
    const uint32_t used = UsedSize(e.nameLength);
    // A record that cannot hold its name, or off the 4-byte steps, leaves
    // no chain to follow: what lies after its name is searched instead.
    if (e.recordLength % 4 != 0 || e.recordLength < used) {
      e.damaged = true;
      Emit(block, e, inodeCount, visit);
      if (at + used < size) SearchSlack(block, at + used, size, inodeCount, visit);
      return;
    }
    Emit(block, e, inodeCount, visit);
    if (e.recordLength > used + kSlackMinimum && at + used + kSlackMinimum <= size)
      SearchSlack(block, at + used, at + e.recordLength, inodeCount, visit);
    at += e.recordLength;
  }
}

bool ExtDirEntryAt(std::span<const uint8_t> block, uint32_t offset, ExtDirEntry& out) {
  if (uint64_t(offset) + kExtDirEntryHeaderBytes > block.size()) return false;
  out = EntryAt(block, offset, false);
  return offset + kExtDirEntryHeaderBytes + out.nameLength <= block.size();
}

int32_t ExtReadDirEntryName(std::span<const uint8_t> block, const ExtDirEntry& entry, char16_t* out) {
  out[0] = 0;
  if (uint64_t(entry.offset) + kExtDirEntryHeaderBytes > block.size()) return 0;
  const size_t room = block.size() - entry.offset - kExtDirEntryHeaderBytes;
  const size_t n = std::min<size_t>(entry.nameLength, room);
  if (n == 0) {
    if (entry.inode == 0) return 0;
    char text[16];
    std::snprintf(text, sizeof text, "I%06u", entry.inode);
    return Utf8ToWide(out, text, kExtNameUnits);
  }
  const auto bytes = block.subspan(entry.offset + kExtDirEntryHeaderBytes, n);
  const std::string name = ShowNameControls(std::string_view(reinterpret_cast<const char*>(bytes.data()), n));
  const int32_t units = Utf8ToWide(out, name.c_str(), kExtNameUnits);
  // An overlong form decodes to the control character it hides; it shows
  // as the undecodable byte it is.
  for (int32_t i = 0; i < units; ++i)
    if (IsNameControl(out[i])) out[i] = kUndecodable;
  return units;
}

}  // namespace zova

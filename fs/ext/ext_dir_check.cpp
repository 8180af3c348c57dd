/*
 * Judges from raw bytes whether a block holds directory entries, or whether a single entry is
 * sound. A block whose first name is "." is decided by its first two entries alone, and these can
 * fill in the caller's inode numbers. Other blocks go to EntryWalk, which steps from record to
 * record, counts good and bad ones and decides by a rule that depends on whether a limit is set.
 * The single-entry test tolerates no fault and also refuses file type 0, which the walk can
 * accept. Both use the same name check.
 */
#include "fs/ext/ext_dir_check.h"

#include <algorithm>
#include <cstring>

#include "base/endian.h"

namespace zova {
namespace {

constexpr size_t kTailBoundary = 512;
constexpr uint32_t kInodeSignBit = 0x80000000;

struct Entry {
  uint32_t inode = 0;
  size_t recordLength = 0;
  size_t nameLength = 0;
  uint8_t fileType = 0;
};

// Reads 8 bytes at p without a bounds check; callers make sure that a whole header lies there.
Entry EntryAt(const uint8_t* p) { return {LoadLe32(p), LoadLe16(p + 4), p[6], p[7]}; }

size_t RoundUp4(size_t n) { return (n + 3) & ~size_t(3); }

bool Named(std::span<const uint8_t> bytes, size_t offset, const Entry& e, const char* name) {
  const size_t n = std::strlen(name);
  return e.nameLength == n && offset + kExtDirEntryHeaderBytes + n <= bytes.size() &&
         std::memcmp(bytes.data() + offset + kExtDirEntryHeaderBytes, name, n) == 0;
}

bool MatchesOrUnset(uint32_t inode, uint32_t known) { return known == 0 || inode == known; }

bool CheckDotEntries(std::span<const uint8_t> bytes, const Entry& dot, uint32_t& dotInode, uint32_t& dotDotInode) {
  if ((dot.inode & kInodeSignBit) || dot.inode == 0 || !MatchesOrUnset(dot.inode, dotInode)) return false;
  const size_t at = dot.recordLength;
  if (at + kExtDirEntryHeaderBytes > bytes.size()) return false;
  const Entry dotDot = EntryAt(bytes.data() + at);
  if (dotDot.recordLength <= kExtDirEntryHeaderBytes || dotDot.nameLength + kExtDirEntryHeaderBytes > dotDot.recordLength ||
      !Named(bytes, at, dotDot, "..") || (dotDot.inode & kInodeSignBit) || dotDot.inode == 0 ||
      !MatchesOrUnset(dotDot.inode, dotDotInode))
    return false;
  // Stored only after both entries have passed, so a refused block leaves the caller's numbers as
  // they were.
  dotInode = dot.inode;
  dotDotInode = dotDot.inode;
  return true;
}

// The walk over a block that does not start with ".".
class EntryWalk {
 public:
  EntryWalk(std::span<const uint8_t> bytes, size_t limit) : bytes_(bytes), limit_(limit) {}

  bool Run() {
    size_t offset = 0;
    while (offset + kExtDirEntryHeaderBytes <= bytes_.size()) {
      const Entry e = EntryAt(bytes_.data() + offset);
      // A length of 0 would keep the walk on this record for ever.
      if (e.recordLength == 0) break;
      // A record without an inode counts neither as good nor as bad, unless it steps past the
      // limit; its name and type are not looked at.
      if (e.inode == 0) {
        if (!Step(offset, e.recordLength)) break;
        continue;
      }
      const bool tail = IsTail(offset, e);
      if (tail && e.nameLength == 0) break;
      const bool badShape = BadShape(offset, e);
      if (badShape || BadContent(offset, e)) {
        ++bad_;
      } else {
        ++good_;
        lastType_ = e.fileType;
        typed_ = true;
      }
      // Without a limit the span may reach beyond the directory block, so the walk stops at a
      // well-shaped tail once the good entries are at least as many as the bad.
      if (tail && !badShape && good_ > 0 && good_ >= bad_) break;
      // BadShape or BadContent has already counted this record as bad; it counts a second time
      // here, and the walk ends because the next offset would be off the 4-byte steps.
      if (e.recordLength % 4 != 0) {
        ++bad_;
        break;
      }
      if (!Step(offset, e.recordLength)) break;
    }
    // With a limit, one good entry is enough, and so is a block of nothing but empty records (0
    // good, 0 bad). Without one, the good entries must outnumber the bad, so that same empty block
    // is refused.
    return limit_ ? good_ > 0 || bad_ == 0 : good_ > bad_;
  }

 private:
  // Moves past one record; passing the limit counts bad and ends the walk.
  bool Step(size_t& offset, size_t recordLength) {
    offset += recordLength;
    if (limit_ && offset > limit_) {
      ++bad_;
      return false;
    }
    return true;
  }

  // The last entry of a block, stretched to its end.
  bool IsTail(size_t offset, const Entry& e) const {
    // For example, "a.txt" needs RoundUp4(5 + 8) = 16 bytes; at offset 4000 with a record length
    // of 96 it ends at 4096, a multiple of 512, and is taken for a tail.
    const size_t end = offset + e.recordLength;
    return limit_ == 0 && e.recordLength >= kExtDirEntryHeaderBytes &&
           e.recordLength > RoundUp4(e.nameLength + kExtDirEntryHeaderBytes) && end % kTailBoundary == 0 &&
           end >= kTailBoundary;
  }

  bool BadShape(size_t offset, const Entry& e) const {
    return e.recordLength <= kExtDirEntryHeaderBytes || (limit_ && offset + e.recordLength > limit_) ||
           offset + kExtDirEntryHeaderBytes + e.nameLength > bytes_.size() ||
           e.nameLength + kExtDirEntryHeaderBytes > e.recordLength || e.nameLength == 0 || (e.inode & kInodeSignBit);
  }

  bool BadContent(size_t offset, const Entry& e) const {
    // Either all entries carry a file type or none does, so a change between zero and nonzero is
    // suspect. The comparison is with the last good entry, as bad ones do not update lastType_.
    const bool typeFlipped = typed_ && ((e.fileType == 0) != (lastType_ == 0));
    return e.fileType > kExtMaxFileType || e.recordLength % 4 != 0 || !ExtDirNameValid(bytes_.subspan(offset)) ||
           typeFlipped;
  }

  std::span<const uint8_t> bytes_;
  size_t limit_;
  uint32_t good_ = 0;
  uint32_t bad_ = 0;
  uint8_t lastType_ = 0;
  bool typed_ = false;
};

}  // namespace

bool ExtCheckDirBlock(std::span<const uint8_t> block, size_t limit, size_t length, uint32_t& dotInode,
                      uint32_t& dotDotInode) {
  const std::span<const uint8_t> bytes = block.first(std::min(length, block.size()));
  if (bytes.size() >= kExtDirEntryHeaderBytes) {
    const Entry first = EntryAt(bytes.data());
    // Once the first name is ".", a failed check of the pair refuses the block; there is no
    // fallback to the walk.
    if (first.recordLength > kExtDirEntryHeaderBytes && Named(bytes, 0, first, "."))
      return CheckDotEntries(bytes, first, dotInode, dotDotInode);
  }
  return EntryWalk(bytes, limit).Run();
}

bool ExtDirEntryPlausible(std::span<const uint8_t> entry, size_t bytesLeft) {
  if (entry.size() < kExtDirEntryHeaderBytes) return false;
  // The span may be shorter than bytesLeft claims; the smaller of the two bounds the record.
  bytesLeft = std::min(bytesLeft, entry.size());
  const Entry e = EntryAt(entry.data());
  const size_t named = e.nameLength + kExtDirEntryHeaderBytes;
  return e.recordLength > kExtDirEntryHeaderBytes && e.recordLength <= bytesLeft && named <= e.recordLength &&
         named <= bytesLeft && e.nameLength != 0 && !(e.inode & kInodeSignBit) && e.fileType >= 1 &&
         e.fileType <= kExtMaxFileType && e.recordLength % 4 == 0 && ExtDirNameValid(entry);
}

bool ExtDirNameValid(std::span<const uint8_t> entry) {
  if (entry.size() < kExtDirEntryHeaderBytes) return false;
  const size_t n = std::min<size_t>(entry[6], entry.size() - kExtDirEntryHeaderBytes);
  // A name cut off by the end of the span is refused, not judged by the part that is there.
  if (n == 0 || n < entry[6]) return false;
  const uint8_t* name = entry.data() + kExtDirEntryHeaderBytes;
  for (size_t i = 0; i < n;) {
    const uint8_t c = name[i];
    size_t follow = 0;
    if (c >= 0x20 && c <= 0x7F)
      follow = 0;
    else if (c >= 0xC0 && c <= 0xDF)
      follow = 1;
    else if (c >= 0xE0 && c <= 0xEF)
      follow = 2;
    else if (c >= 0xF0 && c <= 0xF7)
      follow = 3;
    else
      return false;
    // Tested before the continuation bytes are read, so the loop below stays inside the name. For
    // "ab\xC3", i = 2 and follow = 1 give 3 >= 3: the sequence is cut.
    if (i + follow >= n) return false;
    for (size_t k = 1; k <= follow; ++k)
      if (name[i + k] < 0x80 || name[i + k] > 0xBF) return false;
    i += follow + 1;
  }
  return true;
}

}  // namespace zova

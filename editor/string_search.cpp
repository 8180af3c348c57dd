/*
 * Finds a pattern by sliding one in-memory window over an object and comparing inside it.
 * SearchStringEngine checks the pattern, expands its repetitions, folds it and picks the first
 * place to test; then one of four walks runs: past a run of copies, over one offset per sector,
 * forwards or backwards. Each walk asks the window to hold a range before it compares there, and
 * the window reads, folds and reports progress only when the range is not already held. Pattern
 * and data go through the same folding, so plain byte comparison is enough.
 */
#include "editor/string_search.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/codepage_case.h"
#include "base/endian.h"
#include "device/device.h"
#include "device/transfer_size.h"
#include "volume/fs_status.h"
#include "volume/transfer.h"

namespace zova {
namespace {

// Windows stay at or below this size because Load passes the length to the read as an int32_t.
constexpr int64_t kTransferLimit = 0x7FFF0000;
constexpr uint32_t kAlignedChunk = 32768;
constexpr uint32_t kChunkGrain = 4096;
// The first read of a search stops at an error; the next ones also go past the cache.
constexpr ReadOptions kFirstReadFlags = kTransferStopAtError | kIoPollAbort;
constexpr ReadOptions kNextReadFlags = kFirstReadFlags | kIoBypassCache | kIoNoKeep;
// These pin the device flags that the options translate to, so a change in that mapping fails to
// compile instead of changing how searches read.
static_assert(TransferDeviceFlags(kFirstReadFlags).Bits() == 0x100080);
static_assert(TransferDeviceFlags(kNextReadFlags).Bits() == 0x106080);

// Upper-cases UTF-16 units in place, from the first byte on.
void FoldUnits(uint8_t* bytes, int64_t n) {
  // An odd last byte belongs to no unit and stays as it is.
  std::vector<char16_t> units(size_t(n / 2));
  for (size_t i = 0; i < units.size(); ++i) units[i] = char16_t(LoadLe16(bytes + 2 * i));
  WideUpcaseInPlace(units.data(), int(units.size()));
  for (size_t i = 0; i < units.size(); ++i) StoreLe16(bytes + 2 * i, uint16_t(units[i]));
}

void Fold(const SearchPattern& p, uint8_t* bytes, int64_t n) {
  if (p.caseSensitive || n <= 0) return;
  if (p.unicode)
    FoldUnits(bytes, n);
  else
    BytesUpcase(reinterpret_cast<char*>(bytes), int(n));
}

// The part of the object in memory, folded like the pattern; a second copy
// one byte on keeps UTF-16 units that start at odd offsets.
class SearchWindow {
 public:
  // The reference, pattern and progress are kept by reference, so they must outlive the window,
  // and the pattern must not change once the window is built.
  SearchWindow(const FileRef& ref, const SearchPattern& p, const std::vector<uint8_t>& pattern, int64_t size,
               int64_t windowBytes, uint32_t sectorBytes, const SearchProgress& progress)
      : ref_(ref),
        p_(p),
        pattern_(pattern),
        size_(size),
        windowBytes_(windowBytes),
        sector_(sectorBytes),
        progress_(progress) {}

  // Units fold at even offsets from the window's start; the copy one byte
  // on serves the odd ones.
  // Holds [at, at + n): a forward window starts at at, a backward one ends
  // at at + n. False when the user stopped.
  bool Hold(int64_t at, int64_t n, bool forward) {
    // A range already held costs no read and no progress call. The requested n must not exceed
    // windowBytes_; WindowBytes ensures this by adding the rounded-up span to the transfer size.
    if (at >= start_ && at + n <= start_ + held_) return true;
    // With a window of 33280 bytes, a backward request for 4 bytes at 100000 loads 66724 up to
    // 100004, so the places still to be tested lie in front of the requested one.
    const int64_t from = forward ? at : std::max<int64_t>(0, at + n - windowBytes_);
    const int64_t to = forward ? std::min(size_, at + windowBytes_) : std::min(size_, at + n);
    return Load(from, to - from, forward);
  }
  bool MatchAt(int64_t at) const { return MatchPrefixAt(at, int64_t(pattern_.size())); }
  // The first n bytes of the pattern at at.
  bool MatchPrefixAt(int64_t at, int64_t n) const {
    const int64_t k = at - start_;
    if (k < 0 || k + n > held_) return false;
    // odd_[j] holds the byte of data_[j + 1], folded in the other alignment. For k = 5 the
    // comparison starts at odd_[4], which is the same byte but the start of a unit there. The
    // parity counts from the window's start, not from the object's.
    if (!odd_.empty() && (k & 1)) return std::memcmp(odd_.data() + k - 1, pattern_.data(), size_t(n)) == 0;
    return std::memcmp(data_.data() + k, pattern_.data(), size_t(n)) == 0;
  }
  // The first (last) match among the starts [from, to] that keep the
  // pattern's alignment; -1 none.
  int64_t Find(int64_t from, int64_t to, bool forward) const {
    if (to < from) return -1;
    const int32_t n = int32_t(pattern_.size());
    const int64_t count = to - from + 1;
    // The caller must hold the range up to to + n, since the comparison of the last start reads a
    // whole pattern from there.
    const uint8_t* base = data_.data() + (from - start_);
    if (odd_.empty()) {
      const int64_t i = forward ? BytesFindForward(pattern_.data(), base, n, count)
                                : BytesFindBackward(pattern_.data(), base, n, count);
      return i < 0 ? -1 : from + i;
    }
    // UTF-16 without case: each candidate where its own alignment matches.
    for (int64_t i = 0; i < count; ++i) {
      const int64_t at = forward ? from + i : to - i;
      if (MatchAt(at)) return at;
    }
    return -1;
  }
  int64_t start() const { return start_; }
  int64_t end() const { return start_ + held_; }

 private:
  bool Load(int64_t from, int64_t n, bool forward) {
    data_.assign(size_t(std::max<int64_t>(n, 0)), 0);
    const FsRead r =
        FileRefReadData(ref_, int32_t(n), data_.data(), from, first_ ? kFirstReadFlags : kNextReadFlags, 0);
    first_ = false;
    // A read that delivers nothing ends the search just as a user's stop does. After false the
    // window must not be queried: data_ has been replaced while start_ and held_ still describe
    // the old range. The engine therefore returns at once.
    if (r.status == kFsAborted || (n > 0 && r.done <= 0)) return false;
    start_ = from;
    held_ = n;
    const bool unicodeFold = p_.unicode && !p_.caseSensitive;
    // The copy has to be taken before data_ is folded. Folding at even offsets would treat halves
    // of two odd-aligned units as one character and could change them.
    if (unicodeFold && n > 1) odd_.assign(data_.begin() + 1, data_.end());
    Fold(p_, data_.data(), n);
    if (unicodeFold) Fold(p_, odd_.data(), int64_t(odd_.size()));
    // Progress is measured in the direction of the walk: in an object of 1,000,000 bytes, a
    // backward window that starts at 750,000 is 25 percent done.
    const int64_t done = forward ? from + n : size_ - from;
    const int32_t percent = size_ > 0 ? int32_t(std::clamp<int64_t>(done * 100 / size_, 0, 100)) : 100;
    return !progress_ || progress_(from / sector_, percent);
  }

  const FileRef& ref_;
  const SearchPattern& p_;
  const std::vector<uint8_t>& pattern_;
  int64_t size_;
  int64_t windowBytes_;
  uint32_t sector_;
  const SearchProgress& progress_;
  std::vector<uint8_t> data_;
  std::vector<uint8_t> odd_;
  int64_t start_ = 0;
  int64_t held_ = 0;
  bool first_ = true;
};

// The transfer size of a window plus its overlap; 0 when no sector fits.
int64_t WindowBytes(const FileRef& ref, uint32_t sector, int64_t span) {
  // A span of 16 with 512-byte sectors gives an overlap of 512, so without a device the window is
  // 32768 + 512 = 33280 bytes.
  const int64_t overlap = (span + sector - 1) / sector * sector;
  int64_t t = ref.device ? DevTransferChunkBytes(*ref.device, sector) : kAlignedChunk;
  if (t + overlap > kTransferLimit) t = (kTransferLimit - overlap) / sector * sector;
  if (t < sector) return 0;
  if (t >= kAlignedChunk) t = t / kChunkGrain * kChunkGrain;
  return t + overlap;
}

// The first place of the walk from at where the data is no repetition; -1
// when the walk leaves the object.
int64_t RunEnd(SearchWindow& w, const SearchPattern& p, int64_t at, int64_t step, int64_t span, int64_t size,
               bool& stopped) {
  // Both endings inside this function return -1, so the caller must look at stopped before it
  // reads -1 as the end of the object.
  while (at >= 0 && at + span <= size) {
    if (!w.Hold(at, span, p.forward)) {
      stopped = true;
      return -1;
    }
    if (!w.MatchAt(at)) return at;
    at += p.forward ? step : -step;
  }
  return -1;
}

}  // namespace

int32_t SearchPatternSpan(const SearchPattern& p) {
  // The product is formed in 64 bits so that a large repetition count cannot overflow before the
  // limit is tested. Zero marks an unusable pattern: 40 bytes times 2000 is 80,000, above 65,536.
  const int64_t span = p.repetitions > 1 ? int64_t(p.length) * p.repetitions : p.length;
  return span > kSearchSpanMax || p.length < 0 || p.length > kSearchPatternMax ? 0 : int32_t(span);
}

// Position is written only together with kFound; every other result leaves the caller's value as
// it was.
SearchResult SearchStringEngine(const FileRef& ref, const SearchPattern& p, const SearchProgress& progress,
                                int64_t& position) {
  const int64_t span = SearchPatternSpan(p);
  if (span == 0) return SearchResult::kNothing;
  const uint32_t sector =
      ref.device && ref.device->geometry.bytesPerSector ? ref.device->geometry.bytesPerSector : kDefaultSectorBytes;
  const int64_t windowBytes = WindowBytes(ref, sector, span);
  if (windowBytes == 0) return SearchResult::kNothing;
  const int64_t size = FileRefGetSize(ref, false);
  // Past this point size - span is not negative, which the backward search of the whole object
  // needs for its start.
  if (size < span) return SearchResult::kNotFound;

  std::vector<uint8_t> pattern(static_cast<size_t>(span));
  const int32_t repeats = std::max(p.repetitions, 1);
  for (int32_t i = 0; i < repeats; ++i) std::memcpy(pattern.data() + int64_t(i) * p.length, p.bytes, size_t(p.length));
  Fold(p, pattern.data(), span);
  SearchWindow w(ref, p, pattern, size, windowBytes, sector, progress);

  // An offset beyond the sector wraps, so 515 means 3 with 512-byte sectors; a negative one counts
  // as 0.
  const int64_t offsetInSector = p.sectorOffset >= 0 ? p.sectorOffset % sector : 0;
  int64_t pos = 0;
  bool run = false;
  if (p.fromCursor) {
    if (position < 0) return SearchResult::kNothing;
    pos = position;
    if (p.sectorOffsetMode) pos = pos / sector * sector + offsetInSector;
    // Seeking the end of a run applies only if the cursor stands on a copy. Otherwise the ordinary
    // search follows.
    if (p.seekEnd && pos + span <= size) {
      if (!w.Hold(pos, span, true)) return SearchResult::kStopped;
      run = w.MatchAt(pos);
    }
    // The first step leaves the cursor's own place, so a repeated search does not return the match
    // it stands on. Within a run the step is a whole span, which keeps the places aligned with the
    // copies.
    const int64_t step = p.sectorOffsetMode ? sector : run ? span : 1;
    if (p.forward) {
      pos += step;
      if (pos + span > size) return SearchResult::kNotFound;
    } else {
      // A cursor near the end may need several steps until a whole pattern fits: with size 1000,
      // span 4 and step 1, a cursor at 1000 goes back to 996.
      do {
        if (pos < step) return SearchResult::kNotFound;
        pos -= step;
      } while (pos + span > size);
    }
    if (run) {
      bool stopped = false;
      int64_t at = RunEnd(w, p, pos, step, span, size, stopped);
      if (stopped) return SearchResult::kStopped;
      if (at < 0) return SearchResult::kNotFound;
      // Of a repeated pattern, the first copy that differs.
      for (int64_t i = 0; repeats > 1 && i < repeats; ++i)
        if (!w.MatchPrefixAt(at + i * p.length, p.length)) {
          // The place as a whole differs, but its first copies may still match. With 4-byte
          // copies, a difference in the third one moves the result on by 8.
          at += i * p.length;
          break;
        }
      position = at;
      return SearchResult::kFound;
    }
  } else {
    pos = p.forward ? 0 : size - span;
  }

  if (p.sectorOffsetMode) {
    // Only the places at the offset of each sector.
    int64_t at = pos / sector * sector + offsetInSector;
    // The offset within the starting sector may lie on the wrong side of pos; moving one sector
    // keeps the walk from testing a place behind its start.
    if (p.forward && at < pos) at += sector;
    if (!p.forward && at > pos) at -= sector;
    // The cast matters: negating the unsigned sector size directly would wrap to a large positive
    // step.
    for (; at >= 0 && at + span <= size; at += p.forward ? sector : -int64_t(sector)) {
      if (!w.Hold(at, span, p.forward)) return SearchResult::kStopped;
      if (w.MatchAt(at)) {
        position = at;
        return SearchResult::kFound;
      }
    }
    return SearchResult::kNotFound;
  }
  if (p.forward) {
    while (pos + span <= size) {
      if (!w.Hold(pos, span, true)) return SearchResult::kStopped;
      const int64_t last = w.end() - span;
      const int64_t found = w.Find(pos, last, true);
      if (found >= 0) {
        position = found;
        return SearchResult::kFound;
      }
      // With a 33280-byte window from 0 and a span of 16, last is 33264 and the next window starts
      // at 33265. The 15 bytes read again are what a match across the boundary needs.
      pos = last + 1;
    }
    return SearchResult::kNotFound;
  }
  while (pos >= 0) {
    if (!w.Hold(pos, span, false)) return SearchResult::kStopped;
    const int64_t found = w.Find(w.start(), pos, false);
    if (found >= 0) {
      position = found;
      return SearchResult::kFound;
    }
    if (w.start() == 0) break;
    // The next window ends at start - 1 + span, so it again shares span - 1 bytes with this one.
    pos = w.start() - 1;
  }
  return SearchResult::kNotFound;
}

int64_t BytesFindForward(const uint8_t* pattern, const uint8_t* buffer, int32_t length, int64_t count) {
  if (length <= 0 || count <= 0) return -1;
  const uint8_t* p = buffer;
  const uint8_t* end = buffer + count;
  while (p < end) {
    // Only the starts below count are scanned for the first byte, while the comparison after it
    // may read up to length - 1 bytes beyond them.
    p = static_cast<const uint8_t*>(std::memchr(p, pattern[0], size_t(end - p)));
    if (!p) return -1;
    if (std::memcmp(p, pattern, size_t(length)) == 0) return p - buffer;
    ++p;
  }
  return -1;
}

int64_t BytesFindBackward(const uint8_t* pattern, const uint8_t* buffer, int32_t length, int64_t count) {
  if (length <= 0 || count <= 0) return -1;
  // The first byte is compared before memcmp is called, which rejects most starts cheaply.
  for (int64_t i = count - 1; i >= 0; --i)
    if (buffer[i] == pattern[0] && std::memcmp(buffer + i, pattern, size_t(length)) == 0) return i;
  return -1;
}

}  // namespace zova

/*
 * Searches a cluster bitmap for free space, loading one window at a time and scanning it for runs
 * of clear bits. Zone clusters are set to used in the loaded copy, so the scanner needs no
 * knowledge of the zone. A run touching a window's end is carried over and extended by the next
 * window, while the longest run so far is remembered until one is long enough or the bitmap ends.
 */
#include "fs/ntfs/ntfs_bitmap_search.h"

#include <algorithm>
#include <vector>

namespace zova {
namespace {

constexpr uint32_t kMinWindow = 512;
constexpr uint32_t kMaxWindow = 4u << 20;  // the device's transfer size, but no more than this

bool BitSet(std::span<const uint8_t> b, int64_t bit) { return b[size_t(bit >> 3)] & (1u << (bit & 7)); }

// Marks the zone's clusters inside a window of bits first .. first + bits
// as in use.
void MaskZone(std::span<uint8_t> window, int64_t first, NtfsClusterRange zone) {
  const int64_t bits = int64_t(window.size()) * 8;
  // When zone and window do not overlap, to is not above from and none of the loops runs.
  int64_t from = std::max(zone.first, first) - first;
  const int64_t to = std::min(zone.end, first + bits) - first;
  for (; from < to && (from & 7); ++from) window[size_t(from >> 3)] |= uint8_t(1u << (from & 7));
  for (; from + 8 <= to; from += 8) window[size_t(from >> 3)] = 0xFF;
  for (; from < to; ++from) window[size_t(from >> 3)] |= uint8_t(1u << (from & 7));
}

struct Run {
  int64_t start = -1;
  int64_t length = 0;
  int64_t End() const { return start + length; }
};

}  // namespace

bool NtfsBitmapNextFreeRun(std::span<const uint8_t> buffer, int64_t& bitPos, int64_t& runLength, int64_t limit) {
  const int64_t bits = int64_t(buffer.size()) * 8;
  int64_t bit = bitPos;
  while (bit < bits) {
    // Whole used bytes are skipped at byte boundaries; elsewhere the scan goes bit by bit.
    if (!(bit & 7) && buffer[size_t(bit >> 3)] == 0xFF) {
      bit += 8;
      continue;
    }
    if (!BitSet(buffer, bit)) break;
    ++bit;
  }
  if (bit >= bits) return false;
  int64_t end = bit;
  while (end < bits && end - bit < limit && !BitSet(buffer, end)) ++end;
  bitPos = bit;
  runLength = end - bit;
  return true;
}

FsStatus NtfsFindFreeClusterRun(NtfsBitmapSource& bitmap, int64_t& start, int64_t& count, uint32_t flags) {
  const bool atStart = flags & kNtfsFreeRunAtStart;
  const bool fromStart = atStart || (flags & kNtfsFreeRunFromStart);
  const int64_t wanted = count;
  const int64_t given = start;
  // Cleared before the first return, so a read error also leaves -1 and 0.
  start = -1;
  count = 0;
  if (wanted <= 0 || (fromStart && given < 0)) return kFsNoFreeSpace;
  const uint32_t windowBytes = std::clamp(bitmap.TransferChunkBytes(), kMinWindow, kMaxWindow);
  std::vector<uint8_t> window(windowBytes);
  const NtfsClusterRange zone = fromStart ? NtfsClusterRange() : bitmap.MftZone();

  int64_t byte = fromStart ? given / 8 : 0;
  int64_t bit = fromStart ? given : 0;  // where scanning goes on
  // candidate is the run being extended, possibly across windows; kept is the longest so far.
  Run kept, candidate;
  bool done = false;
  while (!done) {
    const int64_t firstBit = byte * 8;
    // A window wholly inside the zone is skipped unread. Resuming at the byte holding zone.end
    // keeps clusters sharing that byte in view, and byte + 1 guarantees progress.
    if (zone.first <= firstBit && firstBit + int64_t(windowBytes) * 8 <= zone.end) {
      byte = std::max(byte + 1, zone.end / 8);
      bit = byte * 8;
      continue;
    }
    size_t got = 0;
    const FsStatus s = bitmap.ReadBitmap(byte, window, got);
    if (s != kFsOk) return s;
    if (got == 0) break;
    const std::span<uint8_t> bytes(window.data(), std::min(got, window.size()));
    MaskZone(bytes, firstBit, zone);
    if (atStart && bit == given && BitSet(bytes, given - firstBit)) break;

    int64_t pos = bit - firstBit;
    int64_t runLength = 0;
    while (!done) {
      const bool joins = candidate.length && candidate.End() == firstBit + pos;
      // If the next run turns out not to join, this limit may cut it short; the following round
      // then joins the remainder to it.
      const int64_t limit = joins ? wanted - candidate.length : wanted;
      if (!NtfsBitmapNextFreeRun(bytes, pos, runLength, limit)) break;
      const int64_t runStart = firstBit + pos;
      if (candidate.length && candidate.End() == runStart) {
        candidate.length += runLength;
      } else if (atStart && runStart != given) {
        done = true;
        break;
      } else {
        candidate = {runStart, runLength};
      }
      // The strict comparison keeps the earlier of two equal runs.
      if (candidate.length > kept.length) kept = candidate;
      pos += runLength;
      // A run reaching the window's end may continue in the next, so an anchored search cannot
      // stop there.
      const bool endedInside = pos < int64_t(bytes.size()) * 8;
      done = kept.length >= wanted || (atStart && endedInside);
    }
    byte += int64_t(bytes.size());
    bit = byte * 8;
  }
  if (!kept.length) return kFsNoFreeSpace;
  // Filled in before the flag checks, so a run that is too short is still reported along with
  // kFsNoFreeSpace.
  start = kept.start;
  count = std::min(kept.length, wanted);
  if ((atStart && kept.start != given) || ((flags & kNtfsFreeRunWhole) && kept.length < wanted)) return kFsNoFreeSpace;
  return kFsOk;
}

}  // namespace zova

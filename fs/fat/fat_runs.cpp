/*
 * Packs a block of normalised FAT entries into run codes and unpacks them one run at a time.
 * FatRunEncode walks the block by calling FatRunScan at the start of each run and stepping on by
 * its length. FatRunDecode reverses one code and returns its size, so a caller advances by that
 * amount. No end marker is written: the caller has to know the code length or the entry count.
 */
#include "fs/fat/fat_runs.h"

#include "base/endian.h"
#include "fs/fat/fat_table.h"

namespace zova {
namespace {

constexpr uint8_t kKindMask = 0x03;
constexpr int kFormShift = 2;
constexpr uint8_t kFormOne = 0;
constexpr uint8_t kFormTwo = 1;
constexpr uint8_t kFormByte = 2;
constexpr uint8_t kFormWord = 3;
constexpr uint32_t kByteFormMax = 256;

bool Stops(uint32_t v) { return v == 0 || v == kFatBadValue; }

}  // namespace

FatRun FatRunScan(std::span<const uint32_t> values, uint64_t firstCluster, size_t index) {
  const size_t n = values.size();
  const uint32_t v = values[index];
  FatRun run;
  size_t end = index + 1;
  if (Stops(v)) {
    while (end < n && values[end] == v) ++end;
    run.kind = v ? kFatRunBad : kFatRunFree;
    run.value = v;
  } else {
    // Each entry but the last must name the cluster right after it. With firstCluster 100, the
    // values 101, 102, 200 form one run of length 3 and value 200. A free or bad entry is never
    // absorbed, even when the entry before it names its cluster.
    size_t last = index;
    while (last + 1 < n && values[last] == firstCluster + last + 1 && !Stops(values[last + 1])) ++last;
    end = last + 1;
    run.value = values[last];
    run.kind = run.value == kFatChainEnd ? kFatRunChain : kFatRunValue;
  }
  run.length = uint32_t(end - index);
  return run;
}

size_t FatRunEncode(std::span<const uint32_t> values, uint64_t firstCluster, uint8_t* codes) {
  size_t used = 0;
  for (size_t i = 0; i < values.size();) {
    const FatRun run = FatRunScan(values, firstCluster, i);
    // Zero codes stand for a wholly free block, so such a block must not be passed to
    // FatRunDecode, which reads at least one byte.
    if (i == 0 && run.kind == kFatRunFree && run.length == values.size()) return 0;
    uint8_t form = run.length == 1 ? kFormOne : run.length == 2 ? kFormTwo
                                              : run.length <= kByteFormMax ? kFormByte : kFormWord;
    codes[used++] = uint8_t(run.kind | (form << kFormShift));
    if (run.kind == kFatRunValue) {
      StoreLe32(codes + used, run.value);
      used += 4;
    }
    if (form == kFormByte) codes[used++] = uint8_t(run.length - 1);
    // The word holds length - 1, so a run may span at most 65536 entries; a longer one would be
    // truncated here.
    if (form == kFormWord) {
      StoreLe16(codes + used, uint16_t(run.length - 1));
      used += 2;
    }
    i += run.length;
  }
  return used;
}

size_t FatRunDecode(const uint8_t* codes, FatRun& run) {
  const uint8_t code = codes[0];
  size_t used = 1;
  run.kind = FatRunKind(code & kKindMask);
  switch (run.kind) {
    case kFatRunFree:
      run.value = 0;
      break;
    case kFatRunChain:
      run.value = kFatChainEnd;
      break;
    case kFatRunBad:
      run.value = kFatBadValue;
      break;
    case kFatRunValue:
      // The value precedes the length bytes, in the order FatRunEncode writes them.
      run.value = LoadLe32(codes + used);
      used += 4;
      break;
  }
  switch (code >> kFormShift) {
    case kFormOne:
      run.length = 1;
      break;
    case kFormTwo:
      run.length = 2;
      break;
    case kFormByte:
      run.length = uint32_t(codes[used++]) + 1;
      break;
    default:
      run.length = uint32_t(LoadLe16(codes + used)) + 1;
      used += 2;
      break;
  }
  return used;
}

}  // namespace zova

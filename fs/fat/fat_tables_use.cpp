#include "fs/fat/fat_tables_use.h"

#include <algorithm>
#include <memory>
#include <new>

#include "base/endian.h"
#include "device/transfer_size.h"
#include "fs/fat/fat_classify.h"
#include "fs/fat/fat_device_source.h"
#include "fs/fat/fat_questions.h"

namespace zova {
namespace {

constexpr uint32_t kMinChunk = 4096;
constexpr uint32_t kMaxTables = 2;
// A run of good chunks goes on while its bad bytes are at most a fifth of
// its length; a table is used while its good bytes are at least five times
// its bad ones.
constexpr uint64_t kBadShare = 5;

// The measurement of one table.
class TableMeter {
 public:
  explicit TableMeter(FatTableTestStats& s) : s_(s) { s_ = FatTableTestStats{}; }

  void Chunk(uint32_t offset, uint32_t n, const FatBlockScore& score) {
    if (score.score < 0) {
      if (open_ && kBadShare * badInRun_ > end_ - start_) {
        end_ = offset;
        open_ = false;
        badInRun_ = 0;
      }
      s_.badBytes += n;
      badInRun_ += n;
      return;
    }
    if (score.score == 0) return;  // unknown
    const bool links = score.runLength > 0;
    if (open_) {
      end_ = offset + n;
    } else if (links) {
      open_ = true;
      start_ = offset;
      end_ = offset + n;
      badInRun_ = 0;
    }
    if (!links) return;
    s_.goodBytes += n;
    if (end_ - start_ > s_.bestRunEnd - s_.bestRunStart) {
      s_.bestRunStart = start_;
      s_.bestRunEnd = end_;
      s_.badInBestRun = badInRun_;
    }
  }
  void Empty(uint32_t n) { s_.emptyBytes += n; }

 private:
  FatTableTestStats& s_;
  bool open_ = false;
  uint32_t start_ = 0;
  uint32_t end_ = 0;
  uint32_t badInRun_ = 0;
};

uint32_t SelectTable(const FatTableTestStats* stats, uint32_t count) {
  if (count < kMaxTables) return 0;
  const FatTableTestStats& a = stats[0];
  const FatTableTestStats& b = stats[1];
  return b.badBytes < a.badBytes || (b.badBytes == a.badBytes && b.goodBytes > a.goodBytes) ? 1 : 0;
}

}  // namespace

bool FatTableChunkIsEmpty(const uint8_t* buffer, uint32_t count) {
  for (uint32_t i = 0; i + 4 <= count; i += 4)
    if (LoadLe32(buffer + i)) return false;
  return true;
}

uint32_t FatTableTestChunk(uint32_t transferChunk, uint32_t blockSize) {
  if (transferChunk > kMinChunk && blockSize < transferChunk) return std::max(blockSize, kMinChunk);
  return std::max<uint32_t>(transferChunk, 1);
}

bool FatTestTables(FatByteSource& source, const FatTablesTest& t, bool& aborted, FatTableTestStats* stats) {
  aborted = false;
  const uint32_t chunk = std::max<uint32_t>(t.chunkBytes, 4);
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[chunk]);
  if (!buffer) return false;
  const uint32_t entryBytes = t.fat32 ? 4 : 2;
  for (uint32_t table = 0; table < std::min(t.tableCount, kMaxTables); ++table) {
    TableMeter meter(stats[table]);
    const int64_t start = t.position + int64_t(t.tableBytes) * table;
    for (uint32_t offset = 0; offset < t.tableBytes; offset += chunk) {
      const uint32_t n = std::min(chunk, t.tableBytes - offset);
      const std::span<uint8_t> piece(buffer.get(), n);
      if (source.Read(start + offset, piece, kFatTableTestFlags) == kDevErrAborted) {
        aborted = true;
        return true;
      }
      if (FatTableChunkIsEmpty(piece.data(), n)) {
        meter.Empty(n);
        continue;
      }
      meter.Chunk(offset, n, FatCheckFatBlock(piece, t.fat32, offset / entryBytes, t.highestCluster));
    }
  }
  return true;
}

bool FatTablesUseSettings(View* owner, DeviceObject& device, uint64_t highestCluster, bool forceDialog,
                          FatParams& p) {
  DeviceObjectSource source(&device);
  const uint32_t chunk = FatTableTestChunk(source.TransferChunkBytes(), device.blockSize);
  return FatTablesUseSettings(owner, source, device.changeSeq, chunk, highestCluster, forceDialog, p);
}

bool FatTablesUseSettings(View* owner, FatByteSource& source, int32_t changeSequence, uint32_t chunkBytes,
                          uint64_t highestCluster, bool forceDialog, FatParams& p) {
  const uint32_t count = std::min(p.fatCount, kMaxTables);
  const uint64_t tableBytes = uint64_t(p.sectorsPerFat) * p.bytesPerSector;
  const uint32_t stamp = uint32_t(changeSequence);
  const bool deviceChanged = p.fatStats[0].changeSequence != stamp;
  if (deviceChanged) p.fatStats[0] = p.fatStats[1] = FatTableTestStats{};
  uint32_t selected = 0;
  if (p.fatUse == kFatUseFirst || p.fatUse == kFatUseSecond)
    selected = p.fatUse < count ? p.fatUse : 0;
  else if (p.fatUse == kFatUseNone)
    selected = count;
  bool check = p.fatCheckBadSectors != 0;
  const bool testable = (p.fatType == kFatType16 || p.fatType == kFatType32) && tableBytes <= UINT32_MAX;
  const bool testMode = p.fatUse == kFatUseTestAndSelect || p.fatUse == kFatUseAutoSelect;
  if (testable && (testMode || deviceChanged)) {
    FatTablesTest t;
    t.tableBytes = uint32_t(tableBytes);
    t.tableCount = count;
    t.fat32 = p.fatType == kFatType32;
    t.position = p.volumeStart + int64_t(uint64_t(p.reservedSectors) * p.bytesPerSector);
    t.highestCluster = highestCluster;
    t.chunkBytes = chunkBytes;
    bool aborted = false;
    FatTestTables(source, t, aborted, p.fatStats);
    selected = SelectTable(p.fatStats, count);
    const FatTableTestStats& s = p.fatStats[selected];
    check = s.badBytes > 0;
    if (s.goodBytes == 0 || s.goodBytes < kBadShare * s.badBytes) selected = count;
    p.fatStats[0].changeSequence = stamp;
  }
  if (forceDialog || p.fatUse == kFatUseTestAndSelect) {
    FatTablesChoice choice;
    choice.tableBytes = uint32_t(std::min<uint64_t>(tableBytes, UINT32_MAX));
    choice.tableCount = count;
    choice.stats = p.fatStats;
    choice.checkEnabled = p.fatType == kFatType16 || p.fatType == kFatType32;
    choice.selected = selected;
    choice.check = check;
    if (!FatAsk().TablesDialog(owner, choice)) return false;
    selected = std::min(choice.selected, count);
    check = choice.check;
  }
  p.fatUse = selected < count ? selected : kFatUseNone;
  p.fatCheckBadSectors = check ? 1 : 0;
  return true;
}

}  // namespace zova

/*
 * Walks a directory through one sliding buffer and hands out entries in the cursor's public
 * fields. Open sizes the buffer, checks the directory's start and loads the first entry; Advance
 * then goes on through LoadFat or LoadExfat until Finish ends the walk. Fill moves the buffer, and
 * PassUnread steps over sectors noted as lost. On FAT, long-name entries and passed end marks are
 * delivered too, with realEntry false, and Advance gathers the name parts for the short entry
 * behind them.
 */
#include "fs/fat/fat_dir_cursor.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/endian.h"
#include "fs/fat/exfat_entry_set.h"
#include "fs/fat/fat_classify.h"
#include "fs/fat/fat_dir_entry.h"

namespace zova {
namespace {

constexpr uint32_t kMinChunk = 4096;
// A chunk larger than this gains nothing and costs memory.
constexpr uint32_t kMaxChunk = 4u << 20;
constexpr int64_t kDotPairBytes = 2 * kFatDirEntryBytes;
constexpr char kDotName[] = ".          ";
constexpr char kDotDotName[] = "..         ";
// Long names longer than this lose parts at their end, so that the part in
// front still fits.
constexpr int kLongNameCutFrom = 243;
constexpr int kLongNameMaxParts = 19;
// An exFAT set reaches at most this far from its file entry (19 secondaries).
constexpr int64_t kExfatSetBytes = 608;
// A name entry adds up to 15 units: starting at 240 or less, the name ends at 255 at most.
constexpr int kExfatNameAppendMax = 240;

bool Named(const uint8_t* e, const char* name) { return std::memcmp(e, name, kFatShortNameBytes) == 0; }
bool IsDirectoryEntry(const uint8_t* e) {
  return (e[fat_entry::kAttributes] & (kFatAttrDirectory | kFatAttrVolume)) == kFatAttrDirectory;
}

}  // namespace

// Returns false so that callers can end the walk in one statement; finished then holds until the
// next Open.
bool FatDirCursor::Finish(FsStatus s) {
  finished = true;
  status = s;
  realEntry = false;
  return false;
}

// On true, position lies in the buffer, which starts at the sector holding it: position 4640 with
// 512-byte sectors loads from 4608. The read stops at end.
bool FatDirCursor::Fill(int64_t position, int64_t end) {
  const int64_t start = position / sector_ * sector_;
  const int64_t n = std::min<int64_t>(chunk_, end - start);
  if (n <= 0) return Finish(kFsAtEnd);
  const FsRead r = reader_->ReadListAt(*list_, start, int32_t(n), buffer_.get(), ReadOptionsOfDevice(options_.flags), 0);
  if (r.status == kFsAborted || r.status == kFsBusy) return Finish(r.status);
  // A device error: the sectors that read alone are kept.
  if (r.status == kFsIoError || r.status == kFsSkipped) {
    if (!FillBySectors(start, n)) return false;
  } else if (r.done <= 0) {
    return Finish(kFsAtEnd);
  } else if (r.done < n) {
    // Zeros read as end marks, where bytes left from the last chunk would read as entries.
    std::memset(buffer_.get() + r.done, 0, size_t(n - r.done));
  }
  bufferStart_ = start;
  bufferEnd_ = start + n;
  return true;
}

bool FatDirCursor::FillBySectors(int64_t start, int64_t n) {
  const ReadOptions flags = ReadOptionsOfDevice(options_.flags);
  for (int64_t at = 0; at < n; at += sector_) {
    const int32_t piece = int32_t(std::min<int64_t>(sector_, n - at));
    uint8_t* into = buffer_.get() + at;
    const FsRead r = reader_->ReadListAt(*list_, start + at, piece, into, flags, 0);
    if (r.status == kFsAborted || r.status == kFsBusy) return Finish(r.status);
    if (r.status == kFsOk && r.done == piece) continue;
    std::memset(into, 0, size_t(piece));
    // The insert keeps the order that Unread's binary search needs, and a sector that fails twice
    // is noted once.
    const auto place = std::lower_bound(unreadSectors.begin(), unreadSectors.end(), start + at);
    if (place == unreadSectors.end() || *place != start + at) unreadSectors.insert(place, start + at);
  }
  return true;
}

bool FatDirCursor::Unread(int64_t position) const {
  return std::binary_search(unreadSectors.begin(), unreadSectors.end(), position / sector_ * sector_);
}

bool FatDirCursor::PassUnread() {
  for (;;) {
    if (position_ >= dirSize_ || BeyondLimit()) return Finish(kFsOk);
    if ((position_ < bufferStart_ || position_ >= bufferEnd_) && !Fill(position_, dirSize_)) return false;
    if (!Unread(position_)) return true;
    // A long name does not reach over the lost entries.
    nameLength_ = 0;
    name_[0] = 0;
    afterEnd_ = false;
    position_ = (position_ / sector_ + 1) * sector_;
  }
}

bool FatDirCursor::Open(FatReader& reader, const ExtentList& list, const FatDirCursorOptions& options) {
  Close();
  Reset();
  reader_ = &reader;
  list_ = &list;
  options_ = options;
  if (!options_.highestCluster) options_.highestCluster = reader.highestCluster;
  sector_ = reader.bytesPerSector;
  cluster_ = reader.clusterSize;
  if (sector_ == 0 || cluster_ == 0 || cluster_ % sector_ != 0) return Finish(kFsNotMapped);
  uint64_t chunk = options.chunkSize ? options.chunkSize : std::max(sector_, kMinChunk);
  // Rounded up to whole sectors, in 64 bits so that the sum cannot wrap: 5000 bytes become 5120
  // with 512-byte sectors.
  chunk = std::min<uint64_t>((chunk + sector_ - 1) / sector_ * sector_, std::max(kMaxChunk, sector_));
  fixedRoot_ = reader.IsFixedRoot(list);
  dirSize_ = fixedRoot_ ? reader.dataOffset - reader.rootRegionOffset : ExtentListEnd(list) * int64_t(cluster_);
  if (dirSize_ <= 0) return Finish(kFsNotMapped);
  chunk_ = uint32_t(std::min<uint64_t>(chunk, uint64_t(dirSize_)));
  const int64_t first = list.items.empty() ? -1 : list.items[0].devPos;
  rootDirectory_ = fixedRoot_ || (first >= 2 && first == int64_t(reader.rootCluster));
  buffer_.reset(new (std::nothrow) uint8_t[chunk_]);
  if (!buffer_) return Finish(kFsNoMemory);
  record.entry[0] = '_';
  if (!Fill(0, dirSize_)) {
    Close();
    return false;
  }
  if (!reader.IsExfat() && Unread(0)) {
    // The entry that led here names the directory; its first sector, with
    // the dot pair, is lost.
    position_ = sector_;
  } else if (!reader.IsExfat()) {
    const uint8_t* dot = At(0);
    const uint8_t* dotDot = dot + kFatDirEntryBytes;
    const bool pair = bufferEnd_ >= kDotPairBytes && Named(dot, kDotName) && Named(dotDot, kDotDotName);
    // A directory at cluster 10 whose ".." holds 0 opens with expectedParent 0 and is refused with
    // 5; its "." must name cluster 10 as well.
    if (options.expectedParent >= 0) {
      if (!pair || int64_t(FatDirEntryFirstCluster(dot)) != first ||
          int64_t(FatDirEntryFirstCluster(dotDot)) != options.expectedParent) {
        Close();
        return Finish(kFsNotMapped);
      }
      position_ = kDotPairBytes;
    } else {
      const FatDirSectorResult r = FatCheckDirSector({At(0), size_t(bufferEnd_)}, options_.highestCluster, true);
      if (!r.isDirectory) {
        Close();
        return Finish(kFsNotMapped);
      }
      if (r.dotPair) position_ = kDotPairBytes;
    }
  }
  if (reader.IsExfat() ? LoadExfat() : LoadFat()) return true;
  // A first load that ends with kFsOk found no entry and becomes kFsNotMapped; an abort keeps its
  // own status.
  const FsStatus s = status == kFsOk ? kFsNotMapped : status;
  Close();
  return Finish(s);
}

void FatDirCursor::Reset() {
  entryPosition = 0;
  record = FatEntryRecord{};
  deleted = systemEntry = realEntry = finished = false;
  longName[0] = 0;
  longNameLength = 0;
  sectorOk = true;
  score = 0;
  status = kFsOk;
  bufferStart_ = bufferEnd_ = position_ = 0;
  std::memset(current_, 0, sizeof current_);
  name_[0] = 0;
  nameLength_ = 0;
  nameChecksum_ = 0;
  checksum_ = kFatNoChecksum;
  firstChar_ = 0;
  afterEnd_ = false;
  endSeen_ = false;
  unreadSectors.clear();
}

// status, finished and unreadSectors stay, so the outcome of a failed Open can still be read; with
// reader_ null, Advance returns false.
void FatDirCursor::Close() {
  buffer_.reset();
  reader_ = nullptr;
  list_ = nullptr;
  chunk_ = 0;
  realEntry = false;
  score = 0;
}

void FatDirCursor::TestSector(int64_t position, bool& passed, bool& dotPair) const {
  const int64_t n = std::min<int64_t>(sector_, bufferEnd_ - position);
  const FatDirSectorResult r = FatCheckDirSector({At(position), size_t(n)}, options_.highestCluster, true);
  passed = r.isDirectory;
  dotPair = r.dotPair;
}

// The chain has run into the start of a directory: "." names the cluster
// found at this position.
bool FatDirCursor::OwnDotPairAt(int64_t position) const {
  const uint8_t* e = At(position);
  if (bufferEnd_ - position < kDotPairBytes) return false;
  if (!Named(e, kDotName) || !Named(e + kFatDirEntryBytes, kDotDotName)) return false;
  if (!IsDirectoryEntry(e) || !IsDirectoryEntry(e + kFatDirEntryBytes)) return false;
  return int64_t(FatDirEntryFirstCluster(e)) == ExtentListDevicePosAt(*list_, position / cluster_);
}

// Called at a cluster start. With garbage at 2048 and good entries at 2560 in the same cluster,
// the walk goes on at 2560; if no later sector of the cluster passes, the whole walk ends, not
// just this cluster.
bool FatDirCursor::PassSuspectSector() {
  const bool endMark = At(position_)[0] == kFatNameEnd;
  if (endMark && !options_.pastEndMark) return Finish(kFsOk);
  if (Limited() && position_ >= cluster_) return Finish(kFsOk);
  if (OwnDotPairAt(position_)) return Finish(kFsOk);
  const int64_t clusterEnd = std::min<int64_t>(position_ + cluster_, dirSize_);
  for (int64_t s = position_ + sector_; s < clusterEnd; s += sector_) {
    if (s >= bufferEnd_ && !Fill(s, clusterEnd)) return false;
    if (Unread(s)) continue;
    bool passed = false;
    bool dotPair = false;
    TestSector(s, passed, dotPair);
    if (passed && !dotPair) {
      position_ = s;
      sectorOk = true;
      return true;
    }
  }
  return Finish(kFsOk);
}

bool FatDirCursor::LoadFat() {
  if (finished) return false;
  if (position_ >= dirSize_ || BeyondLimit()) return Finish(kFsOk);
  if (position_ % sector_ == 0) {
    if (!PassUnread()) return false;
    bool dotPair = false;
    TestSector(position_, sectorOk, dotPair);
    const bool endMark = At(position_)[0] == kFatNameEnd;
    // Away from a cluster start, and in the fixed root, a sector that failed the test is not
    // skipped: its entries come out with a score 2 lower.
    const bool suspect = !sectorOk || dotPair || (endMark && (!options_.pastEndMark || Limited()));
    if (suspect && position_ % cluster_ == 0 && !fixedRoot_ && !PassSuspectSector()) return false;
  }
  // Read only now, as PassSuspectSector may have moved position_.
  const uint8_t* e = At(position_);
  if (e[0] == kFatNameEnd) {
    if (!options_.pastEndMark || (Limited() && position_ >= cluster_)) return Finish(kFsOk);
    // From here BeyondLimit can end a limited walk: with 2048-byte clusters and an end mark at 96,
    // an entry at 128 is delivered and one at 2048 is not.
    endSeen_ = true;
  }
  DeliverFat();
  return true;
}

void FatDirCursor::DeliverFat() {
  const uint8_t* e = At(position_);
  std::memcpy(current_, e, kFatDirEntryBytes);
  realEntry = e[0] != kFatNameEnd && !FatIsLongNameEntry(e);
  record = FatEntryRecord{};
  std::memcpy(record.entry, e, kFatDirEntryBytes);
  entryPosition = position_;
  deleted = realEntry && e[0] == kFatNameDeleted;
  systemEntry = false;
  score = 0;
  longNameLength = 0;
  longName[0] = 0;
  if (realEntry) {
    // checksum_ and firstChar_ still describe the entry before this one, which is why they are
    // replaced only at the end.
    score = FatCheckDirEntry(e, options_.highestCluster, checksum_, firstChar_) - (sectorOk ? 0 : 2);
    const bool directory = e[fat_entry::kAttributes] & kFatAttrDirectory;
    if (!directory) record.validSize = record.allocatedSize = LoadLe32(e + fat_entry::kSize);
    // A long name belongs to the entry only when its checksum says so;
    // otherwise it is left over from another (deleted) entry.
    if (nameLength_ > 0 && checksum_ == FatShortNameChecksum(e, firstChar_)) {
      longNameLength = nameLength_;
      std::copy(name_, name_ + nameLength_ + 1, longName);
    }
  }
  const FatLfnInfo info = FatLfnEntryInfo(e);
  checksum_ = info.checksum;
  firstChar_ = info.firstChar;
}

// Parts lie in the directory last one first, so each goes in front of the text gathered so far.
// For "report of may.txt" the first entry gives ".txt"; the second gives 13 units, the 4 move up
// to index 13, and the length is 17.
void FatDirCursor::GatherLongName(const uint8_t* e) {
  char16_t units[fat_lfn::kCharsPerEntry];
  FatLfnEntryChars(e, units);
  const int nul = int(std::find(units, units + fat_lfn::kCharsPerEntry, char16_t(0)) - units);
  const uint8_t sequence = e[fat_lfn::kSequence];
  int keep = nameLength_;
  // The deleted mark E5h has the last-part bit set as well; the kNeverSet test stops it from
  // restarting the name at each part.
  if ((sequence & fat_lfn::kLastPart) && !(sequence & fat_lfn::kNeverSet)) keep = 0;
  // A deleted chain has lost its sequence numbers: an entry of another
  // checksum starts a chain of its own.
  if (e[fat_lfn::kChecksum] != nameChecksum_) keep = 0;
  nameChecksum_ = e[fat_lfn::kChecksum];
  // Up to 242 units plus a new part of 13 make 255. From 243 on the tail is cut: with 19 parts
  // gathered, 247 drops to 234, and the twentieth part brings it back to 247.
  if (keep >= kLongNameCutFrom) {
    keep = keep / fat_lfn::kCharsPerEntry * fat_lfn::kCharsPerEntry;
    if (keep >= kLongNameMaxParts * fat_lfn::kCharsPerEntry) keep -= fat_lfn::kCharsPerEntry;
  }
  // A NUL ends the name inside this part, so text gathered before it cannot follow.
  if (nul < fat_lfn::kCharsPerEntry) keep = 0;
  std::memmove(name_ + nul, name_, sizeof(char16_t) * size_t(keep));
  std::copy(units, units + nul, name_);
  nameLength_ = nul + keep;
  name_[nameLength_] = 0;
}

bool FatDirCursor::Advance() {
  if (finished || !reader_) return false;
  if (reader_->IsExfat()) return LoadExfat();
  // current_ is the entry just delivered; its part must be gathered before LoadFat overwrites it.
  // Any other entry clears the name, so parts reach only the entry directly behind them.
  if (FatIsLongNameEntry(current_) && current_[0] != kFatNameEnd) {
    GatherLongName(current_);
  } else {
    nameLength_ = 0;
    name_[0] = 0;
  }
  position_ += kFatDirEntryBytes;
  return LoadFat();
}

bool FatDirCursor::LoadExfat() {
  for (;;) {
    if (finished) return false;
    if (!PassUnread()) return false;
    const uint8_t* e = At(position_);
    if (e[0] == kExfatTypeEnd) {
      if (!options_.pastEndMark || (Limited() && position_ >= cluster_)) return Finish(kFsOk);
      // A file set or system entry directly behind the mark gets kFatNameEnd as its first byte; an
      // entry of another type clears the flag.
      afterEnd_ = endSeen_ = true;
      position_ += kExfatEntryBytes;
      continue;
    }
    const uint8_t type = ExfatEntryType(e);
    if (type == kExfatTypeFile) return DeliverExfatSet();
    if (type == kExfatTypeBitmap || type == kExfatTypeUpcase) {
      DeliverExfatSystem(e);
      position_ += kExfatEntryBytes;
      return true;
    }
    afterEnd_ = false;
    position_ += kExfatEntryBytes;
  }
}

bool FatDirCursor::DeliverExfatSet() {
  const uint8_t* file = At(position_);
  const bool inUse = ExfatEntryInUse(file);
  const bool afterEnd = afterEnd_;
  afterEnd_ = false;
  // All that is needed from file is taken before the loop, as a Fill there puts other bytes under
  // the pointer.
  record = FatEntryRecord{};
  ExfatFillFromFileEntry(file, record);
  entryPosition = position_;
  longNameLength = 0;
  longName[0] = 0;
  // The limit counts the file entry too: 608 / 32 is 19 entries, enough for the file entry, the
  // stream entry and 17 name entries.
  const int64_t limit = std::min(position_ + kExfatSetBytes, dirSize_);
  for (position_ += kExfatEntryBytes; position_ < limit; position_ += kExfatEntryBytes) {
    if ((position_ < bufferStart_ || position_ >= bufferEnd_) && !Fill(position_, dirSize_)) return false;
    if (Unread(position_)) break;
    const uint8_t* s = At(position_);
    const uint8_t type = ExfatEntryType(s);
    // A live secondary does not join a deleted file entry, nor the reverse. position_ stays on the
    // entry that ended the set, and LoadExfat looks at it next.
    if ((type != kExfatTypeStream && type != kExfatTypeName) || ExfatEntryInUse(s) != inUse) break;
    if (type == kExfatTypeStream)
      ExfatFillFromSecondary(s, record);
    else if (longNameLength <= kExfatNameAppendMax)
      longNameLength = ExfatAppendNameEntry(s, longName, longNameLength);
  }
  if (afterEnd) record.entry[0] = kFatNameEnd;
  deleted = !inUse;
  systemEntry = false;
  realEntry = true;
  sectorOk = true;
  score = 1;
  return true;
}

void FatDirCursor::DeliverExfatSystem(const uint8_t* e) {
  record = FatEntryRecord{};
  ExfatEntrySetToFatEntry({e, kExfatEntryBytes}, record, longName, &longNameLength);
  if (afterEnd_) record.entry[0] = kFatNameEnd;
  afterEnd_ = false;
  entryPosition = position_;
  deleted = !ExfatEntryInUse(e);
  systemEntry = true;
  realEntry = true;
  sectorOk = true;
  score = 1;
  const uint32_t cluster = LoadLe32(e + exfat_entry::kFirstCluster);
  // Walking the root teaches the reader its bitmap and up-case clusters; a value already known is
  // kept, so the first live entry wins.
  if (!rootDirectory_ || deleted || cluster < 2) return;
  uint32_t& remembered = ExfatEntryType(e) == kExfatTypeBitmap ? reader_->bitmapCluster : reader_->upcaseCluster;
  if (!remembered) remembered = cluster;
}

int64_t FatFindEntryByCluster(FatReader& reader, uint64_t cluster, const ExtentList& list, FatEntryRecord* record,
                              char16_t* longName, int* nameLength) {
  FatDirCursorOptions options;
  options.chunkSize = reader.source.TransferChunkBytes();
  FatDirCursor cursor;
  if (!cursor.Open(reader, list, options)) return -1;
  const bool fat32 = reader.params.fatType == kFatType32;
  int64_t found = -1;
  FatEntryRecord deletedRecord;
  char16_t deletedName[kFatLongNameMax + 1] = {};
  int deletedLength = 0;
  auto keep = [&](const FatEntryRecord& r, const char16_t* name, int length) {
    if (record) *record = r;
    if (longName) std::copy(name, name + length + 1, longName);
    if (nameLength) *nameLength = length;
  };
  do {
    // continue in a do-while goes to the condition, so Advance still runs.
    if (!cursor.realEntry) continue;
    const uint32_t first = FatDirEntryFirstCluster(cursor.record.entry);
    if (!cursor.deleted) {
      if (first != cluster) continue;
      keep(cursor.record, cursor.longName, cursor.longNameLength);
      return cursor.entryPosition / int64_t(kFatDirEntryBytes);
    }
    // Looking for cluster 65576 (10028h), a deleted entry that holds only 40 (28h) matches by its
    // low word.
    const bool lostHigh = fat32 && (first >> 16) == 0 && (first & 0xFFFF) == (cluster & 0xFFFF);
    // The first deleted match is copied aside and the walk goes on, since a live entry further on
    // wins and Advance overwrites the cursor's fields.
    if (found < 0 && (first == cluster || lostHigh)) {
      found = cursor.entryPosition / int64_t(kFatDirEntryBytes);
      deletedRecord = cursor.record;
      std::copy(cursor.longName, cursor.longName + cursor.longNameLength + 1, deletedName);
      deletedLength = cursor.longNameLength;
    }
  } while (cursor.Advance());
  if (found >= 0) keep(deletedRecord, deletedName, deletedLength);
  return found;
}

}  // namespace zova

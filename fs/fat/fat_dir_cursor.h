#pragma once
// Walks the entries of one FAT or exFAT directory in order through the
// reader, built for damaged and deleted directories: every entry comes with
// a score, long names travel with the short entry after them, sectors that
// do not look like directory sectors are skipped within their cluster, and
// the walk can go on past the end mark. exFAT entry sets come out as one
// FAT-form entry with their name, so that the code above handles one form.
#include <cstdint>
#include <memory>
#include <vector>

#include "fs/fat/fat_entry_record.h"
#include "fs/fat/fat_lfn.h"
#include "fs/fat/fat_reader.h"

namespace zova {

struct FatDirCursorOptions {
  int64_t expectedParent = -1;  // a subdirectory's ".." must name it; -1 no check
  DevIoFlags flags = {};
  uint64_t highestCluster = 0;  // 0: the reader's
  bool pastEndMark = false;     // entries after a first byte 00h are delivered too
  bool firstClusterOnly = false;  // with pastEndMark: only inside the first cluster
  uint32_t chunkSize = 0;         // 0: the sector size, at least 4096 bytes
};

class FatDirCursor {
 public:
  FatDirCursor() = default;
  FatDirCursor(const FatDirCursor&) = delete;
  FatDirCursor& operator=(const FatDirCursor&) = delete;
  ~FatDirCursor() { Close(); }

  // True with the first entry loaded. False with status kFsNotMapped (an
  // empty directory, or a subdirectory whose "." and ".." do not fit),
  // kFsNoMemory, kFsAtEnd (nothing could be read) or a read's abort. The
  // list must outlive the cursor.
  bool Open(FatReader& reader, const ExtentList& list, const FatDirCursorOptions& options);
  // The next entry; false at the end (status 0 at the end of the data,
  // kFsAtEnd when a read delivered nothing, kFsAborted when the user stopped
  // a read).
  bool Advance();
  void Close();

  // The delivered entry.
  int64_t entryPosition = 0;  // byte offset in the directory (an exFAT set's first entry)
  FatEntryRecord record;
  bool deleted = false;
  bool systemEntry = false;  // exFAT allocation bitmap and up-case table
  char16_t longName[kFatLongNameMax + 1] = {};
  int longNameLength = 0;
  bool realEntry = false;  // neither a long-name entry nor an end mark
  bool sectorOk = true;    // its sector passed the directory-sector test
  int score = 0;           // -3..2: the entry score, lowered by 2 in a sector that failed
  bool finished = false;
  FsStatus status = kFsOk;
  // The byte offsets of the directory's sectors that could not be read, in
  // order: their entries are lost, the walk goes on behind them.
  std::vector<int64_t> unreadSectors;

 private:
  void Reset();
  bool Fill(int64_t position, int64_t end);
  // A read of several sectors failed: each is read alone, the unreadable
  // ones zeroed and noted. False when the user stopped a read.
  bool FillBySectors(int64_t start, int64_t n);
  bool Unread(int64_t position) const;
  // Past the unreadable sectors at the position; false when the walk ends.
  bool PassUnread();
  const uint8_t* At(int64_t position) const { return buffer_.get() + (position - bufferStart_); }
  bool Finish(FsStatus s);
  bool LoadFat();
  bool LoadExfat();
  // The sector at the position after the test failed; false when the walk
  // ends there.
  bool PassSuspectSector();
  bool OwnDotPairAt(int64_t position) const;
  void TestSector(int64_t position, bool& passed, bool& dotPair) const;
  void DeliverFat();
  void GatherLongName(const uint8_t* entry);
  bool DeliverExfatSet();
  void DeliverExfatSystem(const uint8_t* entry);
  bool Limited() const { return options_.pastEndMark && options_.firstClusterOnly; }
  // Entries past an end mark are read only inside the first cluster when
  // the walk is limited to it.
  bool BeyondLimit() const { return Limited() && endSeen_ && position_ >= cluster_; }

  FatReader* reader_ = nullptr;
  const ExtentList* list_ = nullptr;
  FatDirCursorOptions options_;
  uint32_t sector_ = 0;
  uint32_t cluster_ = 0;
  int64_t dirSize_ = 0;
  uint32_t chunk_ = 0;
  bool fixedRoot_ = false;
  bool rootDirectory_ = false;
  std::unique_ptr<uint8_t[]> buffer_;
  int64_t bufferStart_ = 0;
  int64_t bufferEnd_ = 0;
  int64_t position_ = 0;
  uint8_t current_[kFatDirEntryBytes] = {};
  // FAT: the long name gathered so far and what the last long-name entry said.
  char16_t name_[kFatLongNameMax + 1] = {};
  int nameLength_ = 0;
  uint8_t nameChecksum_ = 0;  // of the long-name entries gathered
  uint16_t checksum_ = kFatNoChecksum;
  uint8_t firstChar_ = 0;
  // exFAT: whether the entry before was an end mark.
  bool afterEnd_ = false;
  bool endSeen_ = false;  // an end mark was passed
};

// The index (byte offset / 32) of the entry in a directory whose first
// cluster is `cluster`: the first live one, else the first deleted one (on
// FAT32 also by the low word alone when its high word is 0); -1 for none.
// record, longName (kFatLongNameMax + 1 units) and nameLength are optional.
int64_t FatFindEntryByCluster(FatReader& reader, uint64_t cluster, const ExtentList& list, FatEntryRecord* record,
                              char16_t* longName, int* nameLength);

}  // namespace zova

#pragma once
// What the layers below a file system know of it without naming it: the
// facts its own folder gives, reached by type code through the module the
// file system registers (FsModuleRegister). A type without a registered
// module, or with a module that gives none, has no facts.
#include <cstdint>
#include <span>

#include "partition/fs_type.h"
#include "partition/guid.h"
#include "partition/start_guess.h"

namespace zova {

struct FsFacts {
  FsTypeCode type = kFsRaw;
  const char* name = "";     // UTF-8, as the partition lists show the file system
  int32_t scanKind = 0;      // the scanner that finds the file system; 0 none
  uint32_t paramsSize = 0;   // of the parameter record its module fills
  // A scan log may open with its scanner's section: the log of the file
  // system's own, older search (the device lines follow the header).
  bool ownSearchLog = false;

  // What the partition code asks.
  // Bytes from the volume's start to its boot record or superblock.
  int64_t headerOffset = 0;
  // Its boot record ends in 55h AAh: behind an MBR's filter a sector
  // without the signature is not read as one.
  bool bootSignature = false;
  // Where it keeps the backup of its boot record, as the search for lost
  // partitions looks for it; each place 0 or empty when it keeps none there.
  struct BackupRecord {
    int64_t sectorsAfterStart = 0;                  // that many of the volume's sectors after its start
    std::span<const int64_t> bytesAfterStart = {};  // these distances after its start, tried in order
    bool inLastSector = false;                      // the sector before the volume's end
    int64_t bytesBeforeEnd = 0;                     // that many bytes before the volume's end
  };
  BackupRecord backup = {};
  // The size its boot record gives leaves out the backup sector after it: a
  // partition shortened to the volume keeps that sector.
  bool sizeExcludesBackup = false;
  // The partition classes (kFsClass...) a volume of it may fill.
  std::span<const FsTypeCode> fitsClasses = {};
  // The MBR type bytes, GPT type GUIDs and Apple partition map types that
  // name it alone.
  std::span<const uint8_t> mbrTypes = {};
  std::span<const GuidBytes> gptTypes = {};
  std::span<const char* const> appleTypes = {};
  // The type a partition made for one of its volumes gets (an MBR type byte
  // or kTypeApfs; 0 none, -1 refused), unless a function decides it from
  // the volume's boot sector (null when unreadable) and the partition's size.
  int32_t createdPartitionType = 0;
  using CreatedPartitionTypeFn = int32_t (*)(const uint8_t* bootSector, int64_t partitionBytes);
  CreatedPartitionTypeFn createdPartitionTypeOf = nullptr;
  // "Write Boot Sectors" can give its volumes the boot code of the image files.
  bool takesBootCode = false;
  // The bytes of its boot record that a restore from the copy writes; 0: one
  // 512-byte sector.
  uint32_t bootRecordBytes = 0;
  // Makes a read copy of the boot record the primary one again (its own
  // position and group fields, its checksum); null: it is one as it stands.
  using PatchBootCopyFn = void (*)(uint8_t* record, uint32_t bytes, int64_t primaryOffset);
  PatchBootCopyFn patchBootCopy = nullptr;
  // Settles where a volume found by a boot record that does not fix its
  // start begins; null: the boot record fixes it.
  StartGuessFn startGuess = nullptr;

  // What the disk editor asks.
  // The kind its boot sector or header is in the editor's search for
  // special sectors (a place in the search's list); 0 none, the kinds 0 and
  // 1 being the MBR's.
  int32_t specialSectorKind = 0;

  // What the scan engine asks.
  // Its scanner's short name, as fsdump takes and prints it ("ntfs"); ""
  // none.
  const char* scanName = "";
  // Its place among the file-system boxes of the Scan Parameters dialog, 0
  // first; -1 none.
  int32_t scanBox = -1;
  // The dialog says that the raw search improves what its scanner finds.
  bool rawSearchHelps = false;
  // The disks its scanner is chosen for by their size in bytes when their
  // partitions leave the choice open (0: not by that rule).
  struct ScanGuess {
    bool smallDisk = false;     // a small disk
    int64_t removableUpTo = 0;  // removable media of at most this size
    int64_t removableFrom = 0;  // removable media of at least this size
    int64_t diskFrom = 0;       // any disk of at least this size
  };
  ScanGuess scanGuess = {};
  // A volume of it smaller than this (bytes) on a much larger disk or range
  // is a boot or service partition, which says nothing of the rest; 0 none.
  int64_t serviceVolumeBelow = 0;
  // The header of its own oldest search log, whose scan_range= counts the
  // log's sectors rather than bytes; null none.
  const char* sectorRangeLogHeader = nullptr;
  // Its scanner's fragment records carry their own class words: the FS
  // Fragments list shows them flat.
  bool flatFragmentList = false;
  // The FS Fragments dialog offers the unmarking of duplicate and of
  // intersecting fragments and of the base table's, which its scanner does.
  bool fragmentUnmarking = false;
  // Titles of the FS Fragments dialog's seven class boxes as message ids, in
  // box order; 0 leaves a box without a class (disabled). Empty: the
  // common titles.
  std::span<const uint16_t> fragmentClassTitles = {};
  // A record of its own numbered table, as the RAID calculation reads it.
  struct NumberedRecord {
    bool signature = false;  // the bytes begin with such a record's signature
    uint32_t number = 0;     // the number it holds
    uint32_t bytes = 0;      // the size its header gives; 0 when unsound
  };
  using NumberedRecordReader = NumberedRecord (*)(std::span<const uint8_t> bytes);
  // Reads the record at the start of the bytes; the RAID calculation orders
  // stripes by runs of them. Null none.
  NumberedRecordReader raidRecord = nullptr;

  // What the volume core and the recovery ask.
  // A merge may join a node already attached in the tree to another of its
  // key: the file system's keys name one object wherever it was found.
  bool mergesAttachedNodes = false;
  // Its items carry no DOS attributes: recovered files get the archive bit.
  bool noDosAttributes = false;
  // Its encrypted files are recovered in their raw, still encrypted form.
  bool encryptedFilesRaw = false;
};

// The facts of the module registered for a type, else null.
const FsFacts* FsFactsOf(FsTypeCode type);
// The facts of the registered file system its scanner kind finds, else
// null (and for kind 0).
const FsFacts* FsFactsOfScanKind(int32_t kind);

}  // namespace zova

#pragma once
// What the words of an NTFS volume's tree mean. A node's keys are the MFT
// record number and the sequence number (bit 16 set for a node that gathers
// the records of one file by key); its code word holds where its record
// comes from (a RecordSource) and its value the record index there, or the
// position of the index entry that named it. A listing entry's word holds
// the RecordSource with the tree's flag bits above it, its value the record
// index, and its third word tells which attribute of the record the entry
// shows (a stream selector or a name reference).
#include <cstdint>

#include "volume/vfs_types.h"

namespace zova {

// RecordSource: 25 bits.
constexpr int32_t kNtfsSourceMft = 0;
constexpr int32_t kNtfsSourcePlaceholder = kVfsCodePlaceholder;  // known only as someone's parent
constexpr int32_t kNtfsSourceIndex = kVfsCodeAbsorbable;  // known only from its parent's $I30 entry
constexpr bool NtfsSourceFits(int64_t source) { return source >= 0 && source <= kVfsCodeMask; }
// Found record run k is source k + 1; rest run k is kNtfsSourceRestFirst + k.
constexpr int32_t kNtfsSourceFoundFirst = 1;
constexpr int32_t kNtfsSourceRestFirst = 0x1000000;
// The sources each kind may take: the codes from kVfsCodeNamedEntry up mean
// something else.
constexpr int64_t kNtfsFoundSourcesMax = kNtfsSourceRestFirst - kNtfsSourceFoundFirst;
constexpr int64_t kNtfsRestSourcesMax = int64_t(kVfsCodeNamedEntry) - kNtfsSourceRestFirst;

// The second key's flag of a node keyed by the file it gathers.
constexpr int32_t kNtfsGatheredKey = 0x10000;
constexpr int32_t kNtfsSequenceMask = 0xFFFF;

// StreamSelector, the third word of an entry and the stream of an item:
// 0 the main data; by attribute id; by the attribute's offset in its record;
// the main data beside a second attribute (the $FILE_NAME the entry names).
constexpr uint32_t kNtfsStreamById = 0x20000;
constexpr uint32_t kNtfsStreamByOffset = 0x40000;
constexpr uint32_t kNtfsStreamBeside = 0x80000;
constexpr uint32_t kNtfsStreamIdMask = 0x1FFFF;
constexpr uint32_t kNtfsStreamOffsetMask = 0x3FFFF;
// A stream that its record's attribute list holds in an extension record
// (no offset of the base record names it): by its place among the file's
// streams in the attribute table.
constexpr uint32_t kNtfsStreamListed = 0x100000;
constexpr uint32_t kNtfsStreamKindMask = kNtfsStreamById | kNtfsStreamByOffset | kNtfsStreamBeside | kNtfsStreamListed;

// Name-reference bits of the nameless record items.
constexpr uint32_t kNtfsItemFirstSegment = 0x1;
constexpr uint32_t kNtfsItemHasClusters = 0x2;
constexpr uint32_t kNtfsItemNamed = 0x4;
// The item of a named record that its folder "[name]" holds (above the
// stream selector's kind bits).
constexpr uint32_t kNtfsItemInBracket = 0x200000;
constexpr uint32_t kNtfsItemFolderInBracket = 0x400000;  // the record is a folder

// Entry word bits of the NTFS items (the tree's own bits are in vfs_types.h).
constexpr uint32_t kNtfsEntryStream = 0x04000000;  // an alternate data stream of a file

// Records 0..11 are the metafiles; 12..23 are reserved.
constexpr int64_t kNtfsLastMetaRecord = 11;
constexpr int64_t kNtfsLastReservedRecord = 23;
constexpr int32_t kNtfsRootRecord = 5;
// Record numbers -16..-1 of a damaged reference stand for "no parent".
constexpr int32_t kNtfsNoParent = -4;
constexpr int32_t kNtfsNoParentDir = -17;

constexpr int32_t NtfsNormaliseRecordNumber(int32_t n) { return n >= -16 && n <= -1 ? kNtfsNoParent : n; }

}  // namespace zova

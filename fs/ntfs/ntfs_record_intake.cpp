// One FILE record into the volume's tree: directories as nodes under their
// parents, files as entries of their parents' nodes (one per name that is
// not a DOS alias of another), alternate data streams as entries beside
// their file, and records without a name but with data as nameless items
// in a node keyed by the record. The check mode reads a record again only
// to name the node that gathers its items: the record's own node becomes a
// folder "[name]" in the record's folder, and nothing else is added.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "base/checked_math.h"
#include "base/endian.h"
#include "fs/common/ntfs_record.h"
#include "fs/ntfs/ntfs_attr.h"
#include "fs/ntfs/ntfs_attr_list.h"
#include "fs/ntfs/ntfs_attr_walk.h"
#include "fs/ntfs/ntfs_item_info.h"
#include "fs/ntfs/ntfs_names.h"
#include "fs/ntfs/ntfs_tree_words.h"
#include "fs/ntfs/ntfs_volume.h"
#include "volume/vfs_insert.h"
#include "volume/vfs_link.h"

namespace zova {
namespace {

constexpr uint64_t kRecordNumberMask = 0xFFFFFFFFFFFFull;
constexpr int kSequenceShift = 48;
constexpr uint8_t kNameSpaceDos = 2;
constexpr int64_t kShiftStride = 512;
// The name's characters that fit behind its value offset in the record.
constexpr int64_t kNameTailBytes = 0x42;
constexpr char16_t kBracketOpen = u'[';
constexpr char16_t kBracketClose = u']';

// An alternate stream of the record and where its item finds it.
struct SeenStream {
  uint32_t selector = 0;
  bool efs = false;
  bool named = false;  // a named $DATA
};

// One $FILE_NAME of the record.
struct SeenName {
  bool valid = false;
  std::u16string name;
  int32_t parent = -1;
  int32_t parentSeq = 0;
  uint32_t offset = 0;  // of the attribute in the record
  uint8_t space = 0;
};

// The intake of one record.
class RecordIntake {
 public:
  RecordIntake(NtfsVolume& v, std::span<uint8_t> r, bool checkOnly, int32_t index, int32_t source, int64_t position)
      : v_(v), r_(r), checkOnly_(checkOnly), index_(index), source_(source), position_(position) {}

  void Run(int64_t number);

 private:
  bool Accepted() const;
  void TakeAttribute(std::span<uint8_t> a);
  void TakeFileName(std::span<uint8_t> a);
  void TakeName(std::span<const uint8_t> value, uint32_t offset, int64_t fits);
  void TakeListed();
  void OpenListedTable(NtfsAttrTable& table);
  void TakeData(std::span<uint8_t> a);
  void Emit(const SeenName& n);
  void AddExtraStreams();
  void AddRecordItem(int32_t bracket);
  int32_t AddBracketFolder();
  bool InMftRange() const;

  NtfsVolume& v_;
  std::span<uint8_t> r_;
  bool checkOnly_;
  int32_t index_;
  int32_t source_;
  int64_t position_;

  bool inUse_ = false;
  bool directory_ = false;
  bool extension_ = false;
  int32_t number_ = -1;
  int32_t sequence_ = 0;
  uint32_t dirFlags_ = 0;
  uint32_t itemFlags_ = 0;
  VfsDatePair dates_;

  bool named_ = false;
  bool incomplete_ = false;
  bool ignored_ = false;  // check mode: the record cannot name its node
  bool listed_ = false;  // the record has an attribute list
  bool hasData_ = false;
  bool dataSeen_ = false;  // a file's data stream was met
  bool dataNonEmpty_ = false;
  bool dataClusters_ = false;
  bool firstSegment_ = false;
  std::vector<SeenStream> extraStreams_;
  SeenName kept_;
  SeenName held_;
  int32_t keptNode_ = -1;  // the parent node of the kept name
  int32_t lastParent_ = INT32_MIN;
  int32_t lastParentSeq_ = 0;
  int32_t parentNode_ = -1;
  int32_t dirNode_ = -1;
};

bool RecordIntake::Accepted() const {
  switch (v_.vfsOptions.recordSelection) {
    case kNtfsSelectAll: return true;
    case kNtfsSelectInUse: return inUse_;
    case kNtfsSelectFreeAndDirs: return directory_ || !inUse_;
    default: return false;
  }
}

bool RecordIntake::InMftRange() const {
  const NtfsVfsOptions& o = v_.vfsOptions;
  return (o.mftFirst == 0 || number_ >= o.mftFirst) && (o.mftEnd == 0 || number_ < o.mftEnd);
}

void RecordIntake::Emit(const SeenName& n) {
  if (n.parent != lastParent_ || n.parentSeq != lastParentSeq_) {
    lastParent_ = n.parent;
    lastParentSeq_ = n.parentSeq;
    parentNode_ = -1;
  }
  const VfsName name{n.name.data(), uint8_t(std::min<size_t>(n.name.size(), kVfsNameMaxLength)), n.space};
  NtfsPlacement p;
  p.parentRecord = n.parent;
  p.parentKey2 = n.parentSeq;
  p.record = number_;
  p.key2 = sequence_;
  p.value = index_;
  p.dates = &dates_;
  if (directory_) {
    p.word = uint32_t(source_);
    p.flags = dirFlags_;
    p.name = &name;
    const int32_t node = NtfsAddDirNode(v_, parentNode_, p);
    const bool keepFirst = dirNode_ >= 0 && !(v_.Flags(dirNode_) & kVfsSuperseded) && kept_.space != kNameSpaceDos;
    if (node >= 0 && !keepFirst) dirNode_ = node;
  } else if (!checkOnly_) {
    p.word = itemFlags_;
    p.nameRef = n.offset | kNtfsStreamBeside;
    NtfsAddFileEntry(v_, parentNode_, p);
    ++v_.walk.fileItems;
  }
  if (!kept_.valid || kept_.space == kNameSpaceDos) {
    kept_ = n;
    keptNode_ = parentNode_;
  }
  if (held_.valid && held_.parent == n.parent && &held_ != &n) held_.valid = false;
  named_ = true;
}

void RecordIntake::TakeFileName(std::span<uint8_t> a) {
  if (!NtfsIsFileNameAttr(a)) return;
  // A name cut by the record's end keeps the characters that fit.
  const int64_t valueAt = (a.data() - r_.data()) + NtfsAttrValueOffset(a);
  const int64_t fits = std::max<int64_t>(0, (int64_t(r_.size()) - valueAt - kNameTailBytes) / 2);
  TakeName(NtfsAttrValue(a), uint32_t(a.data() - r_.data()), fits);
}

void RecordIntake::TakeName(std::span<const uint8_t> value, uint32_t offset, int64_t fits) {
  const bool rootCopy = directory_ && number_ == kNtfsRootRecord && sequence_ == kNtfsRootRecord &&
                        source_ != kNtfsSourceMft;
  if (rootCopy && !v_.vfsOptions.includeTechRecords) return;
  int64_t times[4];
  for (int i = 0; i < 4; ++i) times[i] = int64_t(LoadLe64(value.data() + 8 + 8 * size_t(i)));
  dates_ = NtfsDateRange(times);
  SeenName n;
  n.valid = true;
  n.name = NtfsFileNameText(value);
  if (int64_t(n.name.size()) > fits) n.name.resize(size_t(fits));
  const uint64_t parent = LoadLe64(value.data() + kNtfsFileNameParentAt);
  n.parent = NtfsNormaliseRecordNumber(int32_t(uint32_t(parent & kRecordNumberMask)));
  n.parentSeq = int32_t(parent >> kSequenceShift);
  n.offset = offset;
  n.space = value[kNtfsFileNameSpaceAt];
  if (n.space == kNameSpaceDos) {
    const bool alias = n.parent == lastParent_ || (kept_.valid && n.parent == kept_.parent) ||
                       (held_.valid && n.parent == held_.parent);
    if (alias) return;
    if (held_.valid) Emit(held_);
    held_ = n;
    return;
  }
  Emit(n);
}

void RecordIntake::OpenListedTable(NtfsAttrTable& table) {
  NtfsReader& reader = v_.Reader();
  FsStatus status = kFsOk;
  std::vector<uint8_t> base(r_.begin(), r_.end());
  NtfsAttrTableInit(table, &reader, reader.device, status, ReadOptions{}, true, {}, kFsOk, true, int32_t(r_.size()),
                    std::move(base), NtfsRecordRef{position_, position_ < 0 ? uint32_t(number_) : kNtfsNoRecord});
}

// What a record's attribute list moved to its extension records is read
// through the list: its names when the base record holds none (their
// entries name no offset, so the description picks the name by the
// folder), and the streams held there, found again by their place among
// the file's streams.
void RecordIntake::TakeListed() {
  NtfsAttrTable table;
  OpenListedTable(table);
  std::array<uint8_t, kNtfsFileNameValueBytes> value{};
  int32_t ordinal = 0;
  for (size_t i = 0; i < table.entries.size(); ++i) {
    const NtfsAttrEntry& e = table.entries[i];
    if (NtfsAttrIsExtraStream(e)) {
      if (!NtfsRecordRefEqual(e.record, table.baseRecord))
        extraStreams_.push_back({kNtfsStreamListed | uint32_t(ordinal), e.type == kNtfsAttrLoggedUtility,
                                 e.type == kNtfsAttrData});
      ++ordinal;
      continue;
    }
    if (named_ || e.type != kNtfsAttrFileName || e.continuation) continue;
    value.fill(0);
    if (!NtfsReadFileName(table, int32_t(i), value, ReadOptions{})) continue;
    TakeName(value, 0, kVfsNameMaxLength);
  }
}

void RecordIntake::TakeData(std::span<uint8_t> a) {
  hasData_ = true;
  int64_t clusters = 0;
  const int64_t size = NtfsAttrSizes(a, clusters);
  const bool first = NtfsAttrIsFirstSegment(a);
  // A file's data is its unnamed $DATA; named ones are its streams.
  if (!directory_ && !dataSeen_ && NtfsAttrNameLength(a) == 0) {
    dataSeen_ = true;
    if (size > 0 || clusters > 0) dataNonEmpty_ = true;
    if (clusters > 0) dataClusters_ = true;
    if (first) firstSegment_ = true;
    return;
  }
  if (first)
    extraStreams_.push_back({uint32_t(a.data() - r_.data()) | kNtfsStreamByOffset, false, NtfsAttrNameLength(a) > 0});
}

void RecordIntake::TakeAttribute(std::span<uint8_t> a) {
  const uint32_t type = NtfsAttrType(a);
  if (type == kNtfsAttrStandardInfo && NtfsIsStdInfoAttr(a)) {
    const std::span<const uint8_t> value = NtfsAttrValue(a);
    if (value.size() >= 32) {
      int64_t times[4];
      for (int i = 0; i < 4; ++i) times[i] = int64_t(LoadLe64(value.data() + 8 * size_t(i)));
      dates_ = NtfsDateRange(times);
    }
  } else if (type == kNtfsAttrAttributeList) {
    ignored_ = checkOnly_;
    incomplete_ = true;
    listed_ = true;
  } else if (type == kNtfsAttrFileName) {
    TakeFileName(a);
  } else if (type == kNtfsAttrData && !checkOnly_) {
    TakeData(a);
  } else if (type == kNtfsAttrLoggedUtility && !checkOnly_ && NtfsIsEfsAttr(a) && NtfsAttrIsFirstSegment(a)) {
    extraStreams_.push_back({uint32_t(a.data() - r_.data()) | kNtfsStreamByOffset, true, false});
  }
  if (NtfsAttrIsNonResident(a) && !incomplete_) {
    const uint32_t cluster = v_.Reader().clusterSize;
    const int64_t allocated = int64_t(LoadLe64(a.data() + kNtfsAttrAllocatedSizeAt));
    const int64_t covered = SaturatingMul(SaturatingAdd(NtfsAttrHighestVcn(a), int64_t(1)), int64_t(cluster));
    if (NtfsAttrLowestVcn(a) != 0 || allocated > covered) {
      incomplete_ = true;
      ignored_ = checkOnly_;
    }
  }
}

// Alternate data streams: beside the file under its name, or in the
// record's own node when it has none.
void RecordIntake::AddExtraStreams() {
  const bool accepted = v_.vfsOptions.recordSelection == kNtfsSelectAll ||
                        (v_.vfsOptions.recordSelection == kNtfsSelectInUse) == inUse_;
  if (extraStreams_.empty() || !InMftRange() || !accepted) return;
  bool added = false;
  for (const SeenStream& s : extraStreams_) {
    const bool namedData = s.named;
    uint32_t word = itemFlags_ | kNtfsEntryStream;
    if ((named_ && !directory_) || added) word |= kVfsEntryInvalid;
    if (s.efs) word |= kVfsEntryInvalid;
    NtfsPlacement p;
    p.word = word;
    p.value = index_;
    p.nameRef = s.selector;
    p.record = number_;
    p.dates = &dates_;
    ++v_.walk.fileItems;
    if (!kept_.valid) {
      int32_t node = -1;
      p.parentRecord = number_;
      p.parentKey2 = sequence_ | kNtfsGatheredKey;
      NtfsAddFileEntry(v_, node, p);
    } else if (namedData || v_.vfsOptions.includeTechRecords) {
      int32_t node = keptNode_;
      p.parentRecord = kept_.parent;
      p.parentKey2 = kept_.parentSeq;
      NtfsAddFileEntry(v_, node, p);
    } else {
      continue;
    }
    added = true;
  }
}

// The record's nameless item: for a record without a name whose data is
// not empty, in a node keyed by the record, which the assembly's tidy step
// places; for a record that is not whole, in its folder "[name]".
void RecordIntake::AddRecordItem(int32_t bracket) {
  if (bracket < 0) {
    if (named_ || extension_ || !dataNonEmpty_) return;
    if (number_ > kNtfsLastMetaRecord && number_ <= kNtfsLastReservedRecord) return;
  }
  NtfsPlacement p;
  p.parentRecord = number_;
  p.parentKey2 = sequence_ | kNtfsGatheredKey;
  p.record = number_;
  p.word = itemFlags_;
  p.value = index_;
  p.nameRef = (firstSegment_ ? kNtfsItemFirstSegment : 0) | (dataClusters_ ? kNtfsItemHasClusters : 0);
  if (bracket >= 0) p.nameRef |= kNtfsItemNamed | kNtfsItemInBracket | (directory_ ? kNtfsItemFolderInBracket : 0);
  p.dates = &dates_;
  int32_t node = bracket;
  NtfsAddFileEntry(v_, node, p);
  ++v_.walk.fileItems;
}

// A named record that is not whole here (an attribute list, data that
// goes on in other records): its own node, named "[name]" in the folder of
// its kept name, gathers its items. The folder, -1 when none.
int32_t RecordIntake::AddBracketFolder() {
  std::u16string text;
  text.reserve(kept_.name.size() + 2);
  text.push_back(kBracketOpen);
  text.append(kept_.name);
  if (text.size() >= kVfsNameMaxLength) text.resize(kVfsNameMaxLength - 1);
  text.push_back(kBracketClose);
  const VfsName name{text.data(), uint8_t(text.size()), kept_.space};
  NtfsPlacement p;
  p.parentRecord = kept_.parent;
  p.parentKey2 = kept_.parentSeq;
  p.record = number_;
  p.key2 = sequence_ | kNtfsGatheredKey;
  p.word = uint32_t(source_);
  p.value = index_;
  p.flags = dirFlags_;
  p.name = &name;
  p.dates = &dates_;
  int32_t parent = keptNode_;
  const int32_t node = NtfsAddDirNode(v_, parent, p);
  if (node < 0) return -1;
  const int32_t folder = VfsResolveAlias(v_, node);
  return v_.InRange(folder) ? folder : -1;
}

void RecordIntake::Run(int64_t number) {
  if (!NtfsSourceFits(source_) || r_.size() < kNtfsFileHeaderBytes) return;
  const int64_t start = v_.Reader().volumeStart;
  const int64_t shift = position_ < 0 ? 0 : ((position_ - start) % kShiftStride + kShiftStride) % kShiftStride;
  const uint32_t baseLow = LoadLe32(r_.data() + kNtfsFileBaseRef);
  const uint16_t baseSeq = LoadLe16(r_.data() + kNtfsFileBaseSequence);
  extension_ = baseLow != 0 || (baseSeq != 0 && shift == 0);
  const uint16_t flags = NtfsRecordFlags(r_);
  inUse_ = flags & kNtfsRecordInUse;
  directory_ = flags & kNtfsRecordDirectory;
  if (checkOnly_ && (extension_ || directory_)) return;
  if (!Accepted()) return;
  // Extension records hold further attributes of their base record, which
  // its attribute list names.
  if (extension_) return;
  if (number < 0) number = NtfsRecordOwnNumber(r_);
  if (number < 0 || number > INT32_MAX) return;
  number_ = int32_t(number);
  sequence_ = NtfsReferenceSequence(r_);
  if (!directory_ && number_ != 0 && !InMftRange()) return;
  if (!inUse_) {
    dirFlags_ |= kVfsRemoved;
    itemFlags_ |= kVfsEntryRemoved;
  }
  // Records found outside an MFT that has records show as found.
  if (source_ != kNtfsSourceMft && v_.Reader().mftRecordCount > 0) {
    dirFlags_ |= kVfsFound;
    itemFlags_ |= kVfsEntryFound;
  }
  itemFlags_ |= uint32_t(source_);
  NtfsAttrWalk w{r_};
  std::span<uint8_t> a = NtfsFirstAttrRecovering(w);
  if (w.damaged || w.notInUse) itemFlags_ |= kVfsEntryRemoved;
  for (; NtfsAttrWalkGoesOn(w) && !ignored_; a = NtfsNextAttr(w))
    if (!a.empty()) TakeAttribute(a);
  if (ignored_) return;
  if (listed_) TakeListed();
  if (held_.valid) {
    const SeenName held = held_;
    held_.valid = false;
    Emit(held);
  }
  if (checkOnly_) {
    if (!named_) return;
    incomplete_ = true;
  } else {
    AddExtraStreams();
  }
  // Extension records of this file lie in found fragments: its record
  // alone does not hold all of it.
  if (named_ && !directory_ && !incomplete_ &&
      std::binary_search(v_.walk.referenced.begin(), v_.walk.referenced.end(),
                         NtfsRecordPair{number_, uint16_t(sequence_)}))
    incomplete_ = true;
  AddRecordItem(kept_.valid && incomplete_ ? AddBracketFolder() : -1);
  if (directory_ && dirNode_ >= 0 && v_.vfsOptions.indxProcessing && (source_ == kNtfsSourceMft) == (position_ < 0))
    v_.walk.indexedDirectories.push_back({dirNode_, uint32_t(number_), position_, uint16_t(sequence_), inUse_});
}

}  // namespace

void NtfsVolume::NtfsTakeRecord(std::span<uint8_t> record, int64_t number, bool checkOnly, int32_t index,
                                int32_t source, int64_t position) {
  const std::span<uint8_t> r = record.first(std::min<size_t>(record.size(), Reader().mftRecordSize));
  RecordIntake(*this, r, checkOnly, index, source, position).Run(number);
}

}  // namespace zova

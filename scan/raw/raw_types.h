#pragma once
// The editable side of the raw type table: the signature definitions as the
// user sees and stores them, the display order of the types in their groups,
// the found-file lists and the rules that relate types to each other.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scan/raw_file_type.h"

namespace zova {

class DeviceScanState;

// Type numbers with a meaning of their own.
constexpr int32_t kRawRar = 3, kRawGif = 4, kRawJpg = 5, kRawPng = 6, kRawPdf = 7, kRawZip = 8, kRawMpeg = 9;
constexpr int32_t kRawZeroRuns = 10;
constexpr int32_t kRawFirstFileType = 11;
constexpr int32_t kRawGroupArchives = 107, kRawGroupOther = 114, kRawGroupRemoved = 115, kRawGroupSpec = 116;
constexpr int32_t kRawFirstGroup = 107;

// One stored signature. The offsets count from the file's start (for
// end-marker types backwards from the end of the data).
enum class RawSigCond : uint8_t { kOr = 0, kAnd = 1, kAndNot = 2 };
struct RawSignature {
  uint16_t type = 0;
  std::vector<uint8_t> bytes;
  int32_t offMin = 0;
  int32_t offMax = 0;
  std::vector<uint8_t> mask;  // empty: every bit of every byte compared
  RawSigCond cond = RawSigCond::kOr;
  int32_t length() const { return int32_t(bytes.size()); }
};

// The limits a signature is held to wherever it comes from (a file, a log,
// the editor): offsets 0 <= offMin <= offMax, offMax + length within the
// first 4096 bytes of the file, 1 to 512 bytes.
constexpr int32_t kRawSigMaxBytes = 512;
constexpr int32_t kRawSigReach = 4096;
bool RawSigBoundsValid(int32_t offMin, int32_t offMax, int32_t length);

constexpr int32_t kRawMaxSignatures = 1024;
constexpr int32_t kRawMaxDisplay = 1022;
// Type names in keys, logs and the editor.
constexpr int32_t kRawNameMax = 63;

struct RawTypeList {
  RawTypeTable* table = nullptr;
  std::vector<RawSignature> signatures;  // at most kRawMaxSignatures
  std::vector<uint16_t> order;           // the display order, at most kRawMaxDisplay
  int32_t mainCount = 0;                 // rows before "Removed" and "Spec."
  std::array<bool, kRawTypeSlots> edited = {};
  uint32_t optionMask = 0;
};

// A detached copy for the dialogs and signature files.
struct RawTypeSet {
  RawTypeTable table;
  RawTypeList list;
  RawTypeSet() { list.table = &table; }
  RawTypeSet(const RawTypeSet&) = delete;
  RawTypeSet& operator=(const RawTypeSet&) = delete;
};

// Size codes.
uint32_t RawSizeEncode(int64_t size);
int64_t RawSizeDecode(uint32_t code);

bool RawNameEquals(std::string_view a, std::string_view b);
// Whether a name can stand in the keys and lists of signature files and
// logs (no brackets, commas, quotes or control characters; 1 to 63 bytes).
bool RawNameWritable(std::string_view name);
// -1 none.
int32_t RawTypeFind(const RawTypeList& list, std::string_view name);
// 0 when not found and not created (or the table is full).
int32_t RawTypeFindOrAdd(RawTypeList& list, std::string_view name, bool create, bool* found);
bool RawTypeExcludedState(const DeviceScanState* state, int32_t type);
int32_t RawSortInsert(RawTypeList& list, int32_t group, int32_t type);
void RawSortAddLeftovers(RawTypeList& list);
void RawSigDeleteType(RawTypeList& list, int32_t type);
bool RawTypeListNeedsRescan(const RawTypeList& current, const RawTypeList& edited);
void RawTypeListPrepare(RawTypeList& target, RawTypeList& source, bool move,
                        bool replaceSignatures);
void RawTypeListFinishLoad(RawTypeList& list);

// Entries joined by single commas.
std::string RawExtListNormalize(std::string_view text);
void RawExtListRegister(DeviceScanState& state, int32_t type, std::string_view text, bool weak);

// Found entries that are not files.
bool RawTypeIsSpecial(const RawFileType& t);
bool RawSharedTypeEnabled(const RawTypeTable& table, int32_t type);
bool RawTypeMayContain(const RawTypeTable& table, int32_t outer, int32_t inner);
bool RawEndStaysArmedFor(int32_t endType, int32_t fileType);

// The record's index; inserted at its sorted place when new.
int32_t FoundFileLookup(RawTypeTable& table, int32_t type, uint32_t sizeCode, int64_t position);
// The first record not below (position, code), for end-marker lists.
int32_t RawFoundSearch(const std::vector<RawFoundFile>& list, int64_t position, uint32_t code);
// The first record at or after the position.
int32_t RawFoundLowerBound(const std::vector<RawFoundFile>& list, int64_t position, int32_t from = 0);

bool RawMasterMode();

}  // namespace zova

/*
 * Searches directories through two DOS interfaces: long-name calls, which work with a search
 * handle, and classic calls, which keep their state in the disk transfer area. DosFindFirst
 * prefers the long form and notes the outcome in longSearch, which DosFindNext, DosFindClose and
 * FindDataName then follow. The transfer buffer is held for one call at a time, so FindData keeps
 * its own copy of the last record. A successful search should end with DosFindClose, which gives
 * back the long-name handle.
 */
#include "base/dos_find.h"

#include <cstring>

#include "base/dos_call.h"
#include "base/endian.h"
#include "base/strings.h"

namespace zova {
namespace {

constexpr uint16_t kLongFindFirst = 0x714E;
constexpr uint16_t kLongFindNext = 0x714F;
constexpr uint16_t kLongFindClose = 0x71A1;
constexpr uint8_t kSetDta = 0x1A;
constexpr uint8_t kFindFirst = 0x4E;
constexpr uint8_t kFindNext = 0x4F;
constexpr uint32_t kRecordSlot = kDosSlot1;

// Names DOS filled are used as strings: their last byte is forced to 0.
void TakeLongRecord(FindData* find, const uint8_t* record) {
  std::memcpy(find->longRecord, record, kLongFindBytes);
  find->longRecord[kLongFindName + kLongFindNameBytes - 1] = 0;
  find->longRecord[kLongFindShortName + kLongFindShortNameBytes - 1] = 0;
  find->attributes = LoadLe32(record + kLongFindAttributes);
  // The high half is widened before the shift; a 32-bit value cannot be shifted by 32.
  find->size = uint64_t(LoadLe32(record + kLongFindSizeHigh)) << 32 | LoadLe32(record + kLongFindSizeLow);
}

void TakeDta(FindData* find, const uint8_t* dta) {
  std::memcpy(find->dta, dta, kDtaBytes);
  find->dta[kDtaName + kDtaNameBytes - 1] = 0;
  // The byte after the record is cleared as well, so the array must have room for kDtaBytes + 1.
  find->dta[kDtaBytes] = 0;
  find->attributes = dta[kDtaAttribute];
  find->size = LoadLe32(dta + kDtaSize);
}

bool ReadLongRecord(const DosTransfer& buffer, FindData* find) {
  uint8_t record[kLongFindBytes];
  if (!buffer.read(kRecordSlot, record, sizeof record)) return false;
  TakeLongRecord(find, record);
  return true;
}

bool ReadDta(const DosTransfer& buffer, FindData* find) {
  uint8_t dta[kDtaBytes];
  if (!buffer.read(kRecordSlot, dta, sizeof dta)) return false;
  TakeDta(find, dta);
  return true;
}

// Classic searches write to whatever area was last set with function 1Ah, so this has to come
// before each of them.
bool PointDtaAtBuffer(const DosTransfer& buffer) {
  RealModeRegs r{};
  r.setAh(kSetDta);
  buffer.pointDsDx(r, kRecordSlot);
  return DosCall(r);
}

bool LongFindFirst(const DosTransfer& buffer, uint16_t attributes, FindData* find) {
  RealModeRegs r{};
  r.setAx(kLongFindFirst);
  r.setCx(attributes);
  r.setSi(DosFindTimeFormat & 1);
  buffer.pointDsDx(r, kDosSlot0);
  buffer.pointEsDi(r, kRecordSlot);
  if (!DosCall(r)) return false;
  // The handle arrives in AX and is needed by later next and close calls.
  find->longHandle = r.ax();
  find->longSearch = 1;
  return ReadLongRecord(buffer, find);
}

bool ClassicFindFirst(const DosTransfer& buffer, uint16_t attributes, FindData* find) {
  if (!PointDtaAtBuffer(buffer)) return false;
  RealModeRegs r{};
  r.setAh(kFindFirst);
  r.setCx(attributes);
  buffer.pointDsDx(r, kDosSlot0);
  if (!DosCall(r)) return false;
  find->longSearch = 0;
  return ReadDta(buffer, find);
}

bool FindOne(const char* path, uint16_t attributes, FindData* find) {
  const bool found = DosFindFirst(path, attributes, find);
  // Closing leaves the record alone, so the caller can still look at the attributes.
  if (found) DosFindClose(find);
  return found;
}

}  // namespace

bool DosFindFirst(const char* mask, uint16_t attributes, FindData* find) {
  // Cleared first, so that DosFindClose does nothing if the mask cannot be written.
  find->longSearch = 0;
  DosTransfer buffer;
  if (!buffer.writePath(kDosSlot0, mask)) return false;
  if (DosLfnEnabled && LongFindFirst(buffer, attributes, find)) return true;
  // Reached after any failure of the long form, also when it found no match. The mask is still in
  // its slot.
  return ClassicFindFirst(buffer, attributes, find);
}

bool DosFindNext(FindData* find) {
  DosTransfer buffer;
  if (!buffer.held()) return false;
  if (find->longSearch) {
    RealModeRegs r{};
    r.setAx(kLongFindNext);
    r.setBx(find->longHandle);
    r.setSi(DosFindTimeFormat & 1);
    buffer.pointEsDi(r, kRecordSlot);
    return DosCall(r) && ReadLongRecord(buffer, find);
  }
  // DOS keeps the search state in the transfer area: give it back its own.
  if (!buffer.write(kRecordSlot, find->dta, kDtaBytes) || !PointDtaAtBuffer(buffer)) return false;
  RealModeRegs r{};
  r.setAh(kFindNext);
  return DosCall(r) && ReadDta(buffer, find);
}

void DosFindClose(FindData* find) {
  // A classic search has no handle to give back.
  if (!find->longSearch) return;
  RealModeRegs r{};
  r.setAx(kLongFindClose);
  r.setBx(find->longHandle);
  DosCall(r);
}

// The result points into find, so the next record overwrites it.
const char* FindDataName(const FindData* find) {
  const uint8_t* name = find->longSearch ? find->longRecord + kLongFindName : find->dta + kDtaName;
  return reinterpret_cast<const char*>(name);
}

int FindDataShortName(const FindData* find, char* buffer, int maximum) {
  return StrLCopyCount(buffer, FindDataName(find), maximum);
}

bool DosIsFile(const char* path, uint32_t* attributes) {
  FindData find;
  const bool found = FindOne(path, kDosAttrFileBits, &find);
  // The attributes describe whatever entry was found, even when it is a directory or volume label
  // and the answer is false.
  if (attributes) *attributes = found ? find.attributes : 0;
  return found && !(find.attributes & (kDosAttrDirectory | kDosAttrVolume));
}

bool DosIsDirectory(const char* path) {
  FindData find;
  // The directory bit in a DOS search adds directories to ordinary files rather than excluding
  // those, so the entry found has to be tested itself.
  return FindOne(path, kDosAttrDirectory, &find) && (find.attributes & kDosAttrDirectory);
}

}  // namespace zova

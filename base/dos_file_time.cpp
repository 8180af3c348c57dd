/*
 * Reads and sets the times of an open handle through the 57xxh functions, and converts packed DOS
 * values to FILETIME and back by way of a DateTimeRec. The last-write time decides success in both
 * directions, while failures of the other two are tolerated. Zero means no value, so it is skipped
 * when setting and stays zero when converting.
 */
#include "base/dos_file_time.h"

#include <initializer_list>

#include "base/datetime.h"
#include "base/dos_call.h"

namespace zova {
namespace {

constexpr uint16_t kGetWriteTime = 0x5700;
constexpr uint16_t kSetWriteTime = 0x5701;
constexpr uint16_t kGetAccessTime = 0x5704;
constexpr uint16_t kSetAccessTime = 0x5705;
constexpr uint16_t kGetCreationTime = 0x5706;
constexpr uint16_t kSetCreationTime = 0x5707;

// DOS returns the date in DX and the time in CX; the date goes into the high word.
uint32_t Packed(const RealModeRegs& r) { return uint32_t(r.dx()) << 16 | r.cx(); }

// 0 when the call fails.
uint32_t GetTime(uint16_t handle, uint16_t function) {
  RealModeRegs r{};
  r.setAx(function);
  r.setBx(handle);
  return DosCall(r) ? Packed(r) : 0;
}

bool SetTime(uint16_t handle, uint16_t function, uint16_t time, uint16_t date) {
  RealModeRegs r{};
  r.setAx(function);
  r.setBx(handle);
  r.setCx(time);
  r.setDx(date);
  r.setSi(0);  // hundredths of the creation time
  return DosCall(r);
}

uint16_t TimeOf(uint32_t packed) { return uint16_t(packed); }
uint16_t DateOf(uint32_t packed) { return uint16_t(packed >> 16); }

bool Given(const uint32_t* time) { return time && *time != 0; }

}  // namespace

bool DosGetFileTimes(uint16_t handle, uint32_t* creation, uint32_t* lastAccess, uint32_t* lastWrite) {
  RealModeRegs r{};
  r.setAx(kGetWriteTime);
  r.setBx(handle);
  // This first call also tests the handle, so the other two times are asked for only when it
  // works.
  if (!DosCall(r)) {
    for (uint32_t* t : {creation, lastAccess, lastWrite})
      if (t) *t = 0;
    return false;
  }
  if (lastWrite) *lastWrite = Packed(r);
  if (lastAccess) *lastAccess = GetTime(handle, kGetAccessTime);
  if (creation) *creation = GetTime(handle, kGetCreationTime);
  return true;
}

bool DosSetFileTimes(uint16_t handle, const uint32_t* creation, const uint32_t* lastAccess, const uint32_t* lastWrite) {
  if (Given(lastWrite) && !SetTime(handle, kSetWriteTime, TimeOf(*lastWrite), DateOf(*lastWrite))) return false;
  // Only the date is passed on; the time half of the caller's value is dropped.
  if (Given(lastAccess)) SetTime(handle, kSetAccessTime, 0, DateOf(*lastAccess));
  if (Given(creation)) SetTime(handle, kSetCreationTime, TimeOf(*creation), DateOf(*creation));
  return true;
}

uint64_t DosDateTimeToFileTime(uint32_t packed) {
  // A packed 0 has month 0 and day 0, which is no date, so it must not reach the conversion.
  if (packed == 0) return 0;
  DateTimeRec rec;
  DosDateTimeToDateTime(packed, &rec);
  return DateTimeToFileTime(rec);
}

uint32_t FileTimeToDosDateTime(uint64_t fileTime) {
  if (fileTime == 0) return 0;
  DateTimeRec rec;
  FileTimeToDateTime(&rec, fileTime);
  return DateTimeToDosDateTime(rec);
}

}  // namespace zova

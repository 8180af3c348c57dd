#pragma once
// What the int 21h handlers share: the DOS namespace, the handle table, the
// searches in progress, the disk transfer area and the last child's exit
// code. Each dos_*.cpp serves one group of functions over this state.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/disk_read_ahead.h"
#include "host/dos_absolute.h"
#include "host/dos_errors.h"
#include "host/dos_paths.h"
#include "host/dos_services.h"
#include "host/file_identity.h"
#include "host/low_memory.h"
#include "host/page_block.h"
#include "host/real_mode_regs.h"

namespace zova {

struct OpenFile {
  int fd = -1;            // -1 for the null devices AUX and PRN
  bool owned = true;      // the host's stdin, stdout and stderr are never closed
  bool device = false;    // a character device: no position, no size
  uint8_t access = 0;     // 0 read, 1 write, 2 both
  uint64_t position = 0;  // DOS's file pointer (32-bit to the program)
  int driver = -1;        // index in DosConfig::devices for a driver's device
  // Of a host file, which tells the handles that share the file.
  FileIdentity identity{};
  // A host file opened for reading reads ahead on a long straight run; it
  // goes before the descriptor is closed, as its readers use it.
  std::unique_ptr<DiskReadAhead> readAhead{};
};

// DOS handles 0-4 are the standard devices; files get the lowest free
// handle from 1 up (0 only ever is stdin) below the handle count.
class HandleTable {
 public:
  static constexpr uint16_t kDefaultCount = 20;

  HandleTable();
  ~HandleTable();
  HandleTable(const HandleTable&) = delete;
  HandleTable& operator=(const HandleTable&) = delete;

  OpenFile* get(uint16_t handle);
  // The handle, or 0 when all handles below the count are in use.
  uint16_t add(OpenFile file);
  bool close(uint16_t handle);
  // Function 67h: false when open handles lie at or above the new count.
  bool setCount(uint16_t count);

 private:
  std::vector<std::optional<OpenFile>> slots_;
  uint16_t count_ = kDefaultCount;
};

// A classic search keeps its place in the 21 reserved bytes of the DTA, which
// the program may copy away and back; the folder it runs in is named there
// by a slot number in this table and the slot's generation.
struct SearchFolder {
  int drive = -1;
  std::string rel;
  uint16_t generation = 0;
  uint64_t lastUse = 0;
};

struct LongSearch {
  int drive = 0;
  std::string rel;
  std::string mask;  // folded to upper case
  uint8_t allowed = 0, required = 0;
  uint32_t next = 0;  // position in the listing; "." and ".." come first outside a root
};

struct DosState {
  DosState(LowMemory& m, DosConfig c);

  LowMemory& mem;
  DosConfig config;
  DosNamespace names;
  DosAbsoluteDrives absolute;
  HandleTable handles;
  uint32_t dta;  // segment << 16 | offset
  std::vector<SearchFolder> searchFolders;
  uint64_t searchUses = 0;
  std::map<uint16_t, LongSearch> longSearches;
  uint16_t lastExit = 0;  // AH = how the child ended, AL = its code
  PageBlock readStaging;  // made by the first file read that needs it
};

// DOS file attributes.
constexpr uint8_t kAttrReadOnly = 0x01;
constexpr uint8_t kAttrHidden = 0x02;
constexpr uint8_t kAttrSystem = 0x04;
constexpr uint8_t kAttrVolumeLabel = 0x08;
constexpr uint8_t kAttrDirectory = 0x10;
constexpr uint8_t kAttrArchive = 0x20;

// The attributes DOS shows for a host entry: read-only when the owner may
// not write, hidden for a name that starts with a dot, system for anything
// that is neither a file nor a folder (devices, sockets, broken links).
uint8_t AttributesOf(const HostEntry& e, std::string_view hostName);
uint8_t AttributesOfMode(mode_t mode);

// 0 when DOS may change the path's entry (make, replace, delete, rename,
// open for writing), else access denied: on a drive with a write folder
// only that folder and what lies below it may change.
uint16_t CheckWritablePath(const DosState& s, const ResolvedPath& p);

// The drive a DL or BL value names: 0 the current drive, 1 A:.
inline int DriveOfRegister(const DosState& s, uint8_t value) {
  return value == 0 ? s.names.currentDrive() : value - 1;
}

// Carry and AX as DOS leaves them.
inline void DosSucceed(RealModeRegs& r) { r.setCarry(false); }
inline void DosFail(RealModeRegs& r, uint16_t error) {
  r.setAx(error);
  r.setCarry(true);
}
inline void DosFinish(RealModeRegs& r, uint16_t error) { error ? DosFail(r, error) : DosSucceed(r); }

// A NUL-terminated string at segment:offset, at most max bytes before the
// NUL; none when there is no NUL within reach.
std::optional<std::string> ReadDosString(const LowMemory& mem, uint16_t segment, uint16_t offset, size_t max);
// The string and its NUL into a buffer of `capacity` bytes; false when it
// does not fit or the buffer lies outside memory.
bool WriteDosString(LowMemory& mem, uint32_t linear, std::string_view s, size_t capacity);

// The longest path a call takes, with its NUL.
constexpr size_t kMaxDosPath = 260;

// Where a DOS path lies on the host (host/dos_storage.cpp).
std::optional<uint64_t> DosFolderDevice(DosState& s, std::string_view dosPath);
std::optional<std::string> DosHostPathOf(DosState& s, std::string_view dosPath);

// Handlers, by topic. Each reads its registers and leaves the result, with
// CF, as DOS would.
void DosOpenClassic(DosState& s, RealModeRegs& r);                  // 3Dh
void DosOpenExtended(DosState& s, RealModeRegs& r, NameForm form);  // 6C00h, 716Ch
void DosCloseHandle(DosState& s, RealModeRegs& r);                  // 3Eh
void DosReadHandle(DosState& s, RealModeRegs& r);                   // 3Fh
// 3Fh as the DOS extender passes on a protected-mode read: the data goes
// straight to dst, and EAX gets the 32-bit count read.
void DosReadHandleTo(DosState& s, RealModeRegs& r, uint8_t* dst, uint32_t count);
void DosWriteHandle(DosState& s, RealModeRegs& r);                  // 40h
void DosWriteHandleFrom(DosState& s, RealModeRegs& r, const uint8_t* src, uint32_t count);
void DosCommitFile(DosState& s, RealModeRegs& r);                   // 68h
void DosSeekHandle(DosState& s, RealModeRegs& r);                   // 42h
void DosSetHandleCount(DosState& s, RealModeRegs& r);               // 67h
void DosHandleTimes(DosState& s, RealModeRegs& r);                  // 57h
void DosHandleInformation(DosState& s, RealModeRegs& r);            // 71A6h
void DosIoctl(DosState& s, RealModeRegs& r);                        // 44h

void DosMakeDirectory(DosState& s, RealModeRegs& r, NameForm form);                 // 39h, 7139h, 43FFh
void DosDeleteFile(DosState& s, RealModeRegs& r, NameForm form);                    // 41h, 7141h
void DosRenameFile(DosState& s, RealModeRegs& r, NameForm form);                    // 56h, 7156h
void DosAttributes(DosState& s, RealModeRegs& r, NameForm form, uint8_t function);  // 43h, 7143h

void DosSetDta(DosState& s, RealModeRegs& r);         // 1Ah
void DosFindFirst(DosState& s, RealModeRegs& r);      // 4Eh
void DosFindNext(DosState& s, RealModeRegs& r);       // 4Fh
void DosLongFindFirst(DosState& s, RealModeRegs& r);  // 714Eh
void DosLongFindNext(DosState& s, RealModeRegs& r);   // 714Fh
void DosLongFindClose(DosState& s, RealModeRegs& r);  // 71A1h

void DosCurrentDirectory(DosState& s, RealModeRegs& r, NameForm form);  // 47h, 7147h
void DosTrueName(DosState& s, RealModeRegs& r);                         // 7160h
void DosVolumeInformation(DosState& s, RealModeRegs& r);                // 71A0h

void DosGetDate(DosState& s, RealModeRegs& r);  // 2Ah
void DosGetTime(DosState& s, RealModeRegs& r);  // 2Ch

void DosExec(DosState& s, RealModeRegs& r);           // 4Bh
void DosGetReturnCode(DosState& s, RealModeRegs& r);  // 4Dh
void DosParseFcbName(DosState& s, RealModeRegs& r);   // 29h

}  // namespace zova

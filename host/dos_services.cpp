/*
 * Serves the real-mode DOS calls: int21 picks a handler by AH, and the handler takes its arguments
 * from the registers and leaves its result and the carry flag in them. Functions with subfunctions
 * pass a second check or switch, and the short-name and long-name forms of a call mostly end in
 * one handler that is told the form. The handlers work on one DosState owned by DosServices, so
 * what one call leaves there is seen by the next. The absolute disk calls and the direct-buffer
 * transfers skip the switch but use that same state.
 */
#include "host/dos_services.h"

#include <array>

#include "host/dos_names.h"
#include "host/dos_state.h"
#include "host/machine_layout.h"

namespace zova {

namespace {

constexpr uint32_t kDefaultDtaOffset = 0x80;  // DOS starts a program with its DTA in the PSP
constexpr uint16_t kExtendedMkdirSignature = 0x5053;
constexpr uint8_t kExtendedMkdir = 0x39;
constexpr size_t kFcbTextMax = 128;
// One drive byte, eight of name and three of extension, the last two padded with blanks.
constexpr size_t kFcbBytes = 12;

// A vector takes four bytes, offset word before segment word: for AL = 2Fh the offset goes to BCh
// and the segment to BEh.
void SetVector(DosState& s, RealModeRegs& r) {
  s.mem.write16(kIvtLinear + r.al() * 4u, r.dx());
  s.mem.write16(kIvtLinear + r.al() * 4u + 2, r.ds);
  DosSucceed(r);
}

void GetVector(DosState& s, RealModeRegs& r) {
  r.setBx(s.mem.read16(kIvtLinear + r.al() * 4u));
  r.es = s.mem.read16(kIvtLinear + r.al() * 4u + 2);
  DosSucceed(r);
}

void CodePage(DosState& s, RealModeRegs& r) {
  if (r.al() != 0x01) return DosFail(r, kDosErrInvalidFunction);
  r.setBx(s.config.codePage);
  r.setDx(s.config.codePage);
  DosSucceed(r);
}

// Both BP and CL must match before the path is looked at; the work is then that of function 39h.
void ExtendedDirectoryCall(DosState& s, RealModeRegs& r) {
  if (r.bp() != kExtendedMkdirSignature || r.cl() != kExtendedMkdir) return DosFail(r, kDosErrInvalidFunction);
  DosMakeDirectory(s, r, NameForm::kShort);
}

void AttributeCall(DosState& s, RealModeRegs& r) {
  // Must come before the range check below, which would refuse FFh.
  if (r.al() == 0xFF) return ExtendedDirectoryCall(s, r);
  if (r.al() > 1) return DosFail(r, kDosErrInvalidFunction);
  DosAttributes(s, r, NameForm::kShort, r.al());
}

// 73xxh: the FAT32 calls of the drives that lie on a disk.
void ExtendedDiskCall(DosState& s, RealModeRegs& r) {
  // DL = 0 gives the current drive and DL = 3 gives index 2, which is C:.
  const int drive = DriveOfRegister(s, r.dl());
  switch (r.al()) {
    case 0x02:
      return s.absolute.extendedParameterBlock(r, drive);
    case 0x05:
      return s.absolute.extendedReadWrite(r, drive);
    default:
      return DosFail(r, kDosErrInvalidFunction);
  }
}

// With long names switched off, every subfunction gets the same error as an unknown one, so a
// program sees no difference between the two.
void LongNameCall(DosState& s, RealModeRegs& r) {
  if (!s.config.longNames) return DosFail(r, kDosLongNamesAbsent);
  switch (r.al()) {
    case 0x39:
      return DosMakeDirectory(s, r, NameForm::kLong);
    case 0x41:
      return DosDeleteFile(s, r, NameForm::kLong);
    case 0x43:
      // AL already holds the subfunction number, so the get or set choice comes in BL here, not in
      // AL as for 43h.
      return r.bl() > 1 ? DosFail(r, kDosErrInvalidFunction) : DosAttributes(s, r, NameForm::kLong, r.bl());
    case 0x47:
      return DosCurrentDirectory(s, r, NameForm::kLong);
    case 0x4E:
      return DosLongFindFirst(s, r);
    case 0x4F:
      return DosLongFindNext(s, r);
    case 0x56:
      return DosRenameFile(s, r, NameForm::kLong);
    case 0x60:
      return DosTrueName(s, r);
    case 0x6C:
      return DosOpenExtended(s, r, NameForm::kLong);
    case 0xA0:
      return DosVolumeInformation(s, r);
    case 0xA1:
      return DosLongFindClose(s, r);
    case 0xA6:
      return DosHandleInformation(s, r);
    default:
      return DosFail(r, kDosLongNamesAbsent);
  }
}

}  // namespace

// Gives the nested type declared in the header a body, while the handlers can go on taking a plain
// DosState.
struct DosServices::State : DosState {
  using DosState::DosState;
};

// Members are built in the order the struct declares them, so config must stay declared before
// names and absolute: both are built from the member, as the parameter has been moved from by
// then.
DosState::DosState(LowMemory& m, DosConfig c)
    : mem(m),
      config(std::move(c)),
      names(config),
      absolute(m, config.disks, config.absoluteDrives),
      dta(RealAddress(kPspSegment, kDefaultDtaOffset)) {}

// The loop includes index max, where only the NUL may stand: with max = 3, "ABC" is accepted and
// "ABCD" gives none. Memory is checked byte by byte, so a string may end on the last byte there
// is.
std::optional<std::string> ReadDosString(const LowMemory& mem, uint16_t segment, uint16_t offset, size_t max) {
  const uint32_t linear = LinearOf(segment, offset);
  std::string s;
  for (size_t i = 0; i <= max && mem.contains(linear + uint32_t(i), 1); ++i) {
    const char c = char(mem.read8(linear + uint32_t(i)));
    if (c == '\0') return s;
    s += c;
  }
  return std::nullopt;
}

bool WriteDosString(LowMemory& mem, uint32_t linear, std::string_view s, size_t capacity) {
  // The NUL counts towards the capacity: 4 bytes take "ABC" but not "ABCD". Both checks come
  // before the first write, so a refused string changes nothing.
  if (s.size() + 1 > capacity || !mem.contains(linear, uint32_t(s.size() + 1))) return false;
  mem.write(linear, s.data(), uint32_t(s.size()));
  mem.write8(linear + uint32_t(s.size()), 0);
  return true;
}

void DosParseFcbName(DosState& s, RealModeRegs& r) {
  const uint32_t text = LinearOf(r.ds, r.si());
  std::string bytes;
  // The text needs no NUL, so the copy ends only at the limit or at the end of memory.
  for (uint32_t i = 0; i < kFcbTextMax && s.mem.contains(text + i, 1); ++i) bytes += char(s.mem.read8(text + i));
  const uint32_t fcbAt = LinearOf(r.es, r.di());
  std::array<uint8_t, kFcbBytes> fcb{};
  // The old contents are loaded first because the parser works on them in place; what it leaves
  // alone is written back unchanged.
  if (!s.mem.read(fcbAt, fcb.data(), kFcbBytes)) return DosFail(r, kDosErrBadAddress);
  // Drives mapped to folders and drives on a disk both count as existing.
  const FcbParse parse = ParseFcbName(bytes, r.al(), s.names.mappedMask() | s.absolute.mask(), fcb);
  s.mem.write(fcbAt, fcb.data(), kFcbBytes);
  // The parser's verdict goes to AL alone; carry is set only when the FCB lies outside memory.
  r.setAl(parse.result);
  r.setSi(uint16_t(r.si() + parse.consumed));
  DosSucceed(r);
}

DosServices::DosServices(LowMemory& mem, DosConfig config) : state_(std::make_unique<State>(mem, std::move(config))) {}

// Defined here because the unique_ptr needs the complete State to delete it.
DosServices::~DosServices() = default;

void DosServices::int25(RealModeRegs& r) { state_->absolute.int25(r); }

void DosServices::int26(RealModeRegs& r) { state_->absolute.int26(r); }

void DosServices::readHandleTo(RealModeRegs& r, uint8_t* dst, uint32_t count) {
  DosReadHandleTo(*state_, r, dst, count);
}

void DosServices::writeHandleFrom(RealModeRegs& r, const uint8_t* src, uint32_t count) {
  DosWriteHandleFrom(*state_, r, src, count);
}

std::optional<uint64_t> DosServices::folderDevice(std::string_view dosPath) {
  return DosFolderDevice(*state_, dosPath);
}

std::optional<std::string> DosServices::hostPathOf(std::string_view dosPath) { return DosHostPathOf(*state_, dosPath); }

uint16_t DosServices::prepareReplace(const FileReplaceNames& names, FileReplace& out) {
  return DosPrepareReplace(*state_, names, out);
}

uint16_t DosServices::startCommit(uint16_t handle, BackgroundCommit& out) { return DosStartCommit(*state_, handle, out); }

void DosServices::int21(RealModeRegs& r) {
  DosState& s = *state_;
  switch (r.ah()) {
    case 0x19:
      r.setAl(uint8_t(s.names.currentDrive()));
      return DosSucceed(r);
    case 0x1A:
      return DosSetDta(s, r);
    case 0x25:
      return SetVector(s, r);
    case 0x29:
      return DosParseFcbName(s, r);
    case 0x2A:
      return DosGetDate(s, r);
    case 0x2C:
      return DosGetTime(s, r);
    case 0x32:
      return s.absolute.parameterBlock(r, DriveOfRegister(s, r.dl()));
    case 0x35:
      return GetVector(s, r);
    case 0x39:
      return DosMakeDirectory(s, r, NameForm::kShort);
    case 0x3D:
      return DosOpenClassic(s, r);
    case 0x3E:
      return DosCloseHandle(s, r);
    case 0x3F:
      return DosReadHandle(s, r);
    case 0x40:
      return DosWriteHandle(s, r);
    case 0x41:
      return DosDeleteFile(s, r, NameForm::kShort);
    case 0x42:
      return DosSeekHandle(s, r);
    case 0x43:
      return AttributeCall(s, r);
    case 0x44:
      return DosIoctl(s, r);
    case 0x47:
      return DosCurrentDirectory(s, r, NameForm::kShort);
    case 0x4B:
      return DosExec(s, r);
    case 0x4D:
      return DosGetReturnCode(s, r);
    case 0x4E:
      return DosFindFirst(s, r);
    case 0x4F:
      return DosFindNext(s, r);
    case 0x56:
      return DosRenameFile(s, r, NameForm::kShort);
    case 0x57:
      return DosHandleTimes(s, r);
    case 0x66:
      return CodePage(s, r);
    case 0x67:
      return DosSetHandleCount(s, r);
    case 0x68:
      return DosCommitFile(s, r);
    case 0x6C:
      // Only 6C00h is taken here; the long-name form arrives as 716Ch through LongNameCall.
      return r.al() == 0 ? DosOpenExtended(s, r, NameForm::kShort) : DosFail(r, kDosErrInvalidFunction);
    case 0x71:
      return LongNameCall(s, r);
    case 0x73:
      return ExtendedDiskCall(s, r);
    default:
      return DosFail(r, kDosErrInvalidFunction);
  }
}

}  // namespace zova

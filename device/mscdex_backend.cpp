/*
 * Talks to CD drives through real-mode calls of interrupt 2Fh. Each call starts from a zeroed
 * register image, and Multiplex turns its carry flag into success or an error code. Sector data
 * and control blocks pass through the shared conventional buffers, so they must be copied out
 * before the next call reuses them. MscdexIoctlInput carries the driver requests behind the volume
 * size and the table of contents; plain sectors and volume descriptors have calls of their own.
 */
#include "device/mscdex_backend.h"

#include <algorithm>
#include <cstring>

#include "base/endian.h"
#include "base/realmode.h"
#include "device/ata_commands.h"
#include "device/conv_buffers.h"
#include "device/device_units.h"
#include "device/status.h"

namespace zova {
namespace {

constexpr uint8_t kMultiplex = 0x2F;
constexpr uint16_t kFnDriveCheck = 0x150B, kFnReadVtoc = 0x1505, kFnAbsoluteRead = 0x1508,
                   kFnDriverRequest = 0x1510;
constexpr uint16_t kMscdexSignature = 0xADAD;
constexpr uint32_t kHeaderBytes = 26;
constexpr uint8_t kIoctlInput = 3;
constexpr uint32_t kHeaderStatus = 3, kHeaderTransfer = 0x0E, kHeaderCount = 0x12;
constexpr uint16_t kStatusError = 0x8000;
constexpr uint8_t kCbVolumeSize = 8, kCbDiscInfo = 0x0A, kCbTrackInfo = 0x0B;
constexpr uint32_t kVolumeSizeBytes = 5, kInfoBytes = 7;
constexpr uint32_t kCdSectorBytes = 2048;
constexpr uint32_t kFirstDescriptorSector = 16;
constexpr uint32_t kDescriptorFieldMask = 0x3FFF0000;
constexpr uint32_t kDescriptorSectors = 0x10000;
constexpr uint8_t kLeadOutTrack = 0xAA;
constexpr int32_t kWriteProtect = 3;

RealModeRegs Cleared() {
  RealModeRegs r;
  std::memset(&r, 0, sizeof r);
  return r;
}

// The call made and the carry clear; else the error code in AL (or the
// host's refusal).
bool Multiplex(RealModeRegs& r, int32_t& error) {
  // Cleared first, so that a carry seen afterwards was set by the call.
  r.flags = 0;
  if (!RealModeIntr(kMultiplex, r)) {
    error = kDevErrDpmi;
    return false;
  }
  error = r.carry() ? r.al() : 0;
  return !r.carry();
}

}  // namespace

bool MscdexDriveCheck(int drive) {
  RealModeRegs r = Cleared();
  r.eax = kFnDriveCheck;
  r.ecx = uint32_t(drive);
  int32_t error = 0;
  // The result is ignored on purpose: only the signature in BX proves that MSCDEX answered, and AX
  // then tells whether the drive is one of its own.
  Multiplex(r, error);
  return r.bx() == kMscdexSignature && r.ax() != 0;
}

// The header goes to the secondary buffer and the control block to the
// primary. A driver that sets the error bit of the status has not
// answered, though MSCDEX itself returns without carry.
bool MscdexIoctlInput(int drive, uint8_t* block, uint32_t length) {
  const ConventionalBuffers& b = ConvBuffers();
  // The block must fit the primary buffer and the header the secondary one; otherwise no call is
  // made.
  if (length > b.primary.size || b.secondary.size < kHeaderBytes) return false;
  uint8_t header[kHeaderBytes] = {};
  header[0] = uint8_t(kHeaderBytes);
  header[2] = kIoctlInput;
  // The transfer address is a far pointer, offset word first and segment word after it. It names
  // the primary buffer, where the driver puts its answer.
  StoreLe16(header + kHeaderTransfer, uint16_t(b.primary.offset));
  StoreLe16(header + kHeaderTransfer + 2, b.primary.segment);
  StoreLe16(header + kHeaderCount, uint16_t(length));
  SecondaryBufferWrite(header, kHeaderBytes);
  PrimaryBufferWrite(block, length);
  RealModeRegs r = Cleared();
  r.eax = kFnDriverRequest;
  r.ecx = uint32_t(drive);
  r.es = b.secondary.segment;
  r.ebx = b.secondary.offset;
  int32_t error = 0;
  if (!Multiplex(r, error)) return false;
  // The driver sets the status in the conventional copy of the header, so that copy has to be
  // fetched before the test. On failure the caller's block stays as it was passed in.
  SecondaryBufferRead(header, kHeaderBytes);
  if (LoadLe16(header + kHeaderStatus) & kStatusError) return false;
  PrimaryBufferRead(block, length);
  return true;
}

bool MscdexVolumeSize(int drive, uint32_t& sectors) {
  uint8_t cb[kVolumeSizeBytes] = {kCbVolumeSize};
  if (!MscdexIoctlInput(drive, cb, sizeof cb)) return false;
  sectors = LoadLe32(cb + 1);
  return true;
}

bool MscdexDescribe(int drive, DeviceIdentity& id) {
  if (!MscdexDriveCheck(drive)) return false;
  uint32_t size = 0;
  // A drive that does not tell its size is still described. It gets 40010000h sectors, one past
  // the greatest descriptor address 4000FFFFh, so descriptor reads stay within the size.
  const bool known = MscdexVolumeSize(drive, size);
  id.cylinders = 0;
  id.heads = 64;
  id.sectorsPerTrack = 32;
  id.totalSectors = known ? int64_t(size) : kCdUnknownSizeSectors;
  id.bytesPerSector = kCdSectorBytes;
  return true;
}

// The buffer must hold 2048 bytes and is overwritten even when the call fails. type is AX as
// returned, so it names a descriptor type only when the result is 0.
int32_t MscdexReadVtoc(int drive, uint32_t index, uint8_t* buffer, uint16_t& type) {
  const ConvBuffer& p = ConvBuffers().primary;
  if (p.size < kCdSectorBytes) return kAtaNotReady;
  RealModeRegs r = Cleared();
  r.eax = kFnReadVtoc;
  r.ecx = uint32_t(drive);
  r.edx = index;
  r.es = p.segment;
  r.ebx = p.offset;
  int32_t error = 0;
  const bool ok = Multiplex(r, error);
  PrimaryBufferRead(buffer, kCdSectorBytes);
  type = r.ax();
  return ok ? 0 : error;
}

int32_t MscdexRead(int operation, int drive, uint32_t bps, uint8_t* buffer, uint32_t count, uint32_t start) {
  if (start & kCdDescriptorAddress) {
    // MSCDEX numbers the descriptors from the first one, at sector 16; the
    // address names the sector.
    // A run of them (the read-ahead asks for more than one) is read one
    // descriptor after the other.
    const uint32_t sector = start & 0xFFFF;
    // Only whole 2048-byte reads from sector 16 up to FFFFh pass. Address 40000010h with count 2
    // reads descriptors 0 and 1 to buffer offsets 0 and 2048.
    if (operation != 2 || (start & kDescriptorFieldMask) || bps != kCdSectorBytes ||
        sector < kFirstDescriptorSector || sector + count > kDescriptorSectors)
      return kAtaNotReady;
    for (uint32_t i = 0; i < count; ++i) {
      uint16_t type = 0;
      const int32_t r = MscdexReadVtoc(drive, sector + i - kFirstDescriptorSector, buffer + size_t(i) * bps, type);
      if (r != 0) return r;
    }
    return 0;
  }
  if (operation != 2) return kWriteProtect;
  const ConvBuffer& p = ConvBuffers().primary;
  // The product is taken in 64 bits so that it cannot wrap. A request larger than the buffer is
  // refused, not split, and the count must fit the 16-bit DX.
  if (uint64_t(count) * bps > p.size || count > UINT16_MAX) return kAtaNotReady;
  RealModeRegs r = Cleared();
  r.eax = kFnAbsoluteRead;
  r.ecx = uint32_t(drive);
  r.edx = count;
  // SI takes the high word of the sector and DI the low one: 12345h becomes 1 and 2345h.
  r.esi = start >> 16;
  r.edi = start & 0xFFFF;
  r.es = p.segment;
  r.ebx = p.offset;
  int32_t error = 0;
  const bool ok = Multiplex(r, error);
  PrimaryBufferRead(buffer, size_t(count) * bps);
  return ok ? 0 : error;
}

bool MscdexReadToc(int drive, TocRecord& toc) {
  // Reset before the first request, so a false return leaves an empty record.
  toc = TocRecord();
  uint8_t disc[kInfoBytes] = {kCbDiscInfo};
  if (!MscdexIoctlInput(drive, disc, sizeof disc)) return false;
  const uint8_t first = disc[1];
  // Raised to the first track, so the loop runs at least once.
  const uint8_t last = std::max(disc[2], first);
  const int32_t leadOut = MsfToLba(LoadLe32(disc + 3));
  toc.firstTrack = first;
  toc.lastTrack = last;
  int listed = 0;
  // track is an int because a uint8_t would wrap at 255 and never end the loop. listed advances on
  // a failed request too: that slot keeps its reset contents and still counts.
  for (int track = first; track <= last && listed < kTocMaxTracks; ++track, ++listed) {
    uint8_t info[kInfoBytes] = {kCbTrackInfo, uint8_t(track)};
    if (!MscdexIoctlInput(drive, info, sizeof info)) continue;
    toc.tracks[listed] = TocTrack{0, info[6], uint8_t(track), 0, uint32_t(MsfToLba(LoadLe32(info + 2)))};
  }
  // The lead-out counts in the length as READ TOC counts it, so that the
  // table's reader keeps it as the end of the last track.
  const int descriptors = listed < kTocMaxTracks ? listed + 1 : listed;
  if (listed < kTocMaxTracks) toc.tracks[listed] = TocTrack{0, 0, kLeadOutTrack, 0, uint32_t(leadOut)};
  // Eight bytes for each descriptor plus two for the first and last track numbers; the length
  // field itself is not counted. Tracks 1 to 3 and the lead-out give 4 * 8 + 2 = 34.
  toc.dataLength = uint16_t(descriptors * 8 + 2);
  return true;
}

}  // namespace zova

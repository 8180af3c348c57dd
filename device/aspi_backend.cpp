/*
 * Reaches SCSI devices by building ASPI request blocks (SRBs) and passing them to the DOS manager
 * in real mode. AspiDeviceCount opens the manager on first use and rebuilds the device list whose
 * indexes the other calls take. A SCSI command goes through AspiScsiCommand, which lays out the
 * SRB, to AspiExecute, which moves SRB and data through two conventional buffers and waits for the
 * end. Entry point, adapter count and device list sit in one static state, so a new scan can give
 * an index another meaning.
 */
#include "device/aspi_backend.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/dos_call.h"
#include "base/dos_file.h"
#include "base/dos_open.h"
#include "base/endian.h"
#include "base/realmode.h"
#include "base/realmode_buffer.h"
#include "device/ata_commands.h"
#include "device/conv_buffers.h"

namespace zova {
namespace {

constexpr uint8_t kSrbInquiry = 0, kSrbDeviceType = 1, kSrbExecute = 2;
// FFh is put in the status byte before a call, so that an SRB the manager left untouched reads as
// neither pending nor done.
constexpr uint8_t kSrbPending = 0, kSrbDone = 1, kSrbDoneWithError = 4, kSrbUnset = 0xFF;
constexpr uint8_t kFlagIn = 0x10, kFlagOut = 0x08;
constexpr uint32_t kInquirySrbBytes = 60, kDeviceTypeSrbBytes = 11, kExecuteHeaderBytes = 0x40;
// Byte offsets into the SRB. Offset 8 appears twice because the layouts differ: it holds the
// adapter count in an inquiry reply and the target number in the other requests.
constexpr uint32_t kSrbStatus = 1, kSrbAdapter = 2, kSrbTarget = 8, kSrbLun = 9, kSrbAdapterCount = 8,
                   kSrbLength = 0x0A, kSrbSenseLength = 0x0E, kSrbBuffer = 0x0F, kSrbCdbLength = 0x17,
                   kSrbAdapterStatus = 0x18, kSrbTargetStatus = 0x19;
constexpr uint16_t kInquirySignature = 0xAA55, kInquiryExtension = 4;
constexpr uint8_t kMinSense = 24;
constexpr uint32_t kMaxCdbAndSense = 79;
constexpr int kTargets = 16, kLuns = 8;
constexpr uint16_t kFnIoctlRead = 0x4402;
constexpr uint32_t kEntryBytes = 4;
constexpr uint8_t kCdbInquiry = 0x12, kCdbCapacity10 = 0x25, kCdbCapacity16 = 0x9E, kCapacity16Action = 0x10;
constexpr uint8_t kCdbRead10 = 0x28, kCdbWrite10 = 0x2A, kCdbRead16 = 0x88, kCdbWrite16 = 0x8A;
constexpr uint32_t kInquiryBytes = 56, kCapacity10Bytes = 8, kCapacity16Bytes = 32;
constexpr uint8_t kRwSenseBytes = 16;

struct AspiDevice {
  uint32_t adapter = 0, target = 0, lun = 0;
};

// opened records that opening was tried, not that it worked. After a failure adapters stays 0, so
// a scan finds nothing.
struct AspiState {
  bool opened = false;
  uint32_t entry = 0;  // segment << 16 | offset
  int adapters = 0;
  std::vector<AspiDevice> devices;
};

AspiState& State() {
  static AspiState state;
  return state;
}

RealModeRegs Cleared() {
  RealModeRegs r;
  std::memset(&r, 0, sizeof r);
  return r;
}

// The SRB (and outgoing data) to conventional memory, the manager called,
// the SRB copied back and polled until it is no longer pending.
bool AspiExecute(uint8_t* srb, uint32_t srbBytes, const uint8_t* out, uint8_t* in, uint32_t dataBytes) {
  const AspiState& s = State();
  const ConventionalBuffers& b = ConvBuffers();
  if (srbBytes > b.secondary.size || dataBytes > b.primary.size) return false;
  srb[kSrbStatus] = kSrbUnset;
  if (out) PrimaryBufferWrite(out, dataBytes);
  SecondaryBufferWrite(srb, srbBytes);
  RealModeRegs r = Cleared();
  r.cs = uint16_t(s.entry >> 16);
  r.ip = uint16_t(s.entry);
  // The far pointer to the SRB, offset word first. It names the copy in the secondary buffer, as
  // the caller's srb need not lie in memory that real-mode code can address.
  const uint16_t stack[2] = {uint16_t(b.secondary.offset), b.secondary.segment};
  if (!RealModeIntrStack(r, stack)) return false;
  SecondaryBufferRead(srb, srbBytes);
  while (srb[kSrbStatus] == kSrbPending) SecondaryBufferRead(srb, srbBytes);
  // Only once the request is done does the buffer hold its data.
  if (in && srb[kSrbStatus] == kSrbDone) PrimaryBufferRead(in, dataBytes);
  // True means that the manager was called and the request ended, not that it succeeded; the
  // callers judge the status byte.
  return true;
}

// Asks the driver for its entry point with an IOCTL read, through the transfer buffer because DOS
// needs a real-mode address for the answer. The handle is closed on failure too, and an entry of 0
// counts as failure.
bool ReadEntryPoint(uint32_t& entry) {
  const int handle = DosOpenRead("SCSIMGR$", 0);
  if (handle == kDosNoHandle) return false;
  bool ok = TransferBufferAcquire();
  if (ok) {
    const TransferBufferInfo& t = TransferBuffer();
    RealModeRegs r = Cleared();
    r.eax = kFnIoctlRead;
    r.ebx = uint32_t(handle);
    r.ecx = kEntryBytes;
    r.ds = t.segment;
    r.edx = t.offset;
    uint8_t bytes[kEntryBytes] = {};
    ok = DosCall(r) && TransferBufRead(0, bytes, kEntryBytes);
    TransferBufferRelease();
    // The offset word comes first: bytes 34 12 00 C8 become C8001234h, which AspiExecute splits
    // into CS C800h and IP 1234h.
    entry = ok ? uint32_t(LoadLe16(bytes + 2)) << 16 | LoadLe16(bytes) : 0;
  }
  DosCloseHandle(uint16_t(handle));
  return ok && entry != 0;
}

void AspiInit(AspiState& s) {
  // Set before the first step that can fail, so that later counts do not search again for a
  // manager that is absent; AspiStateReset allows a new try.
  s.opened = true;
  // AspiExecute refuses an SRB larger than its buffer, so the buffers must exist before the
  // inquiry below.
  if (ConvBuffers().primary.size == 0) ConvBuffersCreate();
  if (!ReadEntryPoint(s.entry)) return;
  uint8_t srb[kInquirySrbBytes] = {kSrbInquiry};
  StoreLe16(srb + 4, kInquirySignature);
  StoreLe16(srb + 6, kInquiryExtension);
  if (AspiExecute(srb, sizeof srb, nullptr, nullptr, 0) && srb[kSrbStatus] == kSrbDone)
    s.adapters = srb[kSrbAdapterCount];
}

// Tries 16 targets x 8 LUNs, 128 positions per adapter, and lists those whose request ends without
// error. Indexes are list positions: if just targets 0 and 3 answer, both at LUN 0, they become
// devices 0 and 1.
void AspiScanDevices(AspiState& s) {
  s.devices.clear();
  for (int a = 0; a < s.adapters; ++a)
    for (int t = 0; t < kTargets; ++t)
      for (int l = 0; l < kLuns; ++l) {
        if (int(s.devices.size()) >= kAspiMaxDevices) return;
        uint8_t srb[kDeviceTypeSrbBytes] = {kSrbDeviceType, 0, uint8_t(a), 0, 0, 0, 0, 0, uint8_t(t), uint8_t(l)};
        if (AspiExecute(srb, sizeof srb, nullptr, nullptr, 0) && srb[kSrbStatus] == kSrbDone)
          s.devices.push_back({uint32_t(a), uint32_t(t), uint32_t(l)});
      }
}

// Returns -1 on failure, 1 when the last address reads FFFFFFFFh and the 16-byte command is
// needed, otherwise 0. The device reports its last address, not a count, so 0000FFFFh gives 65536
// sectors; the addition is done in 64 bits, so that FFFFFFFFh does not wrap to 0.
int32_t Capacity10(int device, DeviceIdentity& id) {
  uint8_t cdb[10] = {kCdbCapacity10};
  uint8_t data[kCapacity10Bytes] = {};
  AspiStatuses st;
  int32_t r = AspiScsiCommand(device, cdb, sizeof cdb, st, true, sizeof data, data, 0, nullptr);
  // A failed request gets one more try; a command that completed with a nonzero target status is
  // not repeated.
  if (r != 0) r = AspiScsiCommand(device, cdb, sizeof cdb, st, true, sizeof data, data, 0, nullptr);
  if (r != 0 || st.target != 0) return -1;
  id.scsiTotalSectors = int64_t(LoadBe32(data)) + 1;
  id.scsiBlockLength = LoadBe32(data + 4);
  return int32_t(LoadBe32(data) == UINT32_MAX);
}

// Replaces the figures of Capacity10 when the answer is usable; otherwise those stand.
void Capacity16(int device, DeviceIdentity& id) {
  uint8_t cdb[16] = {kCdbCapacity16, kCapacity16Action};
  StoreBe32(cdb + 10, kCapacity16Bytes);
  uint8_t data[kCapacity16Bytes] = {};
  AspiStatuses st;
  if (AspiScsiCommand(device, cdb, sizeof cdb, st, true, sizeof data, data, 0, nullptr) != 0 || st.target != 0)
    return;
  const uint64_t last = LoadBe64(data);
  // The signed total must have room for last + 1.
  if (last >= uint64_t(INT64_MAX)) return;
  id.scsiLongCapacity = 1;
  id.scsiTotalSectors = int64_t(last) + 1;
  id.scsiBlockLength = LoadBe32(data + 8);
}

}  // namespace

int AspiDeviceCount() {
  AspiState& s = State();
  if (!s.opened) AspiInit(s);
  AspiScanDevices(s);
  return int(s.devices.size());
}

void AspiStateReset() { State() = AspiState(); }

// A request that ends in CHECK CONDITION completes with SRB status 04h and
// the sense data in the SRB: it reaches the caller with its target status,
// so that the sense key can be told, rather than as a failed request.
int32_t AspiScsiCommand(int device, const uint8_t* cdb, uint8_t cdbLength, AspiStatuses& st, bool read,
                        uint32_t dataLength, uint8_t* buffer, uint8_t senseLength, uint8_t* sense) {
  const AspiState& s = State();
  // Cleared first, so that an early refusal does not hand back the statuses of a previous command.
  st = AspiStatuses();
  if (device < 0 || device >= int(s.devices.size())) return kAtaNotReady;
  // The manager gets room for at least 24 sense bytes even when the caller wants fewer. A 16-byte
  // CDB then makes an SRB of 64 + 16 + 24 = 104 bytes, with the sense data at offset 80, right
  // behind the CDB.
  const uint8_t senseRoom = std::max(senseLength, kMinSense);
  if (uint32_t(senseRoom) + cdbLength > kMaxCdbAndSense) return kAtaNotReady;
  const AspiDevice& d = s.devices[size_t(device)];
  const ConvBuffer& p = ConvBuffers().primary;
  const uint32_t srbBytes = kExecuteHeaderBytes + cdbLength + senseRoom;
  std::vector<uint8_t> srb(srbBytes, 0);
  srb[0] = kSrbExecute;
  srb[kSrbAdapter] = uint8_t(d.adapter);
  srb[3] = read || dataLength == 0 ? kFlagIn : kFlagOut;
  srb[kSrbTarget] = uint8_t(d.target);
  srb[kSrbLun] = uint8_t(d.lun);
  StoreLe32(srb.data() + kSrbLength, dataLength);
  srb[kSrbSenseLength] = senseRoom;
  StoreLe16(srb.data() + kSrbBuffer, uint16_t(p.offset));
  StoreLe16(srb.data() + kSrbBuffer + 2, p.segment);
  srb[kSrbCdbLength] = cdbLength;
  std::memcpy(srb.data() + kExecuteHeaderBytes, cdb, cdbLength);
  // AspiExecute takes the direction from the pointer that is not null, so exactly one of the two
  // carries the caller's buffer.
  if (!AspiExecute(srb.data(), srbBytes, read ? nullptr : buffer, read ? buffer : nullptr, dataLength))
    return kAspiCallFailed;
  st.srb = srb[kSrbStatus];
  st.hostAdapter = srb[kSrbAdapterStatus];
  st.target = srb[kSrbTargetStatus];
  const bool checkCondition = st.srb == kSrbDoneWithError && st.hostAdapter == 0 && st.target != 0;
  if (st.srb != kSrbDone && !checkCondition) return kAspiSrbError;
  if (sense) std::memcpy(sense, srb.data() + kExecuteHeaderBytes + cdbLength, senseLength);
  // 0 covers a nonzero target status as well, so callers must also test st.target.
  return 0;
}

bool AspiDeviceAddress(int device, uint8_t& adapter, uint8_t& target, uint8_t& lun) {
  const AspiState& s = State();
  if (device < 0 || size_t(device) >= s.devices.size()) return false;
  const AspiDevice& d = s.devices[size_t(device)];
  adapter = uint8_t(d.adapter);
  target = uint8_t(d.target);
  lun = uint8_t(d.lun);
  return true;
}

bool AspiInquiry(int device, uint8_t* data) {
  uint8_t cdb[6] = {kCdbInquiry, 0, 0, 0, uint8_t(kInquiryBytes)};
  AspiStatuses st;
  return AspiScsiCommand(device, cdb, sizeof cdb, st, true, kInquiryBytes, data, 0, nullptr) == 0 &&
         st.target == 0;
}

bool AspiDescribe(int device, DeviceIdentity& id) {
  if (!State().opened) AspiDeviceCount();
  if (device < 0 || device >= int(State().devices.size())) return false;
  id.cylinders = 0;
  id.heads = 0;
  id.sectorsPerTrack = 0;
  id.totalSectors = 0;
  id.bytesPerSector = 0;
  id.reserved = 0;
  id.dmaCapable = id.lba48 = id.removable = id.packetDevice = 0;
  uint8_t inquiry[kInquiryBytes] = {};
  id.inquiryAnswered = AspiInquiry(device, inquiry) ? 1 : 0;
  if (id.inquiryAnswered) ScsiInquiryParse(inquiry, true, id);
  // Zeroed before the capacity commands, so that a device that does not answer them is still
  // described, with a size of 0.
  id.scsiTotalSectors = 0;
  id.scsiBlockLength = 0;
  id.scsiLongCapacity = 0;
  if (Capacity10(device, id) == 1) Capacity16(device, id);
  id.scsiTotalBytes = id.scsiTotalSectors * int64_t(id.scsiBlockLength);
  id.totalSectors = id.scsiTotalSectors;
  id.bytesPerSector = id.scsiBlockLength;
  return true;
}

int32_t AspiRw(int operation, int device, bool longCommands, uint32_t& senseWord, uint8_t* buffer, uint32_t count,
               uint64_t lba, uint32_t bps) {
  senseWord = 0;
  const bool write = operation == 3;
  uint8_t cdb[16] = {};
  uint8_t length = 10;
  if (longCommands) {
    length = 16;
    cdb[0] = write ? kCdbWrite16 : kCdbRead16;
    StoreBe64(cdb + 2, lba);
    StoreBe32(cdb + 10, count);
  } else {
    // The run's last sector must fit the 32-bit address field: FFFFFFFFh with a count of 1 passes,
    // with a count of 2 it is refused.
    if (lba + count > uint64_t(UINT32_MAX) + 1) return kAtaNeeds48Bit;
    cdb[0] = write ? kCdbWrite10 : kCdbRead10;
    StoreBe32(cdb + 2, uint32_t(lba));
    StoreBe16(cdb + 7, uint16_t(count));
  }
  uint8_t sense[kRwSenseBytes] = {};
  AspiStatuses st;
  const uint64_t bytes = uint64_t(count) * bps;
  if (bytes > UINT32_MAX) return kAtaNotReady;
  const int32_t r = AspiScsiCommand(device, cdb, length, st, !write, uint32_t(bytes), buffer, kRwSenseBytes, sense);
  if (r != 0) return r;
  if (st.target == 0) return 0;
  // Sense key 3 with ASC 11h and ASCQ 4 gives 4000h + 110h + 3 = 4113h.
  senseWord = uint32_t(sense[13]) * 0x1000 + uint32_t(sense[12]) * 0x10 + (sense[2] & 0x0Fu);
  return kAspiScsiError;
}

}  // namespace zova

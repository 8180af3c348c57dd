/*
 * Issues ATA commands by PIO or DMA, turns their result registers into status codes, and
 * identifies units. AtaRwSectors and AtaRawCommand prepare a command for AtaExecCommand, which
 * clears a busy channel, selects the device, loads the registers and runs the data phase.
 * AtaIdentifyChannel has its own path: it probes the status port, sends the IDENTIFY commands and
 * passes the data to AtaIdentifyParse. The settings are one static object that these paths read at
 * the moment of use.
 */
#include "device/ata_commands.h"

#include <cstring>

#include "base/endian.h"
#include "base/keyboard.h"
#include "device/ata_dma.h"
#include "device/ata_io.h"
#include "device/ata_regs.h"
#include "device/ata_wait.h"
#include "device/dma_prd.h"
#include "host/io_ports.h"

namespace zova {
namespace {

constexpr uint32_t kAtaPauseBetweenHalves = 500;
constexpr uint32_t kMax28BitSectors = 256;
constexpr uint64_t kLba28Limit = 0x10000000;
constexpr uint32_t kMax48BitSectors = 65536;
constexpr uint8_t kPacketSignatureMid = 0x14, kPacketSignatureHigh = 0xEB;
constexpr uint32_t kIdentifyWords = 256;
constexpr uint8_t kAtaRawDevice1 = 0x10;

uint16_t Word(const uint8_t* data, int n) { return LoadLe16(data + 2 * n); }

void Out(uint16_t base, uint16_t reg, uint32_t value) { PortOut8(uint16_t(base + reg), uint8_t(value)); }

// With LBA48 each address and count register is written twice, high half first, as the device
// keeps the earlier byte behind the later one. Address 000123456789h (lbaHigh 1, lbaLow 23456789h)
// sends 23, 01, 00 and then 89, 67, 45. Out keeps the low 8 bits, so a count of 256 is sent as 0
// in the 28-bit form, which ATA reads as 256.
void LoadRegisters(const AtaCommand& c, uint16_t base) {
  const uint32_t upper = c.lbaHigh ? (*c.lbaHigh & 0xFFFF) : 0;
  if (c.lba48) {
    Out(base, kAtaRegCount, c.sectorCount >> 8);
    Out(base, kAtaRegLbaLow, c.lbaLow >> 24);
    Out(base, kAtaRegLbaMid, upper);
    Out(base, kAtaRegLbaHigh, upper >> 8);
    AtaBusyPause(kAtaPauseBetweenHalves);
  }
  if (c.writeFeatures) Out(base, kAtaRegFeatures, c.features);
  Out(base, kAtaRegCount, c.sectorCount);
  Out(base, kAtaRegLbaLow, c.lbaLow);
  Out(base, kAtaRegLbaMid, c.lbaLow >> 8);
  Out(base, kAtaRegLbaHigh, c.lbaLow >> 16);
}

// False means that a needed reset failed. A busy channel with the setting off gives true, and the
// command goes ahead.
bool ResetIfBusy(const AtaChannelDesc& ch) {
  const uint8_t status = PortIn8(uint16_t(ch.commandBase + kAtaRegStatus));
  if (!AtaSettingsInForce().resetIfBusy || !(status & (kAtaStatusBsy | kAtaStatusDrq))) return true;
  return AtaSoftReset(ch.controlPort, ch.commandBase, AtaSettingsInForce().resetTimeout);
}

// The PIO phase of a command whose registers are loaded; false on a timeout.
bool RunPio(const AtaCommand& c, const AtaChannelDesc& ch, uint8_t& status, uint8_t& error) {
  PioTransfer t;
  t.busMasterBase = ch.busMasterBase;
  t.controlPort = ch.controlPort;
  t.commandBase = ch.commandBase;
  t.buffer = c.buffer;
  // The guard in AtaExecCommand makes this division valid and the result at least 1: 1024 bytes in
  // 2 sectors are 256 words per block.
  t.wordsPerBlock = c.byteCount / c.sectorCount / 2;
  t.blocks = c.sectorCount;
  t.completionWait = c.timeout;
  t.drqWait = c.timeout;
  Out(ch.commandBase, kAtaRegCommand, c.command);
  const AtaWaitResult r = c.isRead ? AtaPioIn(t) : AtaPioOut(t);
  status = r.status;
  error = r.error;
  return !r.timedOut;
}

bool IdentifyBlock(const AtaChannelDesc& ch, uint8_t command, uint8_t* data, uint32_t timeout, AtaWaitResult& r) {
  Out(ch.commandBase, kAtaRegCommand, command);
  PioTransfer t;
  t.controlPort = ch.controlPort;
  t.commandBase = ch.commandBase;
  t.buffer = data;
  t.wordsPerBlock = kIdentifyWords;
  t.blocks = 1;
  t.completionWait = timeout;
  // The wait for the data to appear uses the detection timeout, not the caller's, which covers
  // completion.
  t.drqWait = AtaSettingsInForce().detectTimeout;
  r = AtaPioIn(t);
  return !r.timedOut && !(r.status & kAtaStatusErr);
}

bool HasPacketSignature(uint16_t base) {
  return PortIn8(uint16_t(base + kAtaRegLbaMid)) == kPacketSignatureMid &&
         PortIn8(uint16_t(base + kAtaRegLbaHigh)) == kPacketSignatureHigh;
}

enum class Answer { kNone, kAta, kPacket };

// IDENTIFY DEVICE, then IDENTIFY PACKET DEVICE for a device that aborts the
// first with the packet signature.
Answer IdentifyDevice(const AtaChannelDesc& ch, uint8_t* data, uint32_t timeout) {
  const uint8_t deviceHead = ch.device ? kAtaDeviceHead1 : kAtaDeviceHead0;
  if (!AtaSelectDevice(ch.commandBase, deviceHead, timeout)) return Answer::kNone;
  AtaWaitResult r;
  if (IdentifyBlock(ch, kAtaCmdIdentify, data, timeout, r)) return Answer::kAta;
  // The signature is looked at only after an abort: that is how a packet device answers the plain
  // IDENTIFY, while other errors mean that no usable unit is there.
  if (r.timedOut || !(r.error & kAtaErrorAbrt) || !HasPacketSignature(ch.commandBase)) return Answer::kNone;
  if (IdentifyBlock(ch, kAtaCmdIdentifyPacket, data, timeout, r)) return Answer::kPacket;
  // A unit that hung in the second command is reset, so that it does not stay busy for what
  // follows on the channel.
  if (r.timedOut) AtaIssueDeviceReset(ch.commandBase, deviceHead);
  return Answer::kNone;
}

}  // namespace

AtaSettings& AtaSettingsInForce() {
  static AtaSettings settings;
  return settings;
}

// Several error bits can be set at once, so the order of the tests decides. Status 51h with error
// 40h (UNC) is an uncorrectable error on a read but write protection on a write; ABRT wins over
// both.
int32_t AtaStatusFromRegisters(uint8_t command, uint8_t status, uint8_t error) {
  if (!(status & kAtaStatusErr)) return kAtaOk;
  if (error & kAtaErrorAbrt) return kAtaAborted;
  // Every write the program issues, PIO or DMA: on a write UNC means the
  // medium refuses writing.
  const bool write = command == kAtaCmdWriteSectors || command == kAtaCmdWriteSectorsExt ||
                     command == kAtaCmdWriteDma || command == kAtaCmdWriteDmaExt;
  if (write && (error & kAtaErrorUnc)) return kAtaWriteProtected;
  if (error & kAtaErrorIdnf) return kAtaNotFound;
  if (error & (kAtaErrorMc | kAtaErrorMcr)) return kAtaMediaChanged;
  if (error & kAtaErrorUnc) return kAtaUncorrectable;
  if (status & kAtaStatusDf) return kAtaDeviceFault;
  if (error & kAtaErrorNm) return kAtaNoMedia;
  return kAtaOtherError;
}

int32_t AtaExecCommand(const AtaCommand& cmd, bool useDma, uint8_t& status, uint8_t& error, AtaChannelDesc& ch) {
  // A command refused before it reaches the device leaves this floating-bus value, not a status
  // that looks real.
  status = kAtaStatusFloating;
  error = 0;
  // Keeps RunPio from dividing by zero and from asking for blocks of no words.
  if (cmd.sectorCount == 0 || cmd.byteCount / cmd.sectorCount < 2) return kAtaNotReady;
  const DmaTables& dma = DmaState();
  if (useDma) {
    if (!dma.ready || ch.busMasterBase == 0 || cmd.byteCount > dma.totalBytes) return kAtaNotReady;
    DmaPrdPrepare(cmd.byteCount);
    // Outgoing data must be in the DMA buffer before the transfer starts; incoming data is copied
    // out after it.
    if (!cmd.isRead) DmaBufferFromCaller(cmd.buffer, cmd.byteCount);
  }
  // PIO polls, so the device's interrupt is masked for the command and enabled again afterwards,
  // also when selection fails. DMA enables it if dmaReqIntr is set and otherwise leaves the
  // control port as it is.
  const bool masked = !useDma;
  const bool unmasked = useDma && AtaSettingsInForce().dmaReqIntr;
  bool ok = ResetIfBusy(ch);
  bool started = false;
  DmaOutcome outcome;
  if (ok) {
    if (masked) PortOut8(ch.controlPort, kAtaControlNien);
    if (unmasked) PortOut8(ch.controlPort, 0);
    ok = AtaSelectDevice(ch.commandBase, cmd.deviceHead, cmd.timeout);
    if (ok) {
      LoadRegisters(cmd, ch.commandBase);
      if (useDma) {
        outcome = AtaRunDma(ch, cmd.isRead, cmd.command, cmd.timeout, status, error);
        started = true;
        ok = outcome.ok;
      } else {
        ok = RunPio(cmd, ch, status, error);
      }
    }
    if (masked) PortOut8(ch.controlPort, 0);
  }
  // Whatever arrived is handed back, also after a failure.
  if (started && cmd.isRead) DmaBufferToCaller(cmd.buffer, cmd.byteCount);
  // Drops a break request raised while the command ran.
  KbdBreakRequest = 0;
  if (!ok) return kAtaTimeout;
  const int32_t result = AtaStatusFromRegisters(cmd.command, status, error);
  // A DMA fault is reported when the device itself saw no error; otherwise the device's own code
  // is the more exact one.
  return result == kAtaOk && outcome.dmaFailure ? kAtaDmaFailure : result;
}

int32_t AtaRwSectors(int operation, bool useDma, bool lba48Allowed, uint32_t byteCount, uint8_t* buffer,
                     uint32_t sectorCount, const uint32_t* lbaHigh, uint32_t lbaLow, uint32_t timeout,
                     AtaChannelDesc& ch) {
  const bool write = operation == kBiosOpWrite;
  // The end of the run decides, not its start: 28-bit addresses must not
  // wrap past the last sector they can name.
  const bool needs48 = sectorCount > kMax28BitSectors || (lbaHigh && *lbaHigh != 0) ||
                       uint64_t(lbaLow) + sectorCount > kLba28Limit;
  if (needs48 && !lba48Allowed) return kAtaNeeds48Bit;
  if (sectorCount == 0 || sectorCount > kMax48BitSectors) return kAtaNotReady;
  AtaCommand c;
  c.isRead = !write;
  c.lba48 = needs48;
  c.byteCount = byteCount;
  c.buffer = buffer;
  c.deviceHead = ch.device ? kAtaDeviceHead1 : kAtaDeviceHead0;
  // In the 28-bit form address bits 24 to 27 travel in the device register: for 0A123456h the low
  // nibble is Ah. The LBA48 form sends them through the LBA registers.
  if (!needs48) c.deviceHead |= uint8_t((lbaLow >> 24) & 0x0F);
  if (useDma)
    c.command = needs48 ? (write ? kAtaCmdWriteDmaExt : kAtaCmdReadDmaExt) : (write ? kAtaCmdWriteDma : kAtaCmdReadDma);
  else
    c.command = needs48 ? (write ? kAtaCmdWriteSectorsExt : kAtaCmdReadSectorsExt)
                        : (write ? kAtaCmdWriteSectors : kAtaCmdReadSectors);
  c.sectorCount = sectorCount;
  c.lbaHigh = lbaHigh;
  c.lbaLow = lbaLow;
  c.timeout = timeout;
  return AtaExecCommand(c, useDma, ch.lastStatus, ch.lastError, ch);
}

// cmd is a copy, so the slave bit added here does not reach the caller; the caller's deviceHead
// must come with that bit clear. The status goes in the high byte: status 50h with error 0 gives
// 5000h.
int32_t AtaRawCommand(AtaCommand cmd, bool useDma, uint16_t& statusAndError, AtaChannelDesc& ch) {
  if (ch.device) cmd.deviceHead = uint8_t(cmd.deviceHead + kAtaRawDevice1);
  uint8_t status = 0, error = 0;
  const int32_t result = AtaExecCommand(cmd, useDma, status, error, ch);
  statusAndError = uint16_t(status << 8 | error);
  ch.lastStatus = status;
  ch.lastError = error;
  return result;
}

// Turns each run of blanks and control characters into one space and drops it at either end: "  AB
// C " becomes "AB C". A space is written just before the next visible character, which is why
// trailing ones vanish. out needs limit + 1 bytes.
void InquiryTextClean(const uint8_t* from, int limit, char* out) {
  int n = 0;
  bool blank = false;
  for (int i = 0; i < limit && from[i] != 0; ++i) {
    const uint8_t c = from[i];
    if (c <= ' ') {
      blank = n > 0;
      continue;
    }
    if (blank) out[n++] = ' ';
    blank = false;
    out[n++] = char(c);
  }
  out[n] = 0;
}

// Fills only fields that are still empty, so text from an earlier source is kept. With the serial
// it reads up to offset 36 + 20 = 56, which data must hold.
void ScsiInquiryParse(const uint8_t* data, bool takeSerial, DeviceIdentity& id) {
  constexpr int kVendorProduct = 8, kRevision = 32, kSerial = 36;
  if (id.model[0] == 0) InquiryTextClean(data + kVendorProduct, 24, id.model);
  if (id.revision[0] == 0) InquiryTextClean(data + kRevision, 4, id.revision);
  if (takeSerial && id.serial[0] == 0) InquiryTextClean(data + kSerial, 20, id.serial);
}

bool AtaChannelReset(const AtaChannelDesc& ch) {
  return AtaSoftReset(ch.controlPort, ch.commandBase, AtaSettingsInForce().resetTimeout);
}

// ATA text has its two characters swapped within each word, so the bytes "BA" give "AB". Trailing
// spaces go first, so an all-blank field ends up empty; the move then takes the terminator along.
// out needs byteCount + 1 bytes.
void AtaIdentifyText(const uint8_t* words, int byteCount, char* out) {
  int n = 0;
  for (int i = 0; i + 1 < byteCount; i += 2) {
    out[n++] = char(words[i + 1]);
    out[n++] = char(words[i]);
  }
  out[n] = 0;
  while (n > 0 && out[n - 1] == ' ') out[--n] = 0;
  int lead = 0;
  while (out[lead] == ' ') ++lead;
  std::memmove(out, out + lead, size_t(n - lead + 1));
}

void AtaIdentifyParse(const uint8_t* data, DeviceIdentity& id) {
  std::memcpy(id.identifyData, data, kIdentifyDataBytes);
  id.identifyPresent = 1;
  const uint16_t w0 = Word(data, 0);
  // Bit 15 marks a packet device. Its IDENTIFY data carries no capacity, so fixed geometry and
  // 2048-byte sectors are filled in and the total stays 0.
  if (w0 & 0x8000) {
    id.cylinders = 0;
    id.heads = 64;
    id.sectorsPerTrack = 32;
    id.totalSectors = 0;
    id.bytesPerSector = 2048;
    id.lba48 = 0;
    id.removable = 1;
    id.packetDevice = 1;
  } else {
    id.cylinders = Word(data, 1);
    id.heads = Word(data, 3);
    id.sectorsPerTrack = Word(data, 6);
    const uint16_t w106 = Word(data, 106);
    // Bits 15 and 14 must read 01 for the word to be valid, and bit 12 says that words 117 and 118
    // hold the sector size. That size counts words, hence the doubling: 2048 becomes 4096 bytes.
    const bool longSectors = (w106 & 0xD000) == 0x5000;
    const uint32_t longSize = 2 * LoadLe32(data + 2 * 117);
    // A long-sector size of 0 (or one that overflows) would leave no usable sector size.
    id.bytesPerSector = longSectors && longSize >= 512 ? longSize : 512;
    const uint16_t w83 = Word(data, 83);
    id.lba48 = (w83 & 0xC000) == 0x4000 && (w83 & 0x0400);
    id.removable = (w0 & 0x0080) != 0;
    // The mask keeps a garbled 64-bit count from turning negative.
    id.totalSectors = id.lba48 ? int64_t(LoadLe64(data + 2 * 100) & INT64_MAX) : int64_t(LoadLe32(data + 2 * 60));
  }
  AtaIdentifyText(data + 2 * 10, 20, id.serial);
  AtaIdentifyText(data + 2 * 23, 8, id.revision);
  AtaIdentifyText(data + 2 * 27, 40, id.model);
}

bool AtaIdentifyChannel(AtaChannelDesc& ch, DeviceIdentity& id, uint32_t timeout) {
  // The timeouts below rest on the calibrated wait loop, so it must be measured before the first
  // one.
  if (AtaWaitState().loopBlocksPerUnit == 0) WaitCalibrate();
  id = DeviceIdentity();
  const uint8_t status = PortIn8(uint16_t(ch.commandBase + kAtaRegStatus));
  // No device drives the bus, so there is nothing to wait for; id has already been blanked.
  if (status == kAtaStatusFloating) return false;
  if ((status & (kAtaStatusBsy | kAtaStatusDrq)) && AtaSettingsInForce().detectReset &&
      !AtaSoftReset(ch.controlPort, ch.commandBase, AtaSettingsInForce().resetTimeout))
    return false;
  PortOut8(ch.controlPort, kAtaControlNien);
  uint8_t data[kIdentifyDataBytes] = {};
  const Answer answer = IdentifyDevice(ch, data, timeout);
  PortOut8(ch.controlPort, 0);
  KbdBreakRequest = 0;
  if (answer == Answer::kNone) return false;
  // Word 0 bit 15 says which command answered, whatever the device put there.
  data[1] = answer == Answer::kPacket ? uint8_t(data[1] | 0x80) : uint8_t(data[1] & 0x7F);
  AtaIdentifyParse(data, id);
  id.channel = ch;
  // DMA needs both the unit's own support, word 49 bit 8, and a bus master on the channel; packet
  // devices are not marked here.
  if (!id.packetDevice) id.dmaCapable = (Word(data, 49) & 0x0100) && ch.busMasterBase != 0;
  return true;
}

}  // namespace zova

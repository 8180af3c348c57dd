#pragma once
// The ATA command layer: commands through the task file with PIO, the
// choice between 28-bit and 48-bit sector commands, detection of a unit and
// the parsing of its IDENTIFY data. Results are in the numbering of the BIOS
// disk services, so one error policy serves both back ends.
#include <cstdint>

#include "device/ata_channel_desc.h"
#include "device/identity.h"

namespace zova {

constexpr int32_t kAtaOk = 0, kAtaAborted = 1, kAtaWriteProtected = 3, kAtaNotFound = 4, kAtaMediaChanged = 6,
                  kAtaDmaFailure = 8, kAtaUncorrectable = 0x10, kAtaDeviceFault = 0x20, kAtaNoMedia = 0xAA,
                  kAtaOtherError = 0xBB, kAtaNeeds48Bit = -256, kAtaTimeout = -258, kAtaNotReady = -0x7F00;

constexpr uint8_t kAtaCmdIdentify = 0xEC, kAtaCmdIdentifyPacket = 0xA1, kAtaCmdReadSectors = 0x20,
                  kAtaCmdWriteSectors = 0x30, kAtaCmdReadSectorsExt = 0x24, kAtaCmdWriteSectorsExt = 0x34,
                  kAtaCmdReadDma = 0xC8, kAtaCmdWriteDma = 0xCA, kAtaCmdReadDmaExt = 0x25, kAtaCmdWriteDmaExt = 0x35;

constexpr int kBiosOpWrite = 3;

struct AtaCommand {
  bool isRead = true;
  bool lba48 = false;
  uint32_t byteCount = 0;
  uint8_t* buffer = nullptr;
  uint8_t deviceHead = 0;
  uint8_t features = 0;
  uint8_t command = 0;
  uint32_t sectorCount = 0;  // also the number of PIO blocks
  const uint32_t* lbaHigh = nullptr;  // LBA bits 32-63, or none
  uint32_t lbaLow = 0;
  uint32_t timeout = 0;  // 10-ms units
  bool writeFeatures = false;
};

// The status code of a command that ended with `status` and `error`.
int32_t AtaStatusFromRegisters(uint8_t command, uint8_t status, uint8_t error);

// With DMA, fails with kAtaNotReady while the DMA tables are not ready or
// the channel has no bus master.
int32_t AtaExecCommand(const AtaCommand& cmd, bool useDma, uint8_t& status, uint8_t& error, AtaChannelDesc& channel);

int32_t AtaRwSectors(int operation, bool useDma, bool lba48Allowed, uint32_t byteCount, uint8_t* buffer,
                     uint32_t sectorCount, const uint32_t* lbaHigh, uint32_t lbaLow, uint32_t timeout,
                     AtaChannelDesc& channel);

// Swaps the bytes of each word, ends the text with NUL and trims spaces.
void AtaIdentifyText(const uint8_t* words, int byteCount, char* out);
void AtaIdentifyParse(const uint8_t* data, DeviceIdentity& identity);

// As AtaExecCommand with the features written, the status and error as one
// word (status in the high byte); the device/head byte gets 10h for device 1.
int32_t AtaRawCommand(AtaCommand cmd, bool useDma, uint16_t& statusAndError, AtaChannelDesc& channel);

// The texts of SCSI INQUIRY data (56 bytes) into those identity texts that
// are still empty; the serial only when asked.
void InquiryTextClean(const uint8_t* from, int limit, char* out);
void ScsiInquiryParse(const uint8_t* data, bool takeSerial, DeviceIdentity& identity);

// A soft reset of the channel within "ataresettimeout=".
bool AtaChannelReset(const AtaChannelDesc& channel);

// True when a device answered IDENTIFY (DEVICE or PACKET DEVICE).
bool AtaIdentifyChannel(AtaChannelDesc& channel, DeviceIdentity& identity, uint32_t timeout);

}  // namespace zova

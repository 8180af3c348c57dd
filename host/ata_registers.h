#pragma once
// The ATA/ATAPI register interface: command-block offsets, status, error,
// device and control bits, and the command codes the emulated devices know.
#include <cstdint>

namespace zova {

// Offsets in the command block.
constexpr uint16_t kAtaDataRegister = 0;
constexpr uint16_t kAtaErrorRegister = 1;     // read
constexpr uint16_t kAtaFeaturesRegister = 1;  // write
constexpr uint16_t kAtaCountRegister = 2;     // ATAPI: interrupt reason when read
constexpr uint16_t kAtaLbaLowRegister = 3;
constexpr uint16_t kAtaLbaMidRegister = 4;   // ATAPI: byte count low
constexpr uint16_t kAtaLbaHighRegister = 5;  // ATAPI: byte count high
constexpr uint16_t kAtaDeviceRegister = 6;
constexpr uint16_t kAtaStatusRegister = 7;  // read; writes are commands
constexpr uint16_t kAtaCommandBlockPorts = 8;

constexpr uint8_t kAtaStatusBsy = 0x80;
constexpr uint8_t kAtaStatusDrdy = 0x40;
constexpr uint8_t kAtaStatusDf = 0x20;
constexpr uint8_t kAtaStatusDsc = 0x10;
constexpr uint8_t kAtaStatusDrq = 0x08;
constexpr uint8_t kAtaStatusErr = 0x01;

constexpr uint8_t kAtaErrorUnc = 0x40;
constexpr uint8_t kAtaErrorWriteProtected = 0x40;  // on a write command
constexpr uint8_t kAtaErrorIdnf = 0x10;
constexpr uint8_t kAtaErrorAbrt = 0x04;
// After a reset the error register holds the diagnostic code.
constexpr uint8_t kAtaDiagnosticPassed = 0x01;

constexpr uint8_t kAtaDeviceLba = 0x40;
constexpr uint8_t kAtaDeviceDev = 0x10;
constexpr uint8_t kAtaDeviceHeadMask = 0x0F;

constexpr uint8_t kAtaControlNien = 0x02;
constexpr uint8_t kAtaControlSrst = 0x04;
constexpr uint8_t kAtaControlHob = 0x80;

// ATAPI interrupt reason (the count register): CoD 01h, IO 02h.
constexpr uint8_t kAtapiReasonCommand = 0x01;
constexpr uint8_t kAtapiReasonDataIn = 0x02;
constexpr uint8_t kAtapiReasonComplete = 0x03;
// The signature a packet device leaves in LBA mid/high.
constexpr uint8_t kAtapiSignatureMid = 0x14, kAtapiSignatureHigh = 0xEB;
constexpr uint8_t kAtapiFeatureDma = 0x01;

constexpr uint8_t kAtaCmdDeviceReset = 0x08;
constexpr uint8_t kAtaCmdReadSectors = 0x20;
constexpr uint8_t kAtaCmdReadSectorsExt = 0x24;
constexpr uint8_t kAtaCmdReadDmaExt = 0x25;
constexpr uint8_t kAtaCmdWriteSectors = 0x30;
constexpr uint8_t kAtaCmdWriteSectorsExt = 0x34;
constexpr uint8_t kAtaCmdWriteDmaExt = 0x35;
constexpr uint8_t kAtaCmdPacket = 0xA0;
constexpr uint8_t kAtaCmdIdentifyPacket = 0xA1;
constexpr uint8_t kAtaCmdSmart = 0xB0;
constexpr uint8_t kAtaCmdReadDma = 0xC8;
constexpr uint8_t kAtaCmdWriteDma = 0xCA;
constexpr uint8_t kAtaCmdIdentify = 0xEC;

// SMART: the feature selects the operation; LBA mid/high must hold the key.
constexpr uint8_t kSmartReadData = 0xD0;
constexpr uint8_t kSmartReadThresholds = 0xD1;
constexpr uint8_t kSmartKeyMid = 0x4F, kSmartKeyHigh = 0xC2;

}  // namespace zova

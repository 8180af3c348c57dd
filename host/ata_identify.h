#pragma once
// IDENTIFY DEVICE and IDENTIFY PACKET DEVICE data of the emulated drives
// (256 little-endian words, word 255 the integrity word), and the texts
// they and the SCSI INQUIRY data show.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zova {

class EmulatedDisk;

using IdentifyData = std::array<uint8_t, 512>;

struct DriveTexts {
  std::string model;     // at most 40 characters
  std::string serial;    // at most 20
  std::string firmware;  // at most 8
};

// The model given, firmware "1.00", and a serial number made from the
// backing file's path, so a drive keeps it from run to run.
DriveTexts EmulatedDriveTexts(std::string_view model, std::string_view path);

// The default CHS translation of an ATA disk: 16 heads, 63 sectors per
// track, at most 16383 cylinders; a disk smaller than one such cylinder has
// one cylinder of the BIOS's geometry (LbaAssistGeometry).
struct AtaChs {
  uint32_t cylinders = 0;
  uint32_t heads = 16;
  uint32_t sectors = 63;
};
AtaChs AtaDefaultChs(uint64_t totalSectors);

// The highest sector count a 28-bit command reaches (words 60-61).
constexpr uint64_t kAtaLba28Sectors = 0x0FFFFFFF;

// An ATA disk: LBA, 48-bit addressing, SMART supported and enabled, the
// disk's logical sector size (words 106, 117-118), and DMA when `dma`.
IdentifyData IdentifyDeviceData(const EmulatedDisk& disk, const DriveTexts& texts, bool dma);
// An ATAPI CD-ROM drive: 12-byte packets, removable, PIO only.
IdentifyData IdentifyPacketDeviceData(const DriveTexts& texts);

}  // namespace zova

/*
 * Builds the 512-byte identify blocks for a disk and a CD-ROM drive, and the names and geometry
 * they show. Each block starts as 256 zero words, so a feature that is not filled in reads as
 * absent. The fields are then set by word number, and sealing comes last because it converts the
 * words to little-endian bytes and computes a checksum over the finished contents.
 */
#include "host/ata_identify.h"

#include <algorithm>
#include <cstdio>

#include "host/byte_order.h"
#include "host/emulated_disk.h"

namespace zova {

namespace {

constexpr std::string_view kFirmware = "1.00";
constexpr uint32_t kMaxCylinders = 16383;

// Word numbers.
constexpr size_t kConfig = 0, kCylinders = 1, kHeads = 3, kSectors = 6, kSerial = 10, kFirmwareWord = 23, kModel = 27,
                 kMultiple = 47, kCapabilities = 49, kCapabilities2 = 50, kValidity = 53, kCurrentCylinders = 54,
                 kCurrentHeads = 55, kCurrentSectors = 56, kCurrentCapacity = 57, kLba28Total = 60, kMultiwordDma = 63,
                 kPioModes = 64, kCycleTimes = 65, kMajorVersion = 80, kCommandSets = 82, kCommandSets2 = 83,
                 kCommandSets3 = 84, kEnabled = 85, kEnabled2 = 86, kEnabled3 = 87, kUltraDma = 88, kLba48Total = 100,
                 kSectorSizeInfo = 106, kLogicalSize = 117, kIntegrity = 255;
constexpr size_t kSerialWords = 10, kFirmwareWords = 4, kModelWords = 20;

constexpr uint16_t kConfigFixed = 0x0040;
constexpr uint16_t kConfigCdromPacket = 0x85C0;  // ATAPI, CD-ROM, removable, DRQ within 50 µs, 12-byte packets
constexpr uint16_t kMultipleNone = 0x8000;
constexpr uint16_t kCapLba = 0x0200, kCapDma = 0x0100;
constexpr uint16_t kWordValid = 0x4000;  // bits 15-14 = 01b: the word holds information
constexpr uint16_t kValidChs = 0x0001, kValidModes = 0x0002, kValidUltraDma = 0x0004;
constexpr uint16_t kMultiwordModes = 0x0007;
constexpr uint16_t kPio3And4 = 0x0003;
constexpr uint16_t kCycle120ns = 120;
// Bit n stands for version n of the standard: FEh sets bits 1 to 7, F0h bits 4 to 7.
constexpr uint16_t kAta1To7 = 0x00FE, kAtapi4To7 = 0x00F0;
constexpr uint16_t kSmartSet = 0x0001, kLba48Set = 0x0400, kPacketSet = 0x0010, kDeviceResetCommand = 0x0200;
constexpr uint16_t kUltraDma5Selected = 0x203F;
constexpr uint16_t kLogicalSizeLarger = 0x1000;
constexpr uint16_t kIntegritySignature = 0xA5;

using Words = std::array<uint16_t, 256>;

// ATA strings: two characters a word, the first in the high byte, padded
// with spaces.
void PutText(Words& w, size_t first, size_t words, std::string_view text) {
  for (size_t i = 0; i < words; ++i) {
    // Positions past the end of the text give a space, and text beyond the field is dropped.
    // "1.00" in four words becomes 312Eh, 3030h, 2020h, 2020h.
    const auto at = [&](size_t k) { return k < text.size() ? uint8_t(text[k]) : uint8_t(' '); };
    w[first + i] = uint16_t(at(2 * i) << 8 | at(2 * i + 1));
  }
}

void PutTexts(Words& w, const DriveTexts& t) {
  PutText(w, kSerial, kSerialWords, t.serial);
  PutText(w, kFirmwareWord, kFirmwareWords, t.firmware);
  PutText(w, kModel, kModelWords, t.model);
}

void PutDword(Words& w, size_t first, uint32_t v) {
  // The low word goes first: 300000 (493E0h) is stored as 93E0h, then 0004h.
  w[first] = uint16_t(v);
  w[first + 1] = uint16_t(v >> 16);
}

// Word 255: A5h, then the byte that makes all 512 bytes sum to 0.
IdentifyData Seal(Words& w) {
  w[kIntegrity] = kIntegritySignature;
  IdentifyData d{};
  for (size_t i = 0; i < w.size(); ++i) WriteLe16(d.data() + 2 * i, w[i]);
  uint8_t sum = 0;
  // The sum leaves out the last byte, which is then set to its negative modulo 256: a sum of F0h
  // gives 10h.
  for (size_t i = 0; i + 1 < d.size(); ++i) sum = uint8_t(sum + d[i]);
  d[d.size() - 1] = uint8_t(-sum);
  return d;
}

uint32_t Fnv1a(std::string_view s) {
  uint32_t h = 2166136261u;
  // The cast keeps characters from 80h up from being sign-extended into the upper bits. The
  // product wraps modulo 2^32, as this hash requires.
  for (char c : s) h = (h ^ uint8_t(c)) * 16777619u;
  return h;
}

}  // namespace

DriveTexts EmulatedDriveTexts(std::string_view model, std::string_view path) {
  char serial[16];
  // Two letters, eight hex digits and the terminator take 11 of the 16 bytes. The hash covers the
  // path as spelled, so another spelling of the same path gives another serial number.
  std::snprintf(serial, sizeof serial, "ZV%08X", Fnv1a(path));
  return DriveTexts{std::string(model), serial, std::string(kFirmware)};
}

AtaChs AtaDefaultChs(uint64_t totalSectors) {
  AtaChs g;
  const uint64_t perCylinder = uint64_t(g.heads) * g.sectors;
  if (totalSectors < perCylinder) {
    // Less than one cylinder: the BIOS's fewer heads or shorter track.
    const DiskGeometry small = LbaAssistGeometry(totalSectors);
    // The division below would give such a disk 0 cylinders. With 304 sectors the result is 1 x 4
    // x 63 = 252, which stays inside the disk.
    return AtaChs{1, small.heads, small.sectorsPerTrack};
  }
  // The limit is applied in 64 bits, before the narrowing cast. 20000 sectors / 1008 give 19
  // cylinders, and the 848 sectors left over are reachable by LBA only.
  g.cylinders = uint32_t(std::min<uint64_t>(totalSectors / perCylinder, kMaxCylinders));
  return g;
}

IdentifyData IdentifyDeviceData(const EmulatedDisk& disk, const DriveTexts& texts, bool dma) {
  Words w{};
  const uint64_t total = disk.totalSectors();
  const AtaChs chs = AtaDefaultChs(total);
  w[kConfig] = kConfigFixed;
  w[kCylinders] = w[kCurrentCylinders] = uint16_t(chs.cylinders);
  w[kHeads] = w[kCurrentHeads] = uint16_t(chs.heads);
  w[kSectors] = w[kCurrentSectors] = uint16_t(chs.sectors);
  // The largest product, 16383 x 16 x 63 = 16514064, fits in 32 bits.
  PutDword(w, kCurrentCapacity, chs.cylinders * chs.heads * chs.sectors);
  PutTexts(w, texts);
  w[kMultiple] = kMultipleNone;
  w[kCapabilities] = uint16_t(kCapLba | (dma ? kCapDma : 0));
  w[kCapabilities2] = kWordValid;
  w[kValidity] = uint16_t(kValidChs | kValidModes | (dma ? kValidUltraDma : 0));
  // A larger disk shows the 28-bit limit here, and its true size is in words 100 to 103.
  PutDword(w, kLba28Total, uint32_t(std::min(total, kAtaLba28Sectors)));
  // These mode words must agree with the DMA bit in word 49 and the validity bit in word 53, which
  // depend on the same flag.
  if (dma) {
    w[kMultiwordDma] = kMultiwordModes;
    w[kUltraDma] = kUltraDma5Selected;
  }
  w[kPioModes] = kPio3And4;
  for (size_t i = 0; i < 4; ++i) w[kCycleTimes + i] = kCycle120ns;
  w[kMajorVersion] = kAta1To7;
  w[kCommandSets] = kSmartSet;
  w[kCommandSets2] = kWordValid | kLba48Set;
  w[kCommandSets3] = kWordValid;
  w[kEnabled] = kSmartSet;
  w[kEnabled2] = kLba48Set;
  w[kEnabled3] = kWordValid;
  for (size_t i = 0; i < 4; ++i) w[kLba48Total + i] = uint16_t(total >> (16 * i));
  w[kSectorSizeInfo] = kWordValid;
  if (disk.sectorSize() > 512) {
    w[kSectorSizeInfo] |= kLogicalSizeLarger;
    // The size is counted in 16-bit words, so 4096 bytes give 2048. For 512-byte sectors these
    // words stay 0 and the flag in word 106 stays clear.
    PutDword(w, kLogicalSize, disk.sectorSize() / 2);
  }
  return Seal(w);
}

IdentifyData IdentifyPacketDeviceData(const DriveTexts& texts) {
  // Geometry, capacity and DMA mode words are left at 0 for the packet device.
  Words w{};
  w[kConfig] = kConfigCdromPacket;
  PutTexts(w, texts);
  w[kCapabilities] = kCapLba;
  w[kCapabilities2] = kWordValid;
  w[kValidity] = kValidModes;
  w[kPioModes] = kPio3And4;
  for (size_t i = 0; i < 4; ++i) w[kCycleTimes + i] = kCycle120ns;
  w[kMajorVersion] = kAtapi4To7;
  w[kCommandSets] = kPacketSet | kDeviceResetCommand;
  w[kCommandSets2] = kWordValid;
  w[kCommandSets3] = kWordValid;
  w[kEnabled] = kPacketSet | kDeviceResetCommand;
  w[kEnabled3] = kWordValid;
  return Seal(w);
}

}  // namespace zova

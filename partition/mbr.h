#pragma once
// MBR and EBR table sectors: four 16-byte entries at offset 446 and the
// signature 55h AAh at 510. Everything here reads a 512-byte sector buffer
// and never the device.
#include <cstdint>

namespace zova {

constexpr uint32_t kMbrSectorBytes = 512;
constexpr uint32_t kMbrTableOffset = 446;
constexpr uint32_t kMbrEntryBytes = 16;
constexpr uint32_t kMbrSignatureOffset = 510;
constexpr uint32_t kMbrTableBytes = 66;  // the four entries and the signature

struct MbrEntry {
  uint8_t bootIndicator = 0;
  uint8_t startHead = 0;
  uint16_t startCs = 0;  // BIOS packing: sector in bits 0..5
  uint8_t type = 0;
  uint8_t endHead = 0;
  uint16_t endCs = 0;
  uint32_t startLba = 0;
  uint32_t sectorCount = 0;
};

bool MbrHasSignature(const uint8_t* sector);
MbrEntry MbrEntryAt(const uint8_t* sector, int slot);

bool MbrTableCheck(const uint8_t* sector, bool lenient, bool requireChs);
// Every used entry has the status byte 00h or 80h and ends on the device.
// A sector that fails holds something else (boot code, a message) where a
// table would be.
bool MbrEntriesPlausible(const uint8_t* sector, int64_t deviceSectors);
bool MbrIsProtective(const uint8_t* sector);
bool MbrIsHybrid(const uint8_t* sector);

struct MbrGeometry {
  uint32_t heads = 0;
  uint32_t sectorsPerTrack = 0;
  int64_t endLba = 0;
};
MbrGeometry MbrEntryGeometry(const MbrEntry& e);
bool MbrEntryChsFits(const MbrEntry& e, uint32_t heads, bool checkEnd, uint32_t sectorsPerTrack);
// True with the geometry every non-empty entry fits.
bool MbrGuessGeometry(const uint8_t* sector, uint16_t& heads, uint16_t& sectorsPerTrack);

}  // namespace zova

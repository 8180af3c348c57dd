#pragma once
// A disk's SMART attributes and the two 512-byte sectors the drive returns
// for SMART READ DATA and SMART READ THRESHOLDS.
//
// A SMART file gives one attribute a line (at most 30), '#' starting a
// comment:
//
//   ID  CURRENT  WORST  THRESHOLD  RAW  [FLAGS]
//
// ID is 1-255 and appears once; CURRENT, WORST and THRESHOLD are 0-255; RAW
// is below 2^48; FLAGS (default 0032h: online, event count, self-preserving)
// is below 10000h. Numbers are decimal, or hexadecimal with 0x. Without a
// file a disk reports a healthy drive's usual attributes.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zova {

struct SmartAttribute {
  uint8_t id = 0;
  uint16_t flags = 0;
  uint8_t current = 0;
  uint8_t worst = 0;
  uint8_t threshold = 0;
  uint64_t raw = 0;  // 48 bits
};

using SmartAttributes = std::vector<SmartAttribute>;
using SmartSector = std::array<uint8_t, 512>;

constexpr size_t kSmartMaxAttributes = 30;
constexpr uint16_t kSmartDefaultFlags = 0x0032;

SmartAttributes DefaultSmartAttributes();
// False with "line N: what" when a line is malformed.
bool ParseSmartAttributes(std::string_view text, SmartAttributes& out, std::string& error);
// Reads and parses the file; errors name it.
bool LoadSmartAttributes(const std::string& path, SmartAttributes& out, std::string& error);

// Revision 0010h, the attribute entries of 12 bytes from offset 2, the
// capability fields, and the checksum byte at 511.
SmartSector SmartDataSector(const SmartAttributes& attributes);
SmartSector SmartThresholdSector(const SmartAttributes& attributes);

}  // namespace zova

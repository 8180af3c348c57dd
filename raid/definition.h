#pragma once
// The "[RAID]" section: the one text form in which RAID definition files,
// the member lists of range dumps, scan logs and copy parameters store a
// composite device. Key lines in a fixed order, an optional rotation map
// (custom rotations only; the standard layouts are stored as type and
// delay), then one "dev=" line per member with its descriptor line.
//
//   [RAID]
//   raidtype=-1           11 is written -1, 12 -2, 13 -3
//   stripe=128            sectors
//   raidbps=512
//   raiddelay=1
//   raidflags=0x10        only when not 0
//   raidrotation=\       custom rotations: one row a line, "%3l" entries,
//    -1,  0,  1,\        every row but the last ending in a backslash
//     2, -1,  3
//   dev=0:1000::2:-1:0:-1:0x0:512:1000:"member0.img"
//
// Every value is checked: a definition whose numbers, members or map
// cannot describe a readable set is refused rather than opened wrongly.
#include <cstdint>
#include <string>

#include "device/device.h"
#include "raid/set.h"

namespace zova {

struct TextReader;

constexpr const char* kRaidSection = "[RAID]";

struct RaidReadOptions {
  bool tellUser = false;             // members that cannot be described and bad values are shown
  const char16_t* baseFile = nullptr;  // the file read, for relative member paths
  const char* section = nullptr;     // searched first; null: from the current line
  bool readMembers = true;           // off: only keys, and one NULL member per "dev=" line
  bool writable = false;             // members are described for writing
  bool tellAbsent = false;           // with tellUser: a file without a definition is shown too
};

// Fills set (initialised here). False for a missing section, a definition
// without members or one with a bad value; set is then empty and every
// member it had opened is released again. A member's range is checked
// against the device or image it describes: a start past its end is
// refused, a size past it cut (shown with tellUser), as is a member that
// cuts the whole set short.
bool RaidInfoRead(TextReader& reader, char* line, const RaidReadOptions& options, RaidSet& set);

struct RaidWriteOptions {
  const char16_t* baseFile = nullptr;  // becomes the set's definition path on success
  uint16_t handle = 0;                 // 0: into the buffer, or only counted
  const char* section = nullptr;       // the section line, or none
  char* buffer = nullptr;              // without a handle; null: count only
  uint32_t bufferSize = 0;
  bool lbaComments = false;            // JBOD: ";LBA:" lines before the members
  bool rawPaths = false;               // member paths without quotes
};

// Bytes written (or counted), 0 on failure. In a buffer a line ending in
// "\" loses it and joins the next.
uint32_t RaidInfoWrite(RaidSet& set, const RaidWriteOptions& options);
// The section's text without section line or comments, rotation in one
// line; empty when the set gives none.
std::string RaidInfoToText(RaidSet& set, bool rawPaths);

// A composite device as its definition text, a plain one as its descriptor
// line.
std::string DevDescribeText(DeviceObject& device, bool rawPaths);
// The stored text that fits the device's kind, quoted or not.
bool DevDescribeMatch(DeviceObject& device, const char* raidText, const char* line);
bool DevIdentityCrc(DeviceObject& device, uint32_t& crc);

// The device part of a scan log or copy parameters: a composite device as
// its section (none without a section line), a plain one as keyPrefix and
// its descriptor line.
bool DevInfoLineWrite(DeviceObject& device, const char16_t* baseFile, uint16_t handle, const char* keyPrefix,
                      const char* section, bool rawPaths);
bool RaidInfoWriteDev(DeviceObject& device, const char16_t* baseFile, uint16_t handle, const char* keyPrefix,
                      const char* section, bool quoted);
bool RaidInfoWriteDevPlain(DeviceObject& device, const char16_t* baseFile, uint16_t handle, const char* keyPrefix,
                           bool quoted);

// Opens the definition the reader stands in: a set of two or more members as
// a composite device, one member alone as that device.
DeviceObject* DevOpenRaidFile(TextReader& reader, char* line, const RaidReadOptions& options);
DeviceObject* DevOpenTextDescriptor(const char16_t* baseFile, const char* line, bool writable);

}  // namespace zova

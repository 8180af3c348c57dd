#pragma once
// Test support: the fixture images decompressed into
// memory, table sectors made by hand, and the English message texts.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/endian.h"
#include "host/test_temp_folder.h"
#include "partition/memory_disk.h"

namespace zova::test {

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The decompressed bytes of an .xz fixture; a missing one stops the test.
inline std::vector<uint8_t> LoadXzFixture(const std::string& name) {
  TempFolder folder("zova-part");
  return ReadBytes(folder.Unpack(name, "disk.img"));
}

// One MBR/EBR entry in a 512-byte sector (no CHS values).
inline void PutMbrEntry(uint8_t* sector, int slot, uint8_t boot, uint8_t type, uint32_t start, uint32_t count) {
  uint8_t* e = sector + 446 + 16 * slot;
  std::memset(e, 0, 16);
  e[0] = boot;
  e[4] = type;
  StoreLe32(e + 8, start);
  StoreLe32(e + 12, count);
}

inline void PutSignature(uint8_t* sector) {
  sector[510] = 0x55;
  sector[511] = 0xAA;
}

}  // namespace zova::test

#include "base/msgtext.h"

namespace zova::test {

// The English texts of the messages the partition code shows.
inline const void* PartitionMessages(uint32_t id, uint16_t* flags) {
  struct Text {
    uint32_t id;
    const char* text;
  };
  static constexpr Text kTexts[] = {
      {1362, "table"},           {1363, "Extended"},    {1364, "Extended"}, {1365, "found"},
      {1366, "found"},           {1367, "found table"}, {1368, "f.table"},  {1369, "unallocated"},
      {1370, "surplus sectors"}, {1371, "Unknown"},     {1372, "Primary"},  {1373, "Pri."},
      {1374, "Logic. disk"},     {1375, "Log."},        {1417, "Deleted"},  {1418, "Del."},
  };
  for (const Text& t : kTexts) {
    if (t.id != id) continue;
    *flags |= kMessageFlagUtf8;
    return t.text;
  }
  return nullptr;
}

inline void InstallPartitionMessages() { SetMessageTextCallback(PartitionMessages); }

inline std::u16string U16(const char* s) {
  std::u16string out;
  for (; *s; ++s) out += char16_t(uint8_t(*s));
  return out;
}

}  // namespace zova::test

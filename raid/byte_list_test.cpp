#include "raid/byte_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/dos_write_buffer.h"
#include "base/text_reader.h"
#include "device/device.h"

namespace zova {
namespace {

// What the writer makes for the list the source gives.
std::string Written(const CurrentVolumeList& given, bool* ok = nullptr) {
  DeviceObject device;
  SetCurrentVolumeListSource([&](CurrentVolumeList& list) {
    if (list.device != &device) return false;
    list.firstIndex = given.firstIndex;
    list.bytes = given.bytes;
    return true;
  });
  DosWriteBuffer memory{kDosMemoryHandle, DosBufferTarget::kMemory};
  const bool written = RaidByteListWrite(device, kDosMemoryHandle, "scan_currvol=");
  if (ok) *ok = written;
  EXPECT_TRUE(memory.Flush());
  SetCurrentVolumeListSource(nullptr);
  const std::vector<uint8_t> bytes = memory.Take();
  return std::string(bytes.begin(), bytes.end());
}

// Reads the value of the first line of text back.
bool ReadBack(std::string text, CurrentVolumeList& list) {
  std::vector<char> line(4097, '\0');
  TextReader reader{};
  TextReaderInit(&reader, false, 0, 0, '[', 4096, int64_t(text.size()), text.data());
  const bool read = TextReaderReadLine(&reader, line.data());
  const char* value = read ? std::strchr(line.data(), '=') : nullptr;
  const bool ok = value && RaidByteListRead(&reader, line.data(), value + 1, list);
  TextReaderClose(&reader);
  return ok;
}

TEST(RaidByteListTest, TheFormAndItsWayBack) {
  CurrentVolumeList given;
  given.firstIndex = 2;
  given.bytes = {1, 0, 1};
  EXPECT_EQ(Written(given), "scan_currvol=\"0;2;3;01,00,01,\"\r\n");
  CurrentVolumeList read;
  ASSERT_TRUE(ReadBack(Written(given), read));
  EXPECT_EQ(read.firstIndex, 2);
  EXPECT_EQ(read.bytes, given.bytes);

  // A long list goes on over lines ended by a backslash, and comes back whole.
  CurrentVolumeList longer;
  for (int i = 0; i < 100; ++i) longer.bytes.push_back(uint8_t(i * 7));
  const std::string text = Written(longer);
  EXPECT_NE(text.find(",\\\r\n"), std::string::npos) << text;
  for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
    EXPECT_LE(end - at, 84u) << text;
  ASSERT_TRUE(ReadBack(text, read));
  EXPECT_EQ(read.bytes, longer.bytes);
  RaidByteListFree(read);
  EXPECT_TRUE(read.bytes.empty());
}

TEST(RaidByteListTest, NoListNoLine) {
  bool ok = false;
  EXPECT_EQ(Written(CurrentVolumeList{}, &ok), "");
  EXPECT_TRUE(ok);
  DeviceObject device;
  DosWriteBuffer memory{kDosMemoryHandle, DosBufferTarget::kMemory};
  EXPECT_TRUE(RaidByteListWrite(device, kDosMemoryHandle, "scan_currvol="));  // no source installed
  EXPECT_TRUE(memory.Take().empty());
}

TEST(RaidByteListTest, WhatDoesNotParse) {
  struct Case {
    const char* line;
    bool ok;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"k=\"0;1;2;0A,FF,\"", true, {0x0A, 0xFF}},
      {"k=\"0;1;3;0A,FF\"", true, {0x0A, 0xFF}},      // a missing comma ends the list early
      {"k=\"0;1;3;0A,\\", true, {0x0A}},             // a continuation at the end of the text
      {"k=\"0;1;2;0A,G1,\"", false, {}},             // a byte that is no hex
      {"k=\"0;1;0;\"", false, {}},                   // no bytes
      {"k=\"0;1;2147418113;00,\"", false, {}},       // more than the form allows
      {"k=\"0;1;-1;00,\"", false, {}},
      {"k=0;1;1;00,", false, {}},                    // no quote
      {"k=\"0;99999999999;1;00,\"", false, {}},      // a first index beyond 32 bits
  };
  for (const Case& c : cases) {
    CurrentVolumeList list;
    list.bytes = {9};
    EXPECT_EQ(ReadBack(c.line, list), c.ok) << c.line;
    EXPECT_EQ(list.bytes, c.bytes) << c.line;
  }
}

}  // namespace
}  // namespace zova

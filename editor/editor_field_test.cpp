#include "editor/editor_field.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/endian.h"

namespace zova {
namespace {

EditorField InData(int32_t offset, int32_t size, uint32_t flags = 0) {
  EditorField f;
  f.flags = kFieldInData | flags;
  f.offset = offset;
  f.size = size;
  return f;
}

TEST(EditorFieldTest, ValuesAreReadAsTheFlagsSay) {
  const uint8_t data[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0xFF};
  uint8_t value[kEditorValueMax];
  ASSERT_TRUE(EditorFieldReadValue(data, 9, InData(0, 4), value));
  EXPECT_EQ(LoadLe32(value), 0x78563412u);
  EXPECT_EQ(LoadLe32(value + 4), 0u) << "the bytes behind the value are cleared";
  ASSERT_TRUE(EditorFieldReadValue(data, 9, InData(0, 4, kFieldBigEndian), value));
  EXPECT_EQ(LoadLe32(value), 0x12345678u);
  ASSERT_TRUE(EditorFieldReadValue(data, 9, InData(0, 4, kFieldUtf16Be), value));
  EXPECT_EQ(LoadLe16(value), 0x1234);
  ASSERT_TRUE(EditorFieldReadValue(data, 9, InData(8, 1, kFieldSigned), value));
  EXPECT_EQ(LoadLe64(value), UINT64_MAX) << "sign-extended to 64 bits";
  EXPECT_FALSE(EditorFieldReadValue(data, 9, InData(9, 1), value)) << "past the data";
}

TEST(EditorFieldTest, AWindowShowsPartOfALongValue) {
  EditorField f = InData(4, 100, kFieldWindowed);
  EditorFieldSetWindowWords(f, FieldWindowWords{10, 20, 0, 0});
  FieldExtentInData w = EditorFieldWindow(f, 1000);
  EXPECT_EQ(w.start, 14);
  EXPECT_EQ(w.length, 20);
  EXPECT_EQ(EditorFieldDeclaredSize(f), 20);
  EditorFieldSetWindowWords(f, FieldWindowWords{95, 20, 0, 0});
  EXPECT_EQ(EditorFieldWindow(f, 1000).length, 5) << "cut at the value's end";
  EditorFieldSetWindowWords(f, FieldWindowWords{100, 20, 0, 0});
  EXPECT_EQ(EditorFieldWindow(f, 1000).length, 0) << "a window start beyond the size shows nothing";
  EditorFieldSetWindowWords(f, FieldWindowWords{10, 20, 0, 0});
  EXPECT_EQ(EditorFieldWindow(f, 20).length, 6) << "cut at the bytes available";
}

TEST(EditorFieldTest, BitSlicesPutAValueTogetherAndBackApart) {
  EditorField f = InData(0, 2, kFieldSliced);
  BitSliceSet(f, 0, 0, 4, 0, 4);  // bits 4..7 of byte 0
  BitSliceSet(f, 1, 1, 0, 0, 3);  // bits 0..2 of byte 1
  BitSliceSet(f, 2, 5, 0, 1, 0);  // a whole byte past the data: zero bits
  std::vector<uint8_t> data = {0xA5, 0x06};
  uint8_t value[kEditorValueMax];
  ASSERT_TRUE(EditorFieldReadValue(data.data(), 2, f, value));
  EXPECT_EQ(LoadLe16(value), 0x0A | (0x6 << 4));
  StoreLe16(value, 0x05 | (0x1 << 4));
  ASSERT_TRUE(EditorFieldWriteValue(data.data(), 2, f, value));
  EXPECT_EQ(data[0], 0x55) << "the low nibble stays";
  EXPECT_EQ(data[1], 0x01) << "bits 3..7 stay";
  BitSlicesShift(f, 3);
  EXPECT_EQ(BitSliceStart(f, 0), 3 * 8 + 4);
  EXPECT_EQ(BitSliceStart(f, 40), 0);
}

TEST(EditorFieldTest, BigEndianValuesLongerThanEightBytesAreNeitherShownNorStored) {
  std::vector<uint8_t> data(16, 0x11);
  const EditorField f = InData(0, 12, kFieldBigEndian);
  uint8_t value[kEditorValueMax] = {};
  EXPECT_TRUE(EditorFieldBigEndianTooLong(f, 16));
  EXPECT_FALSE(EditorFieldReadValue(data.data(), 16, f, value));
  std::memset(value, 0x22, sizeof value);
  EXPECT_FALSE(EditorFieldWriteValue(data.data(), 16, f, value));
  EXPECT_EQ(data, std::vector<uint8_t>(16, 0x11));
  EXPECT_FALSE(EditorFieldBigEndianTooLong(InData(0, 8, kFieldBigEndian), 16));
}

TEST(EditorFieldTest, HeldValuesAndTogglesComeFromTheValueArea) {
  EditorField f;
  f.flags = kFieldToggle;
  f.size = 4;
  StoreLe32(f.valueArea, 7);
  uint8_t value[kEditorValueMax] = {};
  ASSERT_TRUE(EditorFieldReadValue(nullptr, 0, f, value));
  EXPECT_EQ(LoadLe32(value), 7u);
  EXPECT_FALSE(EditorFieldWriteValue(value, 4, f, value)) << "a toggle is never written";
  EditorField text;
  EXPECT_FALSE(EditorFieldReadValue(nullptr, 0, text, value)) << "a text item has no value";
}

}  // namespace
}  // namespace zova

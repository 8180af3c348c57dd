#pragma once
// One value shown in a structure or template row: where its bytes lie, how
// wide its text is, and the type text that says how bytes become text. The
// value area holds a variable's own bytes, the bit-slice table of a value
// put together from bits, or the four window words of a long value of which
// only a part is shown; the flags say which.
#include <cstdint>

namespace zova {

constexpr int kEditorFieldValueBytes = 256;
constexpr int kEditorValueMax = 1024;  // bytes of one value being read or edited
constexpr int kEditorValueBits = 8192;
constexpr int kBitSliceSlots = 32;

// Flag bits with a meaning for the value; the builders own the bits below 20.
constexpr uint32_t kFieldKindMask = 0xF00000;
constexpr uint32_t kFieldHeld = 0x100000;
constexpr uint32_t kFieldToggle = 0x300000;
constexpr uint32_t kFieldInData = 0x400000;
constexpr uint32_t kFieldSliced = 0x2000000;
constexpr uint32_t kFieldWindowed = 0x4000000;
constexpr uint32_t kFieldReadOnly = 0x8000000;
constexpr uint32_t kFieldBigEndian = 0x10000000;
constexpr uint32_t kFieldUtf16Be = 0x20000000;
constexpr uint32_t kFieldSigned = 0x40000000;

// A big-endian number is reversed as a whole, which is defined up to 8 bytes.
constexpr int32_t kBigEndianMaxBytes = 8;

struct EditorField {
  uint32_t itemKind = 0;  // low byte: the builder's kind number
  uint32_t flags = 0;
  int32_t offset = 0;  // in the record data the view shows
  int32_t size = 0;    // declared bytes
  int32_t column = 0;  // where the value text starts
  int32_t textWidth = 0;  // 0 or less: not edited
  int32_t colorIndex = 0;  // the field's own colour, 0 none
  const char* typeText = nullptr;  // UTF-8
  uint8_t valueArea[kEditorFieldValueBytes] = {};
};

constexpr bool EditorFieldIsText(const EditorField& f) { return (f.flags & kFieldKindMask) == 0; }
constexpr bool EditorFieldIsHeldValue(const EditorField& f) { return (f.flags & kFieldHeld) != 0; }
constexpr bool EditorFieldIsToggle(const EditorField& f) { return (f.flags & kFieldToggle) == kFieldToggle; }
constexpr bool EditorFieldIsInData(const EditorField& f) { return (f.flags & kFieldInData) != 0; }
constexpr bool EditorFieldIsEditableData(const EditorField& f) {
  return (f.flags & kFieldInData) && !(f.flags & kFieldReadOnly);
}

// The window words of a windowed field.
struct FieldWindowWords {
  int32_t start = 0;
  int32_t length = 0;
  int32_t spare = 0;
  int32_t shown = 0;
};
FieldWindowWords EditorFieldWindowWords(const EditorField& field);
void EditorFieldSetWindowWords(EditorField& field, const FieldWindowWords& words);

// The part of an in-data value that is shown: start in the data and length
// (at most kEditorValueMax and what is available behind start), and the
// shown count within it.
struct FieldExtentInData {
  int32_t start = 0;
  int32_t length = 0;
  int32_t shown = 0;
};
FieldExtentInData EditorFieldWindow(const EditorField& field, int32_t available);
// An in-data field: the window's length; else the size word.
int32_t EditorFieldEffectiveSize(const EditorField& field, int32_t available);
int32_t EditorFieldDeclaredSize(const EditorField& field);

// Bit slices: a packed position holds bytes in its low 20 bits and bits in
// its high 12, both signed; its value in bits is bytes * 8 + bits.
constexpr uint32_t BitPosPack(int32_t bytes, int32_t bits) {
  return (uint32_t(bits) << 20) | (uint32_t(bytes) & 0xFFFFF);
}
int32_t BitPosBytes(uint32_t packed);
int32_t BitPosBits(uint32_t packed);
// In bits; an empty slot answers its negative byte part, an index outside
// the table 0.
int64_t BitSliceStart(const EditorField& field, int slot);
int64_t BitSliceLength(const EditorField& field, int slot);
void BitSliceSet(EditorField& field, int slot, int32_t startBytes, int32_t startBits, int32_t lengthBytes,
                 int32_t lengthBits);
// Moves every used slot by a byte offset, up to the first slot without length.
void BitSlicesShift(EditorField& field, int32_t bytes);

// A big-endian number longer than 8 bytes: it is neither shown nor stored,
// and an edit of it is refused.
bool EditorFieldBigEndianTooLong(const EditorField& field, int32_t available);

// The field's value out of the data into value (kEditorValueMax bytes);
// false for a text item or an in-data field with nothing to show.
bool EditorFieldReadValue(const uint8_t* data, int32_t dataLength, const EditorField& field, uint8_t* value);
// The value back into the data; false for a toggle or nothing to write.
bool EditorFieldWriteValue(uint8_t* data, int32_t dataLength, const EditorField& field, const uint8_t* value);

}  // namespace zova

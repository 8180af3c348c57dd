/*
 * Reads and writes the value of one editor field within a block of data. A field's value area
 * holds a constant, window words or bit slices, depending on the kind of field and its flags.
 * EditorFieldReadValue gathers the bytes or bits into a value buffer and EditorFieldWriteValue
 * puts them back by the same path, so a change of byte order or slice order has to be made in
 * both. EditorFieldWindow cuts byte-wise access to the data that is available.
 */
#include "editor/editor_field.h"

#include <algorithm>
#include <cstring>

#include "base/endian.h"

namespace zova {
namespace {

constexpr int kSlotBytes = 8;
constexpr int kWindowWordOffsets[4] = {0, 4, 8, 12};

// Word 0 of a slot is the packed start, word 1 the packed length.
uint32_t SlotWord(const EditorField& f, int slot, int word) {
  return LoadLe32(f.valueArea + slot * kSlotBytes + word * 4);
}

bool BitAt(const uint8_t* data, int64_t bit) { return (data[bit >> 3] >> (bit & 7)) & 1; }

void PutBit(uint8_t* data, int64_t bit, bool on) {
  const uint8_t mask = uint8_t(1u << (bit & 7));
  data[bit >> 3] = on ? uint8_t(data[bit >> 3] | mask) : uint8_t(data[bit >> 3] & ~mask);
}

// Copies a set top bit of the first `bits` bits into every bit up to 63.
void SignExtend(uint8_t* value, int64_t bits) {
  // With 12 bits, 0x800 becomes 0xFFFFFFFFFFFFF800. Values of 64 bits or more are left as they
  // are.
  if (bits <= 0 || bits >= 64 || !BitAt(value, bits - 1)) return;
  for (int64_t b = bits; b < 64; ++b) PutBit(value, b, true);
}

// The used slots in order with their starts and lengths in bits, cut to the
// total limit; fn(start, length, empty) for each.
template <class Fn>
void ForEachSlice(const EditorField& f, Fn&& fn) {
  int64_t total = 0;
  for (int slot = 0; slot < kBitSliceSlots && total < kEditorValueBits; ++slot) {
    // A zero length word ends the list, so the used slots must stand without gaps.
    if (SlotWord(f, slot, 1) == 0) break;
    int64_t length = std::min<int64_t>(BitSliceLength(f, slot), kEditorValueBits - total);
    if (length <= 0) continue;
    // An empty slice still goes to fn, because its bits take up room in the value; skipping it
    // would move the later slices down.
    const bool empty = BitPosBytes(SlotWord(f, slot, 0)) < 0;
    fn(BitSliceStart(f, slot), length, empty);
    total += length;
  }
}

bool BigEndianTooLong(const EditorField& f, int32_t length) {
  return (f.flags & kFieldBigEndian) && length > kBigEndianMaxBytes;
}

}  // namespace

bool EditorFieldBigEndianTooLong(const EditorField& f, int32_t available) {
  return EditorFieldIsInData(f) && !(f.flags & kFieldSliced) && BigEndianTooLong(f, EditorFieldWindow(f, available).length);
}

FieldWindowWords EditorFieldWindowWords(const EditorField& f) {
  FieldWindowWords w;
  w.start = int32_t(LoadLe32(f.valueArea + kWindowWordOffsets[0]));
  w.length = int32_t(LoadLe32(f.valueArea + kWindowWordOffsets[1]));
  w.spare = int32_t(LoadLe32(f.valueArea + kWindowWordOffsets[2]));
  w.shown = int32_t(LoadLe32(f.valueArea + kWindowWordOffsets[3]));
  return w;
}

void EditorFieldSetWindowWords(EditorField& f, const FieldWindowWords& w) {
  StoreLe32(f.valueArea + kWindowWordOffsets[0], uint32_t(w.start));
  StoreLe32(f.valueArea + kWindowWordOffsets[1], uint32_t(w.length));
  StoreLe32(f.valueArea + kWindowWordOffsets[2], uint32_t(w.spare));
  StoreLe32(f.valueArea + kWindowWordOffsets[3], uint32_t(w.shown));
}

FieldExtentInData EditorFieldWindow(const EditorField& f, int32_t available) {
  FieldExtentInData r{f.offset, f.size, f.size};
  if (r.start < 0 || r.start >= available) return FieldExtentInData{r.start, 0, 0};
  if (f.flags & kFieldWindowed) {
    const FieldWindowWords w = EditorFieldWindowWords(f);
    if (w.start >= 0 && w.start >= f.size) return FieldExtentInData{r.start, 0, 0};
    // In a field of 100 bytes, a window at 90 with length 20 keeps 10 bytes. A shown word of 95
    // counts from the field's start and so leaves 5 of them shown. The sum is taken in 64 bits so
    // that large words cannot overflow.
    r.length = int64_t(w.start) + w.length > f.size ? f.size - w.start : w.length;
    r.start += w.start;
    if (w.shown == 0)
      r.shown = r.length;
    else
      r.shown = (w.shown > 0 && w.start >= w.shown) ? 0 : w.shown - w.start;
    // The window has moved the start, so it is checked again. The clamp below also needs at least
    // one byte left, or its upper bound would drop under 0.
    if (r.start < 0 || r.start >= available) return FieldExtentInData{r.start, 0, 0};
  }
  r.length = std::clamp(r.length, 0, std::min(kEditorValueMax, available - r.start));
  r.shown = std::clamp(r.shown, 0, r.length);
  return r;
}

int32_t EditorFieldEffectiveSize(const EditorField& f, int32_t available) {
  return EditorFieldIsInData(f) ? EditorFieldWindow(f, available).length : f.size;
}

int32_t EditorFieldDeclaredSize(const EditorField& f) {
  return (f.flags & kFieldWindowed) ? EditorFieldWindowWords(f).length : f.size;
}

// The low 20 bits are a signed count of bytes and the high 12 a signed count of bits: 0x00300005
// is 5 bytes and 3 bits, or bit 43, and 0x000FFFFF is -1 byte.
int32_t BitPosBytes(uint32_t packed) { return int32_t(packed << 12) >> 12; }
int32_t BitPosBits(uint32_t packed) { return int32_t(packed) >> 20; }

int64_t BitSliceStart(const EditorField& f, int slot) {
  if (slot < 0 || slot >= kBitSliceSlots) return 0;
  const uint32_t p = SlotWord(f, slot, 0);
  if (BitPosBytes(p) < 0) return BitPosBytes(p);
  return int64_t(BitPosBytes(p)) * 8 + BitPosBits(p);
}

int64_t BitSliceLength(const EditorField& f, int slot) {
  if (slot < 0 || slot >= kBitSliceSlots) return 0;
  const uint32_t p = SlotWord(f, slot, 1);
  return int64_t(BitPosBytes(p)) * 8 + BitPosBits(p);
}

void BitSliceSet(EditorField& f, int slot, int32_t startBytes, int32_t startBits, int32_t lengthBytes,
                 int32_t lengthBits) {
  if (slot < 0 || slot >= kBitSliceSlots) return;
  StoreLe32(f.valueArea + slot * kSlotBytes, BitPosPack(startBytes, startBits));
  StoreLe32(f.valueArea + slot * kSlotBytes + 4, BitPosPack(lengthBytes, lengthBits));
}

void BitSlicesShift(EditorField& f, int32_t bytes) {
  for (int slot = 0; slot < kBitSliceSlots; ++slot) {
    if (SlotWord(f, slot, 1) == 0) break;
    const uint32_t p = SlotWord(f, slot, 0);
    // Empty slices stay put: adding 4 to a start of -1 would turn it into a real position.
    if (BitPosBytes(p) < 0) continue;
    StoreLe32(f.valueArea + slot * kSlotBytes, BitPosPack(BitPosBytes(p) + bytes, BitPosBits(p)));
  }
}

bool EditorFieldReadValue(const uint8_t* data, int32_t dataLength, const EditorField& f, uint8_t* value) {
  if (EditorFieldIsText(f)) return false;
  if (!EditorFieldIsInData(f)) {
    // Only these bytes are set; the rest of value keeps what the caller had there.
    const int32_t n = std::clamp(f.size, 0, kEditorFieldValueBytes);
    std::memcpy(value, f.valueArea, size_t(n));
    return true;
  }
  if (f.flags & kFieldSliced) {
    std::memset(value, 0, kEditorValueMax);
    int64_t at = 0;
    const int64_t dataBits = int64_t(dataLength) * 8;
    ForEachSlice(f, [&](int64_t start, int64_t length, bool empty) {
      // The position in the value also advances for bits that are empty or outside the data. They
      // read as 0, and the later bits keep their place.
      for (int64_t i = 0; i < length; ++i, ++at)
        if (!empty && start >= 0 && start + i < dataBits) PutBit(value, at, BitAt(data, start + i));
    });
    if (f.flags & kFieldSigned) SignExtend(value, at);
    return true;
  }
  const FieldExtentInData w = EditorFieldWindow(f, dataLength);
  if (w.length == 0 || BigEndianTooLong(f, w.length)) return false;
  // For long values the tail is cleared before the copy, which may then cover part of it; the
  // memset further down does the same behind shorter ones. Either way the bytes just past the
  // value are 0, so a 2-byte value can be loaded as a 64-bit number.
  std::memset(value + kEditorValueMax - 8, 0, 8);
  const uint8_t* src = data + w.start;
  if (f.flags & kFieldBigEndian) {
    for (int32_t i = 0; i < w.length; ++i) value[i] = src[w.length - 1 - i];
  } else if (f.flags & kFieldUtf16Be) {
    for (int32_t i = 0; i + 1 < w.length; i += 2) {
      value[i] = src[i + 1];
      value[i + 1] = src[i];
    }
    if (w.length & 1) value[w.length - 1] = src[w.length - 1];
  } else {
    std::memcpy(value, src, size_t(w.length));
  }
  if (w.length <= kEditorValueMax - 9) std::memset(value + w.length, 0, 8);
  // This has to follow the clearing, which would wipe the copied sign bits. Big-endian bytes are
  // reversed by now, so the sign sits in the last byte: a single FE becomes -2.
  if ((f.flags & kFieldSigned) && w.length < 8) SignExtend(value, int64_t(w.length) * 8);
  return true;
}

bool EditorFieldWriteValue(uint8_t* data, int32_t dataLength, const EditorField& f, const uint8_t* value) {
  if (EditorFieldIsToggle(f)) return false;
  if (f.flags & kFieldSliced) {
    int64_t at = 0;
    const int64_t dataBits = int64_t(dataLength) * 8;
    ForEachSlice(f, [&](int64_t start, int64_t length, bool empty) {
      // As in reading, a bit without a place in the data is skipped but still counted. Data bits
      // outside the slices stay unchanged.
      for (int64_t i = 0; i < length; ++i, ++at)
        if (!empty && start >= 0 && start + i < dataBits) PutBit(data, start + i, BitAt(value, at));
    });
    return true;
  }
  if (!EditorFieldIsInData(f)) return false;
  const FieldExtentInData w = EditorFieldWindow(f, dataLength);
  // The window is cut to the data, so a field that runs past the end is written only as far as the
  // data goes.
  if (w.length == 0 || BigEndianTooLong(f, w.length)) return false;
  uint8_t* dst = data + w.start;
  if (f.flags & kFieldBigEndian) {
    for (int32_t i = 0; i < w.length; ++i) dst[w.length - 1 - i] = value[i];
  } else if (f.flags & kFieldUtf16Be) {
    for (int32_t i = 0; i + 1 < w.length; i += 2) {
      dst[i] = value[i + 1];
      dst[i + 1] = value[i];
    }
    if (w.length & 1) dst[w.length - 1] = value[w.length - 1];
  } else {
    std::memcpy(dst, value, size_t(w.length));
  }
  return true;
}

}  // namespace zova

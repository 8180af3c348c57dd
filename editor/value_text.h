#pragma once
// The value types of editor fields: the type text names a kind (UTF-16,
// code-page or UTF-8 text, a hex run, bit flags, three date forms, a toggle,
// a literal text) or is a format text applied to the value's bytes. Each
// kind has a text form, a display width and a parser for edited text.
#include <cstdint>

#include "editor/editor_field.h"

namespace zova {

constexpr int32_t kFieldTextMax = 256;
// A text kind with no bytes shown takes this width.
constexpr int32_t kFieldOpenWidth = 255;

enum class FieldKind : uint8_t {
  kToggle,
  kUtf16,
  kCodepage,
  kUtf8,
  kHex,
  kBitFlags,
  kFileTime,
  kUnixDate,
  kDosDate,
  kText,
  kFormat,
};

bool EditorTypeIsUtf16(const char* type);
bool EditorTypeIsCodepage(const char* type);
bool EditorTypeIsUtf8(const char* type);
bool EditorTypeIsHex(const char* type);
bool EditorTypeIsBitFlags(const char* type);
bool EditorTypeIsFileTime(const char* type);
bool EditorTypeIsUnixDate(const char* type);
bool EditorTypeIsDosDate(const char* type);

FieldKind EditorFieldKind(const EditorField& field);
// Hex, bit flags, the dates and toggles: typing overwrites.
bool EditorFieldIsSpecialType(const EditorField& field);
// The kinds that keep a format text of their own while edited.
bool EditorFieldKindUsesFormat(FieldKind kind);

// The value's text into out (capacity + 1 units), at most capacity and the
// field's text width. Text kinds and hex runs come out wide; *wide tells.
// For the format kinds format replaces the type text when given.
int32_t EditorFieldFormatValue(const EditorField& field, int32_t available, const char* format, bool* wide,
                               int32_t capacity, char16_t* out, const uint8_t* value);

// Parses an edited text into value (which holds the old value): false when
// it is refused, value then as it was. valueLength: the bytes edited.
bool EditorFieldParseText(const EditorField& field, const char16_t* text, int32_t length, const char* parseFormat,
                          uint8_t* value, int32_t valueLength);

// The columns of a format text over a value of n shown bytes.
int32_t FormatConversionWidth(const char* format, int32_t shownBytes);
// The columns the field's text takes.
int32_t EditorFieldDisplayWidth(const EditorField& field, int32_t available);

}  // namespace zova

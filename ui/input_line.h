#pragma once
// The text field of dialogs: one line (or a block of lines) of text bound to
// a text buffer of the data record, or a typed value shown and parsed
// through the format language.
#include <cstdint>

#include "base/command_ids.h"
#include "ui/view.h"

namespace zova {

// Formats other than a format string.
constexpr intptr_t kInputFormatWide = -3;
constexpr intptr_t kInputFormatNarrow = -2;
constexpr intptr_t kInputFormatNone = 0;

// InputLine flags.
constexpr uint32_t kInputNoEdit = 0x02;
constexpr uint32_t kInputSecret = 0x04;
constexpr uint32_t kInputMultiLine = 0x20;  // with word wrap
constexpr uint32_t kInputUpperCase = 0x40;
constexpr uint32_t kInputLayoutFlag = 0x80;  // the text is laid out as one run

constexpr int32_t kInputDataMax = 64;

class InputLine : public Control {
 public:
  // format: kInputFormatWide, kInputFormatNarrow, kInputFormatNone or a
  // pointer to a format string.
  InputLine(const Rect& bounds, int32_t dataSize, int32_t maxLength, intptr_t format, bool editable,
            uint32_t flags);
  ~InputLine() override;

  void Draw(Canvas& canvas) override;
  void OnEvent(UiEvent& event) override;
  void OnFocusChange(bool gained) override;
  void OnEnableChange(bool enabled) override;
  uint32_t DataSize() override;
  void GetData(void* record) override;
  void SetData(const void* record) override;
  bool Valid(uint16_t command) override;
  bool SetText(TextArg text, bool wide) override;
  void Setup() override;
  // Data sizes up to 8 bytes: the value as a 64-bit integer.
  virtual uint64_t GetValue64();
  virtual bool SetValue64(uint64_t value);

  int32_t firstLine = 0;  // multi-line: first visible line
  int32_t caret = 0;
  void* buffer = nullptr;  // maxLength + 2 units
  bool wide = false;
  int32_t length = 0;
  int32_t firstColumn = 0;
  int32_t maxLength = 0;
  int32_t dataSize = 0;
  intptr_t format = kInputFormatNone;
  uint8_t value[kInputDataMax] = {};
  bool bound = false;
  bool selectAll = false;
  bool modified = false;
  bool valid = false;
  bool noEditing = false;
  bool secret = false;
  bool upperCase = false;
  bool multiLine = false;
  bool wrap = false;
  bool combo = false;  // drawn with the drop-down arrow
  bool layoutFlag = false;

  // Units [from, to) of the text as UTF-16 ("*" per character when secret),
  // at most max of them; out holds max + 1 units (a UTF-8 text gets a NUL
  // after them). The units written.
  int32_t ToWide(int32_t from, int32_t to, char16_t* out, int32_t max) const;

 private:
  bool TextFormat() const { return format == kInputFormatWide || format == kInputFormatNarrow; }
  int32_t UnitSize() const { return wide ? 2 : 1; }
  uint16_t UnitAt(int32_t i) const;
  void SetUnit(int32_t i, uint16_t unit);
  void Terminate();
  void Clear();
  void RemoveAt(int32_t at);
  bool InsertUnits(const uint16_t* units, int32_t count);
  bool TypeChar(const UiEvent& event);
  bool MoveKey(uint16_t key);
  bool LineKey(uint16_t key);
  bool EditKey(const UiEvent& event);
  void KeepCaretVisible();
  void KeepLinesVisible(int32_t width, int32_t margin);
  void FitLines();
  int32_t CaretColumn(int32_t width) const;
  Point DrawSingleLine(Canvas& canvas, const Rect& textArea, int32_t width);
  Point DrawLines(Canvas& canvas, const Rect& textArea);
  int32_t CharStartBefore(int32_t at) const;
  int32_t CharEndAfter(int32_t at) const;
  bool ParseValue(const char* fmt);
  bool Reallocate(int32_t units);
};

void InputLineSelectAll(InputLine* line);
// A new format keeping the value, when both formats are texts of the same
// width or both are value formats; scratch holds the value meanwhile.
void InputLineSetFormat(InputLine* line, intptr_t format, void* scratch);

}  // namespace zova

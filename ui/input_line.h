#pragma once
// The text field of dialogs: one line of text bound to a text buffer of the
// data record, or a typed value shown and parsed through the format language.
#include <cstdint>

#include "ui/view.h"

namespace zova {

constexpr uint16_t kCmdTextChanged = 60;

// Formats other than a format string.
constexpr intptr_t kInputFormatWide = -3;
constexpr intptr_t kInputFormatNarrow = -2;
constexpr intptr_t kInputFormatNone = 0;

// InputLine flags.
constexpr uint32_t kInputNoEdit = 0x02;
constexpr uint32_t kInputSecret = 0x04;
constexpr uint32_t kInputUpperCase = 0x40;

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
  bool EditKey(const UiEvent& event);
  void KeepCaretVisible();
  bool ParseValue(const char* fmt);
  bool Reallocate(int32_t units);
};

void InputLineSelectAll(InputLine* line);

}  // namespace zova

#pragma once
// The combo box: an input line with a drop-down list. Without a format it is
// a pure choice bound to the chosen index; with a format it binds the input
// line's value, or the value of the chosen item when it has a values array.
#include <cstdint>
#include <vector>

#include "base/msgtext.h"
#include "ui/input_line.h"

namespace zova {

class DropDownWindow;

class ComboBox : public InputLine {
 public:
  // values: itemCount values of dataSize bytes each, or null; format as for
  // InputLine (kInputFormatNone: a choice without text).
  ComboBox(const Rect& bounds, TextArg strings, const void* values, int32_t countArg, bool stringsWide, bool pairs,
           int32_t dataSize, int32_t maxLength, intptr_t format);

  void Draw(Canvas& canvas) override;
  void OnEvent(UiEvent& event) override;
  void OnFocusChange(bool gained) override;
  uint32_t DataSize() override;
  void GetData(void* record) override;
  void SetData(const void* record) override;
  bool Valid(uint16_t command) override;
  void Setup() override;
  // The drop-down over the field's screen rectangle; the caller owns it.
  virtual DropDownWindow* CreateDropDown(const Rect& field);

  bool HasFormat() const { return format != kInputFormatNone; }
  int32_t Items() const { return pairs ? itemCount / 2 : itemCount; }
  // Value index of the values array.
  const uint8_t* ValueAt(int32_t index) const;

  std::vector<uint8_t> generatedList;  // the list made from the values, when strings were not given
  TextArg strings = 0;
  bool stringsWide = false;
  const void* values = nullptr;
  int32_t itemCount = 0;  // strings in the list (two per item with pairs)
  int32_t selected = -1;
  bool pairs = false;

 private:
  void BuildList();
  void OpenDropDown();
  void StepSelection(int step);
  bool ArrowHit(const UiEvent& event) const;
};

void ComboSetIndex(ComboBox* combo, int32_t index);
inline int32_t ComboGetIndex(const ComboBox* combo) { return combo->selected; }

}  // namespace zova

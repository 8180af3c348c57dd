#pragma once
// A field that edits a byte string as pairs of hexadecimal digits, three
// cells a byte, on one line or wrapped over its rows.
#include <cstdint>

#include "ui/view.h"

namespace zova {

// What a hex input binds to in the data record.
struct HexInputRecord {
  uint32_t length;
  uint8_t* data;
};

class HexInput : public Control {
 public:
  HexInput(const Rect& bounds, int32_t capacity);
  ~HexInput() override;

  void Draw(Canvas& canvas) override;
  void OnEvent(UiEvent& event) override;
  void OnFocusChange(bool gained) override;
  void OnEnableChange(bool enabled) override;
  uint32_t DataSize() override;
  void GetData(void* record) override;
  void SetData(const void* record) override;

  int32_t capacity;
  int32_t caret = 0;
  int32_t nibble = 0;     // 1: the next digit is the low nibble
  int32_t cellState = 0;  // 2 the caret stands on a byte, 0 after the data
  uint8_t* buffer = nullptr;
  int32_t length = 0;
  int32_t firstByte = 0;
  bool modified = false;
  bool selectAll = false;

 private:
  bool Digit(int digit);
  bool Key(uint16_t key);
  void Empty();
  void RemoveAt(int32_t at);
  void PlaceCaret(int32_t at);
  int32_t BytesPerRow() const;
  void KeepCaretVisible();
  bool changed_ = false;  // the data changed in the event being handled
};

void HexInputSelectAll(HexInput* input);

}  // namespace zova

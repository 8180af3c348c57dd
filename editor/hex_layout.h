#pragma once
// The column layout of the hex dump: the offset column, the hex area in
// groups and the text area, or the text-only form, for a usable width.
#include <cstdint>

namespace zova {

struct HexLayoutInput {
  int32_t width = 0;  // the view's usable width
  int64_t objectSize = 0;
  bool textMode = false;
  uint8_t unitShift = 0;  // 1 while the text column shows UTF-16
  int32_t columnsSetting = 16;  // "editorhexcolsnum=", 0 chooses by width
  int32_t groupSetting = 8;     // "editorhexgroupsize=", 0 no groups
};

struct HexLayout {
  int32_t unitsPerRow = 2;
  int32_t bytesPerRow = 2;
  int32_t cellWidth = 3;
  int32_t offsetWidth = 0;  // hex digits of the object size and the colon
  int32_t offsetSeparator = 1;
  int32_t dataStart = 0;
  int32_t textStart = 1;
  int32_t groupSize = 0;
};

HexLayout HexDumpLayout(const HexLayoutInput& input);
// Digits and colon of the offset column for an object size.
int32_t HexOffsetWidth(int64_t objectSize);

}  // namespace zova

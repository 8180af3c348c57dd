#pragma once
// The text of the MFT record view's lines: the record's header line and
// header details, the attribute lines, and the detail lines of each kind
// of expanded attribute.
#include <cstdint>
#include <span>

#include "editor/text_line.h"
#include "fs/ntfs/editor/mft_record.h"

namespace zova {

// How the dump lines show characters.
struct MftTextForm {
  bool unicode = false;
  int32_t codepageRow = -1;
};

// " /n sectors/ MFT No: n (seq)".
void MftHeaderLine(TextLine& line, std::span<const uint8_t> record);
void MftHeaderDetailLine(TextLine& line, std::span<const uint8_t> record, int32_t detail);
// The line of an attribute slot.
void MftAttrLine(TextLine& line, std::span<const uint8_t> record, const MftSlot& slot);
// Detail line i of an attribute expanded as kind.
void MftAttrDetailLine(TextLine& line, std::span<const uint8_t> record, int32_t attrAt, std::span<const uint8_t> attr,
                       MftKind kind, int32_t i, const MftTextForm& form);

// A non-resident attribute: its header fields, one line per run, the end.
void MftRunLine(TextLine& line, std::span<const uint8_t> attr, int32_t i);
// A resident value in lines of 16 bytes of the record.
void MftDumpLine(TextLine& line, std::span<const uint8_t> record, int32_t attrAt, std::span<const uint8_t> attr,
                 int32_t i, const MftTextForm& form);

// Where detail line i of a $FILE_NAME shows the parent directory.
constexpr int32_t kMftFileNameDirectoryLine = 1;

}  // namespace zova

#pragma once
// The "File Type" editor of the File Types & Signatures dialog: one entry
// of the dialog's working list, its title, category, extensions, signature
// rows, options, size limits and end-of-file rows.
#include <cstdint>

namespace zova {

class FileTypesDialog;

// row: the row to edit, -1 for a new type placed after the row `after`
// (-1: under "Other"). True when the entry was stored.
bool SignatureEditor(FileTypesDialog& dialog, int32_t row, int32_t after);

}  // namespace zova

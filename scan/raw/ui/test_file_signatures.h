#pragma once
// "Test..." of the File Types & Signatures dialog: a sample file chosen by
// the user is scanned with the types being edited, and one message box
// tells which type it starts with, the size end detection gives it, and
// which other signatures it holds.
#include "scan/raw/raw_types.h"

namespace zova {

class View;

// Everything it opens is closed again before it returns.
void TestFileSignatures(View* owner, RawTypeList& types);

}  // namespace zova

#pragma once
// The editor's "..." button: working sample files from a directory the
// user names are loaded and the signature they share is proposed.
#include <string>
#include <vector>

#include "scan/raw/raw_type_edit.h"

namespace zova {

class View;

// AutoDetectSignature: true when rows were produced (they replace the
// editor's); the extension text is updated with what the user gave.
bool AutoDetectSignature(View* owner, std::string& extensions, std::vector<RawEditRow>& rows);

// The extension text as file masks ("*.ext" per entry, an entry with a dot
// as it stands) joined by ";"; the text itself normalised (entries joined
// by single commas, an entry with a dot keeping what follows its first dot).
std::u16string SampleMasks(std::string& extensions);

}  // namespace zova

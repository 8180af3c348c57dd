#pragma once
// Loading and saving the signatures of a type list as a file of their own
// (the "[rawscan]" section that signature files and scan logs share).
#include <cstdint>

#include "scan/raw/raw_types.h"

namespace zova {

enum class RawSigSaveResult : uint8_t { kSaved, kCreateFailed, kWriteFailed };

// Reads the "[rawscan]" section of the file into the list, which is first
// reset from base (the types before any were loaded). False, and the list
// unchanged, when the file cannot be opened or has no such section.
bool RawSignaturesLoad(RawTypeList& list, RawTypeList& base, const char16_t* path);

// The header and the list's definition lines, written whole or not at all.
RawSigSaveResult RawSignaturesSave(const RawTypeList& list, const char16_t* path);

}  // namespace zova

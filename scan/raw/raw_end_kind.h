#pragma once
// How the end of a found file is looked for, chosen by its type's options
// and its size code. Each kind has its own finder (raw_file_end.cpp); the
// search steps that follow are common to all.
#include <cstddef>
#include <cstdint>

#include "scan/raw_file_type.h"

namespace zova {

enum class RawEndKind : uint8_t {
  kOwnLength,    // an end marker or zero run: its own length
  kChain,        // a chain of pieces, each starting where the one before ends
  kMinimum,      // the size code gives the least size only
  kProvisional,  // a size measured up to where something else began
  kExact,        // an exact byte size where the code carries one
  kDeclared,     // the size the file's header declares
  kUnsized,      // nothing known: the search alone
};
constexpr size_t kRawEndKindCount = 7;

// The first kind that applies, in the order above.
RawEndKind RawEndKindOf(const RawFileType& type, uint32_t sizeCode);

}  // namespace zova

#pragma once
// The source of a request as the Recover dialog opens it: its entry read,
// the file categories it holds, and the categories chosen by default.
#include <cstdint>

namespace zova {

struct RecoveryOptions;

// Reads the source's entry; sourceSet tells whether it opened.
bool RecoverOpenSource(RecoveryOptions& options);
// The source opened and its categories decided.
void RecoverSourceUpdate(RecoveryOptions& options);
// present and the default selection (marked only kept).
void RecoverCategoriesPresent(RecoveryOptions& options);
// Normal and found items first: removed ones only when nothing else is
// there (in Search for Files every present category).
uint32_t RecoverDefaultSelection(uint32_t present, bool recoverMode);

}  // namespace zova

#pragma once
// Test support: the English texts of the report's and the summaries' labels
// that the recovery tests read back (the language table is the shell's).
#include <cstdint>

#include "base/msgtext.h"

namespace zova::test {

inline const void* RecoveryTestMessages(uint32_t id, uint16_t* flags) {
  struct Text {
    uint32_t id;
    const char* text;
  };
  static constexpr Text kTexts[] = {
      {1690, "File Categories:"},      {2901, "Operation aborted by user"}, {2903, "Total files:"},
      {2925, "Total files recovered:"}, {2943, "Source"},                   {2950, "Destination:"},
      {2968, "Total files recovered:"}, {2969, "Total volume recovered:"},  {3525, "Excluded Categories:"},
      {2949, "Label:"},
  };
  for (const Text& t : kTexts) {
    if (t.id != id) continue;
    *flags |= kMessageFlagUtf8;
    return t.text;
  }
  return nullptr;
}

}  // namespace zova::test

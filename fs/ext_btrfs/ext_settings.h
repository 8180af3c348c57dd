#pragma once
// The debug switches of the ext and Btrfs modules, filled by the settings loader.
#include <cstdint>

namespace zova {

struct ExtSettings {
  int32_t debugNonameAddMulti = 0;  // "dbg_fsnoname_addmulti="
  int32_t debugMainAddMulti = 0;    // "dbg_fsmain_addmulti="
};

ExtSettings& ExtSettingsInForce();

}  // namespace zova

/*
 * Holds the volume settings in one process-wide object and registers the keys that load them. The
 * reset assigns defaults into that same object, so references to it or its fields stay valid.
 */
#include "volume/volume_settings.h"

#include "base/settings_keys.h"

namespace zova {

VolumeSettings& VolSettings() {
  static VolumeSettings settings;
  return settings;
}

namespace {

constexpr int32_t kMinFileCache = 2;

}  // namespace

void RegisterVolumeSettings() {
  VolumeSettings& s = VolSettings();
  RegisterSettings(
      "volume",
      {
          NumberKey("master=", [](int32_t v) { VolSettings().expertMode = v != 0; }),
          NumberKey("dbg_fsmain_addmulti=", [](int32_t v) { VolSettings().debugMainAddMulti = v; }),
          FlagKey("enumfilesfirst=%l", s.filesFirst),
          NumberKey("filecachesize=%l",
                    [](int32_t v) {
                      // A value of 2 or less is ignored and the current size stays; 3 is the
                      // smallest accepted.
                      if (v > kMinFileCache) VolSettings().fileCacheSize = v;
                    }),
          NumberKey("panelsortflags=%l",
                    [](int32_t v) { VolSettings().panelSortFlags = uint32_t(v) & kPanelSortFlagsMask; }),
      },
      [] { VolSettings() = VolumeSettings(); });
}

}  // namespace zova

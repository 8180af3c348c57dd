#pragma once
// The settings keys of the base layer: transliteration, the console's event
// polling and handlers, BIOS screen output and the kilobyte.

namespace zova {

// Registers them (base/settings_registry.h).
void RegisterBaseSettings();

}  // namespace zova

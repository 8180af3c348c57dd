#pragma once
// Reading the settings: every subsystem registers the keys it owns, then the
// command line names the file and each entry of it goes through the registry
// (base/settings_registry.h).

namespace zova {

// One explicit call per subsystem, lowest first; a second call replaces
// what the first registered.
void RegisterAllSettings();
void LoadSettings();

}  // namespace zova

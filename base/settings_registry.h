#pragma once
// The keys of the settings file. Each subsystem registers the keys it owns
// from its own folder (RegisterDeviceSettings in device/device_settings.h,
// ...), called one by one from the shell's start-up: a registering static
// object would be dropped by the linker from a static library. The shell
// hands every entry of the file to the registry and writes the keys it
// saves through it; an entry no key takes is left alone, and the file keeps
// it as it is.
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace zova {

struct SettingsKey {
  SettingsKey(const char* keyName, std::function<bool(const char* entry)> take,
              std::function<std::string()> saved = nullptr)
      : name(keyName), apply(std::move(take)), save(std::move(saved)) {}

  // "retries=", or a key that holds its conversion ("editmode=%l").
  const char* name;
  // Takes an entry: false when it is not this key's or its value does not
  // parse; true also for the key without a value, which changes nothing.
  std::function<bool(const char* entry)> apply;
  // The value as the file holds it, for the keys the program writes back.
  std::function<std::string()> save;
};

// Registers one owner's keys in the order they are tried; registering an
// owner again replaces its keys. reset puts the records the keys fill back
// at their defaults.
void RegisterSettings(const char* owner, std::vector<SettingsKey> keys, void (*reset)() = nullptr);
// Offers the entry to every key: a key several owners registered
// ("master=") reaches each of them. Whether any key took it; empty
// entries, comments and section headers never are.
bool SettingsApplyEntry(const char* entry);
bool SettingsKeyKnown(const char* name);
// Writes the key's saved value into the settings text (see IniFindKey);
// false for a key nobody saves.
bool SettingsSaveKey(std::string& text, const char* name, bool* changed);
void SettingsResetDefaults();

// The value of a flag as the program writes it.
std::string SettingsFlagText(bool on);

}  // namespace zova

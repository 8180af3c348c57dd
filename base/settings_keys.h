#pragma once
// The common shapes of settings keys, for the owners' registrations: a
// number in one of the file's forms handed to a setter (which clamps it and
// stores it where the value lives), a flag, a text.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "base/ini_text.h"
#include "base/settings_registry.h"
#include "base/settings_values.h"
#include "base/strings.h"

namespace zova {

// The longest value of a list key.
constexpr int kSettingsListBytes = 255;

namespace detail {

// A key with a number value in the format; set runs when a value was given.
template <class T>
SettingsKey NumberKeyOf(const char* name, const char* format, std::function<void(T)> set) {
  return {name, [name, format, set = std::move(set)](const char* entry) {
            T v = 0;
            bool found = false;
            if (!IniKeyParse(entry, name, format, &v, sizeof v, &found)) return false;
            if (found) set(v);
            return true;
          }};
}

}  // namespace detail

// "%l".
inline SettingsKey NumberKey(const char* name, std::function<void(int32_t)> set) {
  return detail::NumberKeyOf<int32_t>(name, "%l", std::move(set));
}
// "%h".
inline SettingsKey WordKey(const char* name, std::function<void(uint16_t)> set) {
  return detail::NumberKeyOf<uint16_t>(name, "%h", std::move(set));
}
// "%I".
inline SettingsKey LongKey(const char* name, std::function<void(int64_t)> set) {
  return detail::NumberKeyOf<int64_t>(name, "%I", std::move(set));
}

// A flag: any value other than 0 is on, in every target.
template <class... Targets>
SettingsKey FlagKey(const char* name, Targets&... targets) {
  return NumberKey(name, [pointers = std::make_tuple(&targets...)](int32_t v) {
    std::apply([v](auto*... t) { ((*t = decltype(+*t)(v != 0)), ...); }, pointers);
  });
}

// The value without enclosing quotes, at most capacity bytes.
inline SettingsKey TextKey(const char* name, int capacity, std::function<void(const char*)> set) {
  return {name, [name, capacity, set = std::move(set)](const char* entry) {
            std::string value(size_t(capacity) + 1, '\0');
            if (!IniKeyString(entry, name, value.data(), capacity)) return false;
            set(value.c_str());
            return true;
          }};
}

// A text that is not empty, into a field that is still empty: the first
// entry wins.
inline SettingsKey FirstTextKey(const char* name, char* field, int capacity) {
  return TextKey(name, capacity, [field, capacity](const char* v) {
    if (!field[0]) StrLCopyCount(field, v, capacity);
  });
}

// Up to n items of a byte list into target; with count, the number read
// when there was any.
inline SettingsKey ByteListKey(const char* name, uint8_t* target, int n, int* count = nullptr) {
  return TextKey(name, kSettingsListBytes, [target, n, count](const char* v) {
    std::vector<uint8_t> bytes(static_cast<size_t>(n));
    const int got = ParseByteList(v, bytes.data(), n);
    std::copy(bytes.begin(), bytes.begin() + got, target);
    if (count && got > 0) *count = got;
  });
}

}  // namespace zova

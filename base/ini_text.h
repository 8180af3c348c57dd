#pragma once
// Reading and rewriting the text of the settings file: lines with comments,
// quoted runs and continuations, and the replacement of one key's content
// that leaves every other byte of the text as it was.
#include <cstddef>
#include <string>
#include <string_view>

#include "base/format.h"

namespace zova {

constexpr int kIniEntryBytes = 2047;
constexpr int kIniKeyMaxBytes = 63;

// One line at *position: its content (comments and trailing blanks gone)
// into buffer (capacity bytes and the NUL), where that content ends in the
// text, and whether a line break ended the line. False at the end of the text.
bool IniReadLine(std::string_view text, size_t* position, char* buffer, int capacity, size_t* contentEnd,
                 bool* lineBreak);
// The next entry: a non-empty line, or several joined by a trailing "\".
// entryStart and contentEnd delimit the entry's content in the text.
bool IniReadEntry(std::string_view text, size_t* position, char* buffer, int capacity, size_t* entryStart,
                  size_t* contentEnd, bool* lineBreak);

// Sets the key's content to key + value (valueLength -1: up to the NUL);
// a null value removes the content. Later entries of the same key are
// commented out. *changed is set when the text changed. False for a key of
// more than 63 bytes.
bool IniFindKey(std::string& text, const char* key, bool* changed, const char* value, int valueLength);
bool IniFindKeyFormatted(std::string& text, const char* key, bool* changed, const char* format,
                         const ArgRecord& args);

// The entry begins with the key: *found tells whether a value follows, and
// a value is parsed with the format into value (size bytes). False when the
// key does not match or the value does not parse. A key holding a
// conversion ("name=%l") is matched and parsed as one format.
bool IniKeyParse(const char* entry, const char* key, const char* format, void* value, size_t size, bool* found);
// The value without enclosing quotes, at most capacity bytes and the NUL.
bool IniKeyString(const char* entry, const char* key, char* destination, int capacity);

}  // namespace zova

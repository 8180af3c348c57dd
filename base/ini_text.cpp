#include "base/ini_text.h"

#include <cstring>
#include <vector>

#include "base/parse.h"
#include "base/strings.h"

namespace zova {
namespace {

constexpr int kFormattedValueBytes = 2048;
constexpr char kLineBreak[] = "\r\n";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsBreak(char c) { return c == '\r' || c == '\n'; }
bool IsCommentChar(char c) { return c == ';' || c == '#'; }

// Length of the line's content: up to a comment, without trailing blanks
// and without a final comment character.
size_t ContentLength(std::string_view line) {
  size_t end = line.size();
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"') {
      const size_t close = line.find('"', i + 1);
      if (close != std::string_view::npos) i = close;
      continue;
    }
    if (IsCommentChar(c) && (i == 0 || IsBlank(line[i - 1]))) {
      end = i;
      break;
    }
  }
  while (end > 0 && IsBlank(line[end - 1])) --end;
  if (end > 0 && IsCommentChar(line[end - 1])) {
    --end;
    while (end > 0 && IsBlank(line[end - 1])) --end;
  }
  return end;
}

void CopyInto(char* buffer, int capacity, int at, std::string_view part) {
  const int room = capacity - at;
  const int n = room <= 0 ? 0 : int(part.size()) < room ? int(part.size()) : room;
  std::memcpy(buffer + at, part.data(), size_t(n));
  buffer[at + n] = 0;
}

bool StartsWith(const char* entry, std::string_view prefix) {
  return std::strncmp(entry, prefix.data(), prefix.size()) == 0;
}

// "name[" of a key "name[index]=", empty for other keys.
std::string_view FamilyPrefix(std::string_view key) {
  if (key.size() < 2 || key.substr(key.size() - 2) != "]=") return {};
  const size_t open = key.find('[');
  return open == std::string_view::npos ? std::string_view{} : key.substr(0, open + 1);
}

// The line that ends at `end` (or holds it) goes on with the next one.
bool LineContinues(std::string_view text, size_t end) {
  while (end > 0 && IsBreak(text[end - 1])) --end;
  size_t start = end;
  while (start > 0 && !IsBreak(text[start - 1])) --start;
  const size_t length = ContentLength(text.substr(start, end - start));
  return length > 0 && text[start + length - 1] == '\\';
}

// Puts ";" before every line of the entry at [start, end), so that no
// continued line of it becomes an entry of its own; the bytes inserted.
size_t CommentOut(std::string& text, size_t start, size_t end) {
  std::vector<size_t> lines;
  for (size_t p = start; p <= end;) {
    lines.push_back(p);
    while (p < text.size() && !IsBreak(text[p])) ++p;
    if (p >= text.size()) break;
    p += text[p] == '\r' && p + 1 < text.size() && text[p + 1] == '\n' ? 2 : 1;
  }
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) text.insert(*it, 1, ';');
  return lines.size();
}

// One line at *position: its content, where the content ends in the text
// and whether a line break ended the line.
bool NextLine(std::string_view text, size_t* position, std::string_view* content, size_t* contentEnd,
              bool* lineBreak) {
  const size_t start = *position;
  if (start >= text.size()) return false;
  size_t end = start;
  while (end < text.size() && !IsBreak(text[end])) ++end;
  *content = text.substr(start, ContentLength(text.substr(start, end - start)));
  *contentEnd = start + content->size();
  *lineBreak = end < text.size();
  if (end < text.size()) end += text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1;
  *position = end;
  return true;
}

}  // namespace

bool IniReadLine(std::string_view text, size_t* position, char* buffer, int capacity, size_t* contentEnd,
                 bool* lineBreak) {
  std::string_view content;
  if (!NextLine(text, position, &content, contentEnd, lineBreak)) return false;
  CopyInto(buffer, capacity, 0, content);
  return true;
}

bool IniReadEntry(std::string_view text, size_t* position, char* buffer, int capacity, size_t* entryStart,
                  size_t* contentEnd, bool* lineBreak) {
  std::string_view content;
  do {
    *entryStart = *position;
    if (!NextLine(text, position, &content, contentEnd, lineBreak)) return false;
  } while (content.empty());
  // The text decides where an entry ends, whatever of it the buffer holds.
  std::string joined(content);
  while (!joined.empty() && joined.back() == '\\') {
    joined.pop_back();
    size_t end = 0;
    bool brk = false;
    if (!NextLine(text, position, &content, &end, &brk) || content.empty()) break;  // an empty line ends it
    joined.append(content);
    *contentEnd = end;
    *lineBreak = brk;
  }
  CopyInto(buffer, capacity, 0, joined);
  return true;
}

bool IniFindKey(std::string& text, const char* key, bool* changed, const char* value, int valueLength) {
  const std::string_view keyText(key);
  if (keyText.size() > size_t(kIniKeyMaxBytes)) return false;
  const std::string_view family = FamilyPrefix(keyText);
  char entry[kIniKeyMaxBytes + 1];
  size_t position = 0, start = 0, end = 0;
  bool lineBreak = false, found = false, afterFamily = false;
  size_t replaceStart = 0, replaceEnd = 0, insertAt = text.size();
  while (IniReadEntry(text, &position, entry, kIniKeyMaxBytes, &start, &end, &lineBreak)) {
    if (StartsWith(entry, keyText)) {
      if (!found) {
        found = true;
        replaceStart = start;
        replaceEnd = end;
      } else {
        position += CommentOut(text, start, end);
        *changed = true;
      }
    } else if (!found && !family.empty() && StartsWith(entry, family)) {
      // Behind the member's whole line, so that its comment stays with it.
      insertAt = end;
      while (insertAt < text.size() && !IsBreak(text[insertAt])) ++insertAt;
      afterFamily = true;
    }
  }
  if (!value) {
    if (found && replaceEnd > replaceStart) {
      text.erase(replaceStart, replaceEnd - replaceStart);
      *changed = true;
    }
    return true;
  }
  std::string content(keyText);
  content.append(value, valueLength < 0 ? std::strlen(value) : size_t(valueLength));
  if (found) {
    if (text.compare(replaceStart, replaceEnd - replaceStart, content) == 0) return true;
    text.replace(replaceStart, replaceEnd - replaceStart, content);
  } else {
    if (!afterFamily) insertAt = text.size();
    if (afterFamily || (!text.empty() && !IsBreak(text.back()))) content.insert(0, kLineBreak);
    // An empty line ends a continued line, which would otherwise take the new entry in.
    if (LineContinues(text, insertAt)) content.insert(0, kLineBreak);
    text.insert(insertAt, content);
  }
  *changed = true;
  return true;
}

bool IniFindKeyFormatted(std::string& text, const char* key, bool* changed, const char* format,
                         const ArgRecord& args) {
  char value[kFormattedValueBytes];
  const int n = FormatNarrow(value, format, args, kFormattedValueBytes - 1);
  return IniFindKey(text, key, changed, value, n);
}

bool IniKeyParse(const char* entry, const char* key, const char* format, void* value, size_t size, bool* found) {
  if (std::strchr(key, '%')) {
    *found = ParseFormatted(entry, key, value, size, false) == 0;
    return *found;
  }
  const size_t n = std::strlen(key);
  if (std::strncmp(entry, key, n) != 0) return false;
  *found = entry[n] != 0;
  return !*found || ParseFormatted(entry + n, format, value, size, false) == 0;
}

bool IniKeyString(const char* entry, const char* key, char* destination, int capacity) {
  const size_t n = std::strlen(key);
  if (std::strncmp(entry, key, n) != 0) return false;
  QuotedStringCopy(destination, entry + n, capacity);
  return true;
}

}  // namespace zova

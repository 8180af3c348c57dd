/*
 * Reads the text of a fault map into ranges of faulty sectors and answers which range covers or
 * follows a given sector. Text is cut into lines, lines into three fields, and a good line goes to
 * FaultMap::add. The map keeps its ranges sorted by first sector and free of overlaps, with the
 * end exclusive; add maintains that and atOrAfter depends on it. A later line wins where it
 * overlaps an earlier one.
 */
#include "host/fault_map.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

#include "host/text_file.h"

namespace zova {

namespace {

// A slower sector would only stall the machine; real drives give up long before.
constexpr uint32_t kMaxSlowMs = 60000;
// Fault maps are short lists of ranges; anything this large is not one.
constexpr size_t kMaxFaultFileBytes = 64 << 20;

// Decimal, or hexadecimal after 0x. The whole field has to be used up, so "12a" is refused, as are
// signs and numbers beyond 64 bits. A bare "0x" is too short for the prefix test and fails as
// decimal at the x.
bool ParseNumber(std::string_view s, uint64_t& out) {
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s.remove_prefix(2);
    base = 16;
  }
  const char* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, out, base);
  return !s.empty() && ec == std::errc() && p == end;
}

bool ParseKindValue(std::string_view s, uint32_t limit, uint32_t& out) {
  uint64_t v = 0;
  // Compared while still 64 bits wide: 4294967296 would otherwise be narrowed to 0 and accepted.
  if (!ParseNumber(s, v) || v > limit) return false;
  out = uint32_t(v);
  return true;
}

// A carriage return counts as a blank, so lines ending in CR LF parse alike. The views point into
// the line and last no longer than its text.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

// Empty when the kind is good, else what is wrong with it.
std::string ParseKind(std::string_view s, FaultKind& kind, uint32_t& value) {
  value = 0;
  if (s == "unc") {
    kind = FaultKind::kUncorrectable;
    return {};
  }
  if (s == "idnf") {
    kind = FaultKind::kNotFound;
    return {};
  }
  if (s.starts_with("slow=")) {
    kind = FaultKind::kSlow;
    if (ParseKindValue(s.substr(5), kMaxSlowMs, value)) return {};
    return "slow= needs milliseconds from 0 to " + std::to_string(kMaxSlowMs);
  }
  if (s.starts_with("flaky=")) {
    kind = FaultKind::kFlaky;
    if (ParseKindValue(s.substr(6), std::numeric_limits<uint32_t>::max(), value)) return {};
    return "flaky= needs a number of failures";
  }
  return "unknown kind \"" + std::string(s) + "\" (expected unc, idnf, slow=MS or flaky=N)";
}

// Empty when the line is good (or blank), else what is wrong with it.
std::string ParseLine(std::string_view line, FaultMap& out) {
  line = line.substr(0, line.find('#'));
  std::vector<std::string_view> f = Fields(line);
  if (f.empty()) return {};
  if (f.size() != 3) return "expected FIRST_LBA COUNT KIND";
  uint64_t first = 0, count = 0;
  if (!ParseNumber(f[0], first)) return "bad first sector \"" + std::string(f[0]) + "\"";
  if (!ParseNumber(f[1], count) || count == 0) return "bad sector count \"" + std::string(f[1]) + "\"";
  // Written as a subtraction because first + count could wrap. Once this holds, add can compute
  // the exclusive end without overflow.
  if (count > std::numeric_limits<uint64_t>::max() - first) return "range runs past the last possible sector";
  FaultKind kind;
  uint32_t value;
  std::string bad = ParseKind(f[2], kind, value);
  if (bad.empty()) out.add(first, count, kind, value);
  return bad;
}

}  // namespace

// Cuts away whatever the new range covers, then inserts it. Adding 3 to 5 into an existing 0 to 10
// (ends exclusive) leaves 0 to 3, 3 to 5 and 5 to 10.
void FaultMap::add(uint64_t first, uint64_t count, FaultKind kind, uint32_t value) {
  const uint64_t end = first + count;
  auto it = ranges_.lower_bound(first);
  if (it != ranges_.begin()) {
    FaultRange& prev = std::prev(it)->second;
    if (prev.end > first) {
      // The older range sticks out on both sides, so its far part must be saved before its end is
      // cut back.
      if (prev.end > end) {
        FaultRange tail = prev;
        tail.first = end;
        ranges_.emplace(end, tail);
      }
      prev.end = first;
    }
  }
  while (it != ranges_.end() && it->first < end) {
    // The map is keyed by first sector, so a range that loses its front has to be inserted again
    // under its new start. It reaches past the end, so no later range can overlap.
    if (it->second.end > end) {
      FaultRange rest = it->second;
      rest.first = end;
      ranges_.erase(it);
      ranges_.emplace(end, rest);
      break;
    }
    it = ranges_.erase(it);
  }
  ranges_[first] = FaultRange{first, end, kind, value};
}

// The caller tells the two answers apart by comparing first with lba. With one range from 2 to 4,
// sector 0 and sector 3 both get it, while sector 4 gets null.
const FaultRange* FaultMap::atOrAfter(uint64_t lba) const {
  auto it = ranges_.upper_bound(lba);
  if (it != ranges_.begin()) {
    const FaultRange& prev = std::prev(it)->second;
    if (prev.end > lba) return &prev;
  }
  return it == ranges_.end() ? nullptr : &it->second;
}

bool ParseFaultMap(std::string_view text, FaultMap& out, std::string& error) {
  size_t lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    // The last line may lack a newline; npos + 1 would wrap to 0 and the loop would never end.
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    std::string bad = ParseLine(line, out);
    if (!bad.empty()) {
      error = "line " + std::to_string(lineNumber) + ": " + bad;
      // Ranges from the lines before the bad one stay in out.
      return false;
    }
  }
  return true;
}

bool LoadFaultMap(const std::string& path, FaultMap& out, std::string& error) {
  std::string text;
  switch (ReadTextFile(path, kMaxFaultFileBytes, text)) {
    case TextFileResult::kCannotOpen:
      error = "cannot open fault map " + path + ": " + std::strerror(errno);
      return false;
    case TextFileResult::kNotAFile:
      error = "fault map " + path + " is not a readable text file of at most 64 MiB";
      return false;
    case TextFileResult::kRead:
      break;
  }
  if (ParseFaultMap(text, out, error)) return true;
  // The parser's message starts with the line number, so the file name goes in front of it.
  error = "fault map " + path + " " + error;
  return false;
}

}  // namespace zova

/*
 * Turns a text table of SMART attributes into the two sectors a drive returns for its data and its
 * thresholds. Loading reads the file, parsing cuts it into lines and words and checks each value,
 * and the finished table then feeds both sector builders. Errors travel as text, with each layer
 * adding its context in front. The builders lay out the attributes by position in the table and
 * end by sealing the sector with its checksum.
 */
#include "host/smart_data.h"

#include <cerrno>
#include <charconv>
#include <cstring>

#include "host/byte_order.h"
#include "host/text_file.h"

namespace zova {

namespace {

constexpr uint16_t kRevision = 0x0010;
// Thirty attribute lines; anything this large is not a SMART file.
constexpr size_t kMaxSmartFileBytes = 1 << 20;
constexpr size_t kFirstEntry = 2, kEntryBytes = 12;
constexpr size_t kOfflineStatus = 362, kOfflineCapability = 367, kSmartCapability = 368, kErrorLogging = 370,
                 kShortTestMinutes = 372, kExtendedTestMinutes = 373, kChecksum = 511;
constexpr uint8_t kOfflineCompleted = 0x82;
constexpr uint8_t kOfflineCapabilities = 0x1B;  // immediate, auto, abort, self-tests
constexpr uint16_t kSavesAttributes = 0x0003;
constexpr uint8_t kErrorLogSupported = 0x01;
constexpr uint8_t kShortTest = 2, kExtendedTest = 60;
// An exclusive limit: the raw value has six bytes in the sector entry.
constexpr uint64_t kRawLimit = 1ull << 48;

// Attribute flags.
constexpr uint16_t kPrefail = 0x0001, kOnline = 0x0002, kPerformance = 0x0004, kErrorRate = 0x0008,
                   kEventCount = 0x0010, kSelfPreserving = 0x0020;

// Accepts a word only if all of it is a number below limit. Signs, trailing letters and overflow
// fail, and so does a bare "0x", which is too short for the prefix and is read as decimal. On
// failure out may already have been changed.
bool ParseNumber(std::string_view word, uint64_t limit, uint64_t& out) {
  int base = 10;
  if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
    word.remove_prefix(2);
    base = 16;
  }
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), out, base);
  return !word.empty() && ec == std::errc() && end == word.data() + word.size() && out < limit;
}

// The carriage return counts as a separator, so files with CRLF line ends parse alike. The words
// are views into the line and last only as long as its text.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// Empty when the line is good.
std::string ParseLine(std::string_view line, const SmartAttributes& seen, SmartAttribute& a) {
  const std::vector<std::string_view> w = Words(line);
  if (w.size() < 5 || w.size() > 6) return "expected ID CURRENT WORST THRESHOLD RAW [FLAGS]";
  // The values, limits and names share one index, the word's place on the line. The sixth value
  // starts as the default flags and stays so when the line has five words.
  uint64_t v[6] = {0, 0, 0, 0, 0, kSmartDefaultFlags};
  const uint64_t limits[6] = {256, 256, 256, 256, kRawLimit, 0x10000};
  const char* names[6] = {"ID", "CURRENT", "WORST", "THRESHOLD", "RAW", "FLAGS"};
  for (size_t i = 0; i < w.size(); ++i)
    if (!ParseNumber(w[i], limits[i], v[i]))
      return std::string(names[i]) + " \"" + std::string(w[i]) + "\" is out of range";
  if (v[0] == 0) return "ID 0 marks an empty entry";
  for (const SmartAttribute& s : seen)
    if (s.id == v[0]) return "ID " + std::to_string(v[0]) + " is given twice";
  if (seen.size() >= kSmartMaxAttributes) return "more than 30 attributes";
  // The narrowing casts lose nothing, since each value passed its limit above.
  a = SmartAttribute{uint8_t(v[0]), uint16_t(v[5]), uint8_t(v[1]), uint8_t(v[2]), uint8_t(v[3]), v[4]};
  return {};
}

// Chooses the last byte so that all 512 add up to 0 modulo 256: if the first 511 sum to A5h, it
// becomes 5Bh. It must run after the last change to the sector.
void Seal(SmartSector& s) {
  uint8_t sum = 0;
  for (size_t i = 0; i < kChecksum; ++i) sum = uint8_t(sum + s[i]);
  s[kChecksum] = uint8_t(-sum);
}

}  // namespace

SmartAttributes DefaultSmartAttributes() {
  return {
      {0x01, kPrefail | kOnline | kPerformance | kErrorRate, 100, 100, 6, 0},       // raw read error rate
      {0x03, kPrefail | kOnline, 97, 97, 0, 0},                                     // spin-up time
      {0x04, kOnline | kEventCount | kSelfPreserving, 100, 100, 20, 12},            // start/stop count
      {0x05, kPrefail | kOnline | kEventCount | kSelfPreserving, 100, 100, 36, 0},  // reallocated sectors
      {0x09, kOnline | kEventCount | kSelfPreserving, 99, 99, 0, 1000},             // power-on hours
      {0x0C, kOnline | kEventCount | kSelfPreserving, 100, 100, 20, 12},            // power cycles
      {0xC2, kOnline | kSelfPreserving, 35, 45, 0, 35},                             // temperature
      {0xC5, kOnline | kEventCount, 100, 100, 0, 0},                                // pending sectors
      {0xC6, kEventCount, 100, 100, 0, 0},                                          // offline uncorrectable
      {0xC7, kOnline | kPerformance | kErrorRate | kEventCount | kSelfPreserving, 200, 200, 0, 0},  // CRC errors
  };
}

bool ParseSmartAttributes(std::string_view text, SmartAttributes& out, std::string& error) {
  SmartAttributes parsed;
  size_t lineNo = 0;
  while (!text.empty()) {
    // Blank and comment lines are counted too, so an error names the line an editor shows.
    ++lineNo;
    const size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // The last line may lack a newline; then the rest of the text is consumed and the loop ends.
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    line = line.substr(0, line.find('#'));
    if (Words(line).empty()) continue;
    SmartAttribute a;
    const std::string bad = ParseLine(line, parsed, a);
    if (!bad.empty()) {
      error = "line " + std::to_string(lineNo) + ": " + bad;
      return false;
    }
    parsed.push_back(a);
  }
  // The caller's table is replaced only once the whole text has parsed; a bad line leaves it as it
  // was.
  out = std::move(parsed);
  return true;
}

bool LoadSmartAttributes(const std::string& path, SmartAttributes& out, std::string& error) {
  std::string text;
  switch (ReadTextFile(path, kMaxSmartFileBytes, text)) {
    case TextFileResult::kCannotOpen:
      error = "cannot read SMART file " + path + ": " + std::strerror(errno);
      return false;
    case TextFileResult::kNotAFile:
      error = "SMART file " + path + " is not a readable text file of at most 1 MiB";
      return false;
    case TextFileResult::kRead:
      break;
  }
  if (!ParseSmartAttributes(text, out, error)) {
    error = "SMART file " + path + ", " + error;
    return false;
  }
  return true;
}

SmartSector SmartDataSector(const SmartAttributes& attributes) {
  SmartSector s{};
  WriteLe16(s.data(), kRevision);
  // Attributes past the thirtieth are dropped, because the entries must end before the fields that
  // follow: the last one starts at 2 + 29 * 12 = 350 and ends at 361, just below the offline
  // status at 362.
  for (size_t i = 0; i < attributes.size() && i < kSmartMaxAttributes; ++i) {
    const SmartAttribute& a = attributes[i];
    uint8_t* e = s.data() + kFirstEntry + i * kEntryBytes;
    e[0] = a.id;
    WriteLe16(e + 1, a.flags);
    e[3] = a.current;
    e[4] = a.worst;
    // Low byte first: a raw value of 1000 (3E8h) is stored as E8h, 03h and four zeros.
    for (size_t b = 0; b < 6; ++b) e[5 + b] = uint8_t(a.raw >> (8 * b));
  }
  s[kOfflineStatus] = kOfflineCompleted;
  s[kOfflineCapability] = kOfflineCapabilities;
  WriteLe16(s.data() + kSmartCapability, kSavesAttributes);
  s[kErrorLogging] = kErrorLogSupported;
  s[kShortTestMinutes] = kShortTest;
  s[kExtendedTestMinutes] = kExtendedTest;
  Seal(s);
  return s;
}

SmartSector SmartThresholdSector(const SmartAttributes& attributes) {
  SmartSector s{};
  WriteLe16(s.data(), kRevision);
  // Uses the same order as the data sector, so an attribute has the same entry slot in both. Bytes
  // 2 to 11 of an entry stay zero.
  for (size_t i = 0; i < attributes.size() && i < kSmartMaxAttributes; ++i) {
    uint8_t* e = s.data() + kFirstEntry + i * kEntryBytes;
    e[0] = attributes[i].id;
    e[1] = attributes[i].threshold;
  }
  Seal(s);
  return s;
}

}  // namespace zova

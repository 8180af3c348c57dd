/*
 * Saves and restores the raw scan's part of a scan log. Saving first records the files still open,
 * then writes the header, module track, type list, found lists and open files in that order.
 * Loading offers each line to the readers in turn, then rebuilds the counters and the display
 * state from what was read. RawFoundListText and ReadTextItems are the two halves of one grammar,
 * so a change to one needs a matching change in the other. Continuation lines are read into the
 * caller's line buffer, which makes earlier pointers into it stale.
 */
#include "scan/raw/raw_scan_log.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/dos_line.h"
#include "base/format.h"
#include "base/text_reader.h"
#include "scan/raw/raw_scan_module.h"
#include "scan/raw/raw_sig_file.h"
#include "scan/scan_log_codec.h"
#include "scan/scan_track.h"
#include "scan/scan_word_list.h"

namespace zova {
namespace {

// Tested only between items, so a line can run past this length.
constexpr int32_t kLineBreak = 80;
constexpr int64_t kMaxSpacing = 0x4000000;   // 64 MiB: larger gaps are written absolute
constexpr int32_t kAbsoluteEvery = 1024;     // every 1024th record is written absolute
constexpr int32_t kReserveCap = 65536;       // a count is trusted this far before records back it
constexpr char kCompactMarker[] = "!";
constexpr char kOpenKey[] = "ft_open[";

// The format must hold exactly one conversion, and it must take a long long.
std::string Printf(const char* format, long long v) {
  char text[40];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

// A code with a flag bit set is written in hex, a plain count in decimal. The dot separates a code
// from the number before it; after "K" none is needed.
std::string Code(uint32_t code, bool dot) {
  const bool hex = (code & (kRawSizeUnits | kRawSizeProvisional)) != 0;
  return Printf(hex ? (dot ? ".0x%llx" : "0x%llx") : (dot ? ".%lld" : "%lld"), (long long)code);
}

void Blanks(const char*& p) {
  while (*p == ' ' || *p == '\t') ++p;
}

// p moves only when a number was read, so a caller can try one form and fall back to another at
// the same place.
bool Num(const char*& p, int64_t& v) {
  const char* q = p;
  Blanks(q);
  if (!ScanLogScanNumber(q, &v)) return false;
  p = q;
  return true;
}

// The records of the text form into list (at most n), continuation lines
// through the reader.
void ReadTextItems(TextReader* reader, char* line, const char* p, int64_t n, std::vector<RawFoundFile>& list) {
  // A ";F" item sets these bits for the records after it; repeats made by ":" copy the finished
  // code of the record before them instead.
  uint32_t flags = 0;
  auto append = [&](int64_t position, uint32_t code) {
    // Keeps the list ascending: with 100, 200 and 300 stored, a position of 150 removes 200 and
    // 300 and goes in after 100.
    if (!list.empty() && position < list.back().position) {
      // Stored after the last record not above it; what stood behind goes.
      auto at = std::upper_bound(list.begin(), list.end(), position,
                                 [](int64_t v, const RawFoundFile& f) { return v < f.position; });
      list.erase(at, list.end());
    }
    list.push_back({position, code, 0});
  };
  while (int64_t(list.size()) < n) {
    const char* q = p;
    Blanks(q);
    // A backslash continues the list only as the last character of the line. The next line
    // replaces the buffer, so p starts again at its front; if there is none, the records read so
    // far stand.
    if (*q == '\\' && q[1] == 0) {
      if (!reader || !TextReaderReadLine(reader, line)) return;
      p = line;
      continue;
    }
    // The count includes the record already stored: after 1000 and 1512, ":4" adds 2024, 2536 and
    // 3048. Both records are copied because push_back may move the list.
    if (*q == ':' && list.size() >= 2) {
      ++q;
      int64_t r = 0;
      if (!Num(q, r)) return;
      const RawFoundFile a = list[list.size() - 2], b = list.back();
      for (int64_t k = 1; k < r && int64_t(list.size()) < n; ++k) {
        const RawFoundFile& last = list.back();
        const int64_t step = b.position - a.position;
        list.push_back({last.position + step, b.sizeCode, 0});
      }
      p = q;
      continue;
    }
    // A dot at the start of an item is a whole record one more step on: after 1000 and 1512, ".7"
    // means position 2024 with code 7. The dot before a record's own code has already been read
    // with that record.
    if (*q == '.') {
      const char* r = q + 1;
      int64_t c = 0;
      if (Num(r, c)) {
        if (list.size() < 2) return;
        const RawFoundFile a = list[list.size() - 2], b = list.back();
        list.push_back({2 * b.position - a.position, flags | uint32_t(c), 0});
        p = r;
        continue;
      }
    }
    if (*q == ';' && q[1] == 'F') {
      const char* r = q + 2;
      int64_t f = 0;
      if (!Num(r, f)) return;
      flags = uint32_t(f);
      p = r;
      continue;
    }
    int64_t position = 0;
    bool units = false;
    if (list.empty()) {
      if (!Num(q, position)) return;
    } else if (*q == ',') {
      ++q;
      if (!Num(q, position)) return;
    } else if (*q == '+') {
      ++q;
      int64_t d = 0;
      if (!Num(q, d)) return;
      // After "K" the code follows without a dot, so "+4K9" is 4096 bytes on with code 9.
      if (*q == 'K') {
        units = true;
        d *= 1024;
        ++q;
      }
      position = list.back().position + d;
    } else {
      return;
    }
    int64_t code = 0;
    if (units) {
      const char* r = q;
      Blanks(r);
      // The code follows "K" at once; the next item's "+" means none.
      if (*r != '+') Num(q, code);
    } else if (*q == '.') {
      const char* r = q + 1;
      if (Num(r, code)) q = r;
    }
    append(position, flags | uint32_t(code));
    p = q;
  }
}

// True means that the line had this key, even if it was malformed and nothing was taken from it.
bool ReadFoundLine(RawScanModule& module, TextReader* reader, char* line) {
  if (std::strncmp(line, "ft[", 3) != 0) return false;
  const char* close = std::strchr(line + 3, ']');
  if (!close || close[1] != '=' || close == line + 3 || close - (line + 3) > kRawNameMax) return true;
  // The name is copied now because reading continuation lines replaces the buffer it stands in.
  const std::string name(line + 3, size_t(close - (line + 3)));
  const char* p = close + 2;
  const bool compact = *p == kCompactMarker[0];
  const char* list = p;
  if (compact) ++p;
  if (*p != '"') return true;
  const char* count = p + 1;
  int64_t n = 0;
  if (!ScanLogScanNumber(count, &n) || *count != ';' || n < 0) return true;
  DeviceScanState& s = *module.ownerState;
  RawSearch& search = RawSearchOf(s);
  const int32_t t = RawTypeFindOrAdd(search.list, name, true, nullptr);
  if (t == 0) return true;
  RawFileType& type = s.rawTypes.types[size_t(t)];
  type.isGroup = false;
  // A count of zero leaves the type's present list as it is.
  if (n == 0) return true;
  std::vector<RawFoundFile> records;
  records.reserve(size_t(std::min<int64_t>(n, kReserveCap)));
  // The text form is known by its first position, which RawFoundListText writes in hex; anything
  // else goes to the common record parser.
  const bool text = !compact && count[1] == '0' && (count[2] == 'x' || count[2] == 'X');
  if (text) {
    ReadTextItems(reader, line, count + 1, n, records);
  } else {
    const std::string copy(list);  // the parser reads continuation lines into line
    ScanLogParseRecords(reader, line, copy.c_str(),
                        [&](const int64_t* v, int32_t) {
                          // Records beyond the stated count are refused.
                          if (int64_t(records.size()) >= n) return false;
                          records.push_back({v[0], uint32_t(v[1]), 0});
                          return true;
                        },
                        2, 0, kCompactMarker);
  }
  // Records off the device, or out of order, are dropped.
  const int64_t deviceEnd = s.deviceBytes > 0 ? s.deviceBytes : INT64_MAX;
  std::vector<RawFoundFile> kept;
  kept.reserve(records.size());
  for (const RawFoundFile& r : records) {
    if (r.position < 0 || r.position >= deviceEnd) continue;
    // Two records may share a position only in an end marker type, and then only with a rising
    // code: 4096 with codes 0 and 5 keeps both there, but only the first elsewhere.
    if (!kept.empty() && (r.position < kept.back().position ||
                          (r.position == kept.back().position &&
                           (!type.endMarkerType || r.sizeCode <= kept.back().sizeCode))))
      continue;
    kept.push_back(r);
  }
  type.found = std::move(kept);
  type.foundChanged = true;
  return true;
}

// "ft_open[name]=position": a file the scan had open when the log was saved.
bool ReadOpenLine(RawScanModule& module, const char* line) {
  constexpr size_t kKey = sizeof kOpenKey - 1;
  if (std::strncmp(line, kOpenKey, kKey) != 0) return false;
  const char* close = std::strchr(line + kKey, ']');
  if (!close || close[1] != '=' || close - (line + kKey) > kRawNameMax) return true;
  const char* p = close + 2;
  int64_t position = 0;
  if (!ScanLogScanNumber(p, &position) || position < 0) return true;
  DeviceScanState& s = *module.ownerState;
  // The type is looked up, not added, so the lines that define it have to come earlier, as
  // RawScanSaveSection writes them.
  const int32_t t = RawTypeFind(RawSearchOf(s).list, std::string_view(line + kKey, size_t(close - (line + kKey))));
  if (t >= kRawFirstFileType && (s.deviceBytes <= 0 || position < s.deviceBytes) &&
      module.reopen().size() < size_t(kRawOpenMax))
    module.reopen().push_back({t, position});
  return true;
}

}  // namespace

// Four records with code 0 at 0x1000, 0x1200, 0x1400 and 0x1600 under the name x become
// ft[x]="4;0x1000+512:3", where the 3 includes the record at +512 itself. The first record is
// absolute, since the reader needs a base for the steps.
std::vector<std::string> RawFoundListText(const std::string& name, const std::vector<RawFoundFile>& r) {
  std::vector<std::string> lines;
  std::string line = "ft[" + name + "]=\"" + Printf("%lld", (long long)r.size()) + ";";
  int64_t last = -1;
  bool pending = false;
  const size_t n = r.size();
  for (size_t i = 0; i < n; ++i) {
    const int64_t d = i > 0 ? r[i].position - r[i - 1].position : -1;
    // The last test fails when the record before stands at position 0, so its successor is written
    // absolute too.
    if (i % kAbsoluteEvery != 0 && d >= 0 && d < kMaxSpacing && d < r[i].position) {
      const uint32_t code = r[i].sizeCode;
      int64_t run = 1;
      // A run takes i past its records, so the test for an absolute record is made only where a
      // new item starts.
      while (i + 1 < n && r[i + 1].sizeCode == code && r[i + 1].position - r[i].position == d) {
        ++i;
        ++run;
      }
      if (d == last) {
        // A zero code that was left out must be written before another dot item, or the reader
        // would take that item's code for the earlier record: codes 0 and 5 at a step of 512 give
        // "+512.0.5".
        if (pending) line += ".0";
        line += Code(code, true);
        if (run > 1) line += Printf(":%lld", run);
        pending = false;
      } else {
        line += "+";
        last = d;
        pending = false;
        if (d % 1024 == 0) {
          line += Printf("%lldK", d / 1024);
          if (code != 0) line += Code(code, false);
        } else {
          line += Printf("%lld", d);
          if (code != 0)
            line += Code(code, true);
          else
            pending = true;
        }
        if (run > 1) {
          line += Printf(":%lld", run);
          pending = false;
        }
      }
    } else {
      if (i > 0) line += ",";
      line += Printf("0x%llx", (long long)r[i].position);
      if (r[i].sizeCode != 0) line += Code(r[i].sizeCode, true);
      pending = r[i].sizeCode == 0;
      last = -1;
    }
    if (i + 1 < n && int32_t(line.size()) >= kLineBreak) {
      // The left-out code cannot follow on the next line, where ".0" would read as a new record.
      // Clearing last makes the next item start with "+" or "," instead.
      if (pending) {
        pending = false;
        last = -1;
      }
      lines.push_back(line + "\\");
      line.clear();
    }
  }
  lines.push_back(line + "\"");
  return lines;
}

bool RawScanSaveSection(RawScanModule& module, uint16_t handle) {
  DeviceScanState& s = *module.ownerState;
  // Puts the open files into the found lists, so that their starts are saved even if the scan does
  // not go on.
  module.Snapshot();
  RawSearch& search = RawSearchOf(s);
  search.list.table = &s.rawTypes;
  if (!DosWriteLine(handle, kRawScanHeader, -1) || !ScanLogWriteModuleTrack(handle, module.moduleTrack) ||
      !RawTypeListWrite(handle, search.list))
    return false;
  const int level = ScanLogCompatLevel();
  const int32_t count = std::min(s.rawTypes.typeCount, kRawTypeSlots);
  for (int32_t t = kRawFirstType; t < count; ++t) {
    const RawFileType& type = s.rawTypes.types[size_t(t)];
    if (type.name.empty() || type.found.empty()) continue;
    if (level == 2) {
      for (const std::string& line : RawFoundListText(type.name, type.found))
        if (!DosWriteLine(handle, line.c_str(), int(line.size()))) return false;
      continue;
    }
    const std::vector<RawFoundFile>& list = type.found;
    // Position first, then size code: the order in which ReadFoundLine takes the two values back.
    auto source = [&list](int64_t* v, int32_t i, int32_t) {
      v[0] = list[size_t(i)].position;
      v[1] = int64_t(list[size_t(i)].sizeCode);
      return true;
    };
    // The name goes in as an argument: a "%" in it is not a conversion.
    ArgRecord name;
    name.ptr(type.name.c_str());
    if (!ScanLogWriteRecords(handle, "ft[%s8]=", kCompactMarker, source, 2, false, int32_t(list.size()), &name))
      return false;
  }
  for (const auto& [t, start] : module.OpenFiles()) {
    const std::string line = kOpenKey + s.rawTypes.types[size_t(t)].name + "]=" + Printf("0x%llx", start);
    if (!DosWriteLine(handle, line.c_str(), int(line.size()))) return false;
  }
  return true;
}

bool RawScanLoadSection(RawScanModule& module, char* line) {
  DeviceScanState& s = *module.ownerState;
  TextReader* reader = s.logReader;
  if (!line || !ScanLogReadValue(reader, kRawScanHeader, line)) return false;
  RawSearch& search = RawSearchOf(s);
  search.list.table = &s.rawTypes;
  module.moduleTrack = ScanModuleTrack{};
  const int32_t before = std::min(s.rawTypes.typeCount, kRawTypeSlots);
  // Types present before the load are switched off here; they come back on below if the section
  // has no module track or its data version is 0.
  for (int32_t t = kRawFirstType; t < before; ++t) s.rawTypes.types[size_t(t)].disabled = true;
  search.list.optionMask = 0;
  module.reopen().clear();
  bool trackRead = false;
  while (ScanLogNextLine(reader, line)) {
    if (ScanLogReadModuleTrack(line, module.moduleTrack)) {
      trackRead = true;
      continue;
    }
    bool eof = false;
    if (RawTypeListReadLine(reader, line, search.list, eof)) {
      if (eof) break;
      continue;
    }
    if (!ReadOpenLine(module, line)) ReadFoundLine(module, reader, line);
  }
  RawTypeTable& table = s.rawTypes;
  // The lists were replaced, so the totals are counted afresh. Special types go into the auxiliary
  // count, and other types without a name are left out.
  table.foundFiles = table.auxiliaryCount = table.postPassMark = 0;
  const int32_t count = std::min(table.typeCount, kRawTypeSlots);
  for (int32_t t = kRawFirstType; t < count; ++t) {
    const RawFileType& type = table.types[size_t(t)];
    if (RawTypeIsSpecial(type))
      table.auxiliaryCount += type.found.size();
    else if (!type.name.empty())
      table.foundFiles += type.found.size();
  }
  if (!trackRead || module.moduleTrack.dataVersion == 0)
    for (int32_t t = kRawFirstType; t < count; ++t) table.types[size_t(t)].disabled = false;
  RawTypeListFinishLoad(search.list);
  search.resultsPresent = true;
  RawTypesReset(s);
  // With zero, CalculateResults enters every listed type again instead of only those whose list
  // changed.
  search.typesCalculated = 0;
  search.resultsChanged = true;
  const auto reopen = module.reopen();
  module.Reset(true);
  // The next ProcessBlock uses these starts to read again the stretch before its block.
  module.reopen() = reopen;
  return true;
}

}  // namespace zova

// Scan-log list lines from random bytes: the record codec over plain and
// grouped lists with every field count and delimiter, the key-record lists
// (compact, decimal and dotted), the word lists and the "blkv[r]=" lines.
// The first bytes choose the case; the rest is the log text, read through a
// memory reader whose line buffer is exactly lineLimit + 1 bytes, so any
// overrun is caught.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/mem.h"
#include "base/text_reader.h"
#include "fuzz/fuzz_input.h"
#include "scan/key_record_list.h"
#include "scan/scan_log_codec.h"
#include "scan/scan_table.h"
#include "scan/scan_word_list.h"

namespace {

// Records a caller would take before it stops: keeps every run short.
constexpr int32_t kSinkLimit = 1 << 16;

struct Log {
  std::vector<char> text;
  std::vector<char> line;
  zova::TextReader reader{};
  Log(const std::string& body, uint32_t lineLimit) : text(body.begin(), body.end()), line(lineLimit + 1, 0) {
    text.push_back(0);
    if (!zova::TextReaderInit(&reader, false, 0, 0, '[', lineLimit, int64_t(body.size()), text.data()))
      std::abort();
  }
  ~Log() { zova::TextReaderClose(&reader); }
  bool Next() { return zova::TextReaderReadLine(&reader, line.data()); }
  const char* Value() {
    const char* eq = std::strchr(line.data(), '=');
    return eq ? eq + 1 : line.data();
  }
};

void Records(Log& log, int k, int32_t groups, const char* delimiter) {
  int32_t calls = 0;
  int32_t lastGroup = -1;
  bool ended = false;
  int n = groups > 0 ? k + 1 : k;
  int32_t got = zova::ScanLogParseRecords(
      &log.reader, log.line.data(), log.Value(),
      [&](const int64_t* values, int32_t index) {
        if (ended) std::abort();
        if (groups > 0) {
          if (!values) {
            if (index != -1) std::abort();
            ended = true;
            return true;
          }
          if (index < lastGroup || index >= groups) std::abort();
          lastGroup = index;
        } else if (index != calls) {
          std::abort();
        }
        int64_t sum = 0;
        for (int i = groups > 0 ? 1 : 0; i < n; ++i) sum ^= values[i];
        (void)sum;
        return ++calls < kSinkLimit;
      },
      k, groups, delimiter);
  if (got > calls || (got < 0 && calls != 0)) std::abort();
}

void KeyRecords(Log& log, bool grouped, int32_t items) {
  zova::ScanLogTypeMap map{};
  for (int32_t i = 0; i < zova::kScanLogTypeMapEntries; i += 3) map[size_t(i)] = i / 3;
  if (!grouped) {
    zova::KeyRec* list = nullptr;
    int32_t count = 0, twins = 0;
    zova::ScanLogReadRuns(&log.reader, map, log.line.data(), log.Value(), list, count, &twins);
    for (int32_t i = 1; i < count; ++i)
      if (zova::KeyRecCompare(list[i - 1], list[i]) > 0) std::abort();
    zova::MemFreeAndNil(list);
    return;
  }
  zova::ScanLogReadField(
      &log.reader, map, log.line.data(), log.Value(),
      [items](int32_t item, zova::KeyRec* records, int32_t count, int32_t twins) {
        if (item < 0 || item >= items || count <= 0 || twins > count) std::abort();
        zova::MemFreeAndNil(records);
        return true;
      },
      items);
}

void WordsAndBlocks(Log& log, int32_t n, int32_t limit) {
  std::vector<uint32_t> words(size_t(n) + 1, 0);
  zova::ScanLogReadWordList(&log.reader, "w=", log.line.data(), n, words.data());
  zova::ScanTable table;
  int32_t items = 0;
  std::string problem;
  while (zova::ScanLogReadBlocks(&log.reader, log.line.data(), table, items, limit, &problem)) {
    if (items > limit || table.itemCount != items) std::abort();
    if (!log.Next()) break;
  }
}

// A repeat count of five or more digits: the key-record readers then take
// up to their cap of records (the unit tests cover it), which keeps the
// fuzzer on one input for seconds.
bool HugeRepeat(const std::string& text) {
  for (size_t at = text.find('*'); at != std::string::npos; at = text.find('*', at + 1)) {
    size_t digits = 0;
    while (at + 1 + digits < text.size() && std::isxdigit(static_cast<unsigned char>(text[at + 1 + digits]))) ++digits;
    if (digits >= 5) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zova::fuzz::Input in(data, size);
  uint8_t mode = in.Byte();
  uint8_t shape = in.Byte();
  uint32_t lineLimit = 16 + in.Byte() * 4u;
  std::string body = in.Text(size);
  Log log(body, lineLimit);
  if (!log.Next()) return 0;
  int k = 1 + shape % zova::kScanLogMaxFields;
  switch (mode % 6) {
    case 0: Records(log, k, 0, nullptr); break;
    case 1: Records(log, k, 0, "!"); break;
    case 2: Records(log, k > 16 ? 16 : k, 1 + shape / 4, nullptr); break;
    case 3:
      if (!HugeRepeat(body)) KeyRecords(log, false, 0);
      break;
    case 4:
      if (!HugeRepeat(body)) KeyRecords(log, true, 1 + shape);
      break;
    default: WordsAndBlocks(log, shape % 40, 1 + shape * 16); break;
  }
  return 0;
}

// Definition-file records from random bytes, then the conversions through
// whatever got loaded. The code-page table is global and keeps its rows
// between inputs, as it does for the whole run of the program.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/codepage.h"
#include "base/codepage_convert.h"
#include "base/codepage_tables.h"
#include "base/translit.h"

namespace {

constexpr size_t kMaxSample = 256;  // other rows are searched unit by unit

void ConvertThrough(int row, const uint8_t* data, size_t size) {
  const size_t n = size < kMaxSample ? size : kMaxSample;
  const auto* text = reinterpret_cast<const char*>(data);
  std::vector<char> bytes(n + 1);
  std::vector<char16_t> units(n + 1);
  zova::CodepageRecode(text, bytes.data(), row, '?', int(n));
  zova::CodepageRecodeFromCurrent(bytes.data(), bytes.data(), row, '?', int(n));
  const int u = zova::OemToWide(text, units.data(), int(n), row, int(n));
  zova::WideToCodepageBytes(units.data(), bytes.data(), u, 0, true, row, int(n));
  zova::WideToCodepageBytesN(units.data(), bytes.data(), u, 0, int(n));
  zova::CodepageBytesTranslit(text, bytes.data(), int(n), '.', row, int(n));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int rows = zova::CodepageCount();
  for (size_t pos = 0; pos < size;) {
    size_t used = 0;
    if (zova::CodepageFileRecordParse(data + pos, size - pos, &used) < 0) break;
    pos += used;
  }
  zova::CodepageDataLoad(data, size);  // the same records through the file path
  // A new current row without a rebuild is a state the shell passes through
  // too. Rebuilding walks every UTF-16 unit, so it follows new rows, and
  // inputs that ask for it with the top bit of their first byte.
  const uint8_t first = size ? data[0] : 0;
  zova::CurrentCodepage = int((first & 0x7F) % (zova::CodepageCount() + 1)) - 1;
  if (rows != zova::CodepageCount() || (first & 0x80)) zova::CodepageTablesRebuild();
  // The current row, and one the input picks (or none, or a bad one).
  ConvertThrough(-1, data, size);
  ConvertThrough(size > 1 ? int(data[1] % (zova::CodepageCount() + 3)) - 2 : 0, data, size);
  return 0;
}

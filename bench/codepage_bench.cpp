// Mixed UTF-8 text to the current code page and back, the path every DOS
// name and every screen text takes. The data is 64 MiB of pseudo-random
// words, or the file named by ZOVA_CODEPAGE_DATA (bench/compare-codepage.sh
// passes the file it also gives to iconv).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "base/codepage.h"
#include "base/codepage_convert.h"
#include "base/codepage_tables.h"
#include "base/utf.h"

namespace {

constexpr size_t kDataBytes = size_t(64) << 20;
constexpr size_t kChunkBytes = size_t(64) << 10;

// Words of the languages code page 850 serves, box drawing, and some text it
// cannot show at all.
const char* const kWords[] = {
    "the",  "data",        "recovery", "disk",     "sector", "caf\xC3\xA9",  "na\xC3\xAFve", "\xC3\x84rger",
    "Stra\xC3\x9F" "e",    "se\xC3\xB1or", "gar\xC3\xA7on", "\xE2\x94\x80\xE2\x94\xBC\xE2\x94\x80",
    "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97", "\xCE\xA9mega", "\xE6\x97\xA5\xE6\x9C\xAC", "12345",
    "C:\\DOS\\ZOVA.EXE", "r\xC3\xA9sum\xC3\xA9", "\xC2\xA3" "100", "\xC3\xB8l",
};

std::string Generate() {
  std::string s;
  s.reserve(kDataBytes + 64);
  uint32_t x = 12345;
  while (s.size() < kDataBytes) {
    x = x * 1103515245u + 12345u;
    s += kWords[(x >> 16) % std::size(kWords)];
    s += (x >> 8) % 13 == 0 ? '\n' : ' ';
  }
  return s;
}

std::string Load() {
  const char* path = std::getenv("ZOVA_CODEPAGE_DATA");
  if (!path) return Generate();
  std::string s;
  if (FILE* f = std::fopen(path, "rb")) {
    char buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
  }
  return s;
}

// Chunk ends at line ends, so no chunk splits a character.
std::vector<size_t> ChunkEnds(const std::string& s) {
  std::vector<size_t> ends;
  size_t pos = 0;
  while (pos < s.size()) {
    size_t end = pos + kChunkBytes < s.size() ? s.find('\n', pos + kChunkBytes) : s.size();
    end = end == std::string::npos ? s.size() : end + 1;
    ends.push_back(end);
    pos = end;
  }
  return ends;
}

void BM_Utf8ToCodepageAndBack(benchmark::State& state) {
  zova::CurrentCodepage = zova::CodepageIndexOf(850);
  zova::CodepageTablesRebuild();
  const std::string data = Load();
  const std::vector<size_t> ends = ChunkEnds(data);
  size_t maxChunk = 0;
  for (size_t i = 0, start = 0; i < ends.size(); start = ends[i++]) maxChunk = std::max(maxChunk, ends[i] - start);
  std::vector<char16_t> wide(maxChunk + 1);
  std::vector<char> bytes(maxChunk + 1);
  std::vector<char> back(3 * maxChunk + 1);
  size_t out = 0;
  for (auto _ : state) {
    size_t start = 0;
    for (size_t end : ends) {
      const int len = int(end - start);
      const int units = zova::Utf8ToWideN(data.data() + start, wide.data(), len, int(maxChunk));
      const int n = zova::WideToCodepageBytesN(wide.data(), bytes.data(), units, 0, int(maxChunk));
      const int again = zova::OemToWideN(bytes.data(), wide.data(), n, int(maxChunk));
      out += size_t(zova::WideToUtf8Core(wide.data(), back.data(), again, int(3 * maxChunk)));
      start = end;
    }
  }
  benchmark::DoNotOptimize(out);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_Utf8ToCodepageAndBack)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

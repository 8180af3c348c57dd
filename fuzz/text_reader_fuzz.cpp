// Section texts, file masks and names from random bytes: the memory line
// reader with every line limit, section search and section reading; mask
// lists against names; shortening names to every width. Line buffers are
// exactly lineLimit + 1 bytes, so any overrun is caught.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/mask_match.h"
#include "base/mem.h"
#include "base/path_shorten.h"
#include "base/text_reader.h"

namespace {

// Walks the text line by line to its end, then has the same reader look for a section and read it
// whole. The NUL added after the bytes is not counted in the size given to the reader.
void ReadSections(const uint8_t* data, size_t size, uint32_t lineLimit) {
  std::vector<char> text(data, data + size);
  text.push_back(0);
  std::vector<char> line(lineLimit + 1, 0);
  zova::TextReader reader;
  if (!zova::TextReaderInit(&reader, false, 0, 0, '[', lineLimit, int64_t(size), text.data())) std::abort();
  int lines = 0;
  while (zova::TextReaderReadLineEx(&reader, line.data(), true)) {
    // The count is bounded as well, so a reader that stops advancing aborts instead of looping: 3
    // bytes allow 4 lines.
    if (std::strlen(line.data()) > lineLimit || ++lines > int(size) + 1) std::abort();
  }
  const char* header = size > 2 ? "[a" : "[";
  line[0] = 0;
  if (zova::TextReaderFindSection(&reader, header, line.data())) {
    uint32_t n = 0;
    char* all = zova::TextReaderReadAll(&reader, line.data(), &n);
    // n includes the terminating NUL, so a section of 5 characters must report 6.
    if (!all || std::strlen(all) + 1 != n) std::abort();
    zova::MemFreeAndNil(all);
  }
  zova::TextReaderClose(&reader);
}

// The first half of the bytes is the mask list, the second half the name, and a NUL inside either
// ends it early. A hit must point into the list; the wide matcher takes the name first and may
// also return the list's end.
void MatchMasks(const uint8_t* data, size_t size) {
  const size_t half = size / 2;
  const std::string list(reinterpret_cast<const char*>(data), half);
  const std::string name(reinterpret_cast<const char*>(data) + half, size - half);
  const char* hit = zova::MatchMaskList(list.c_str(), name.c_str());
  if (hit && (hit < list.c_str() || hit >= list.c_str() + list.size())) std::abort();
  std::u16string wideList(list.begin(), list.end()), wideName(name.begin(), name.end());
  const char16_t* wideHit = zova::WMatchMaskList(wideName.c_str(), wideList.c_str());
  if (wideHit && (wideHit < wideList.c_str() || wideHit > wideList.c_str() + wideList.size())) std::abort();
}

void Shorten(const uint8_t* data, size_t size) {
  std::u16string text;
  for (size_t i = 0; i + 1 < size && text.size() < 300; i += 2) text += char16_t(data[i] | data[i + 1] << 8);
  const int length = int(std::u16string(text.c_str()).size());
  for (int width = 0; width <= length + 1; ++width) {
    // With a text of 5 units, width 3 gets 4 units and width 6 gets 6. The Z filling keeps a
    // missing terminator from passing as one.
    std::vector<char16_t> out(size_t(width < length ? width : length) + 1, u'Z');
    const int n = zova::ShortenPathText(text.c_str(), -1, out.data(), size & 1, width);
    if (n >= int(out.size()) || out[size_t(n)] != 0) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  ReadSections(data + 1, size - 1, data[0] % 24);
  MatchMasks(data, size);
  Shorten(data, size);
  return 0;
}

#include "base/path_shorten.h"

#include <algorithm>
#include <cstring>

#include "base/strings.h"

namespace zova {
namespace {

constexpr int kTextMaxUnits = 0x7FFF;
constexpr int kExtensionLookBack = 5;
constexpr int kTinyWidthMax = 4;
constexpr char16_t kEllipsis[] = u"...";
constexpr int kEllipsisUnits = 3;
// The extension is kept only when more than this many units remain for the
// start of the name and the ellipsis.
constexpr int kMinHeadWithEllipsis = 4;

void CopyUnits(char16_t* dst, const char16_t* src, int n) { std::memmove(dst, src, size_t(n) * sizeof(char16_t)); }

}  // namespace

int WPathExtLength(const char16_t* end, int maxBack) {
  for (int i = 1; i <= maxBack; ++i) {
    const char16_t c = end[-i];
    if (c == u'.') return i;
    if (c == u'\\' || c == u':') return 0;
  }
  return 0;
}

int ShortenPathText(const char16_t* text, int length, char16_t* dst, bool keepExtension, int width) {
  if (length < 0) length = WStrLenMax(text, kTextMaxUnits);
  width = std::max(width, 0);
  if (width >= length) {
    CopyUnits(dst, text, length);
    dst[length] = 0;
    return length;
  }
  if (width <= kTinyWidthMax) {
    if (width == 0) {
      dst[0] = 0;
      return 0;
    }
    CopyUnits(dst, text, width - 1);
    dst[width - 1] = u'.';
    dst[width] = 0;
    return width;
  }
  int extLength = keepExtension ? WPathExtLength(text + length, std::min(kExtensionLookBack, length)) : 0;
  if (width <= extLength + kMinHeadWithEllipsis) extLength = 0;
  const int head = width - kEllipsisUnits - extLength;
  CopyUnits(dst, text, head);
  CopyUnits(dst + head, kEllipsis, kEllipsisUnits);
  CopyUnits(dst + head + kEllipsisUnits, text + length - extLength, extLength);
  dst[width] = 0;
  return width;
}

}  // namespace zova

/*
 * Builds a name column's text from the back: the marker is formatted first, the name is shortened
 * to the room that remains, and the marker is copied behind it.
 */
#include "volume/found_name_text.h"

#include <algorithm>

#include "base/format.h"
#include "base/path_shorten.h"

namespace zova {
namespace {

constexpr char kFoundSuffix[] = " \\^[%l]\\^";
constexpr int32_t kFoundSuffixUnits = 31;
// The marker is shown when the column is wider than it by more than this.
constexpr int32_t kSuffixRoom = 3;

}  // namespace

int32_t FoundNameText(const VfsEntryRecord& record, int32_t found, char16_t* out, int32_t capacity) {
  ArgRecord args;
  args.i32(found);
  return MarkedNameText(record, kFoundSuffix, args, out, capacity);
}

int32_t MarkedNameText(const VfsEntryRecord& record, const char* marker, const ArgRecord& args, char16_t* out,
                       int32_t capacity) {
  if (!out || capacity <= 0) return -1;
  char16_t suffix[kFoundSuffixUnits + 1] = {};
  const int32_t n = FormatWide(suffix, marker, args, kFoundSuffixUnits);
  // With a marker of 6 units a capacity of 9 is refused (9 <= 6 + 3), while 10 leaves the name 4.
  if (n <= 0 || capacity <= n + kSuffixRoom) return -1;
  const bool folder = record.attributes & kVfsAttrFolder;
  const int32_t m = ShortenPathText(record.name, -1, out, !folder, capacity - n);
  // The extra unit copied is the marker's terminator, which ends the joined text.
  std::copy(suffix, suffix + n + 1, out + m);
  return m + n;
}

}  // namespace zova

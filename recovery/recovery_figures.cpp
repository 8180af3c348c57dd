/*
 * Turns messages, counts and sizes into strings by one pattern: a fixed buffer one unit longer
 * than the limit given to the formatter, and a returned length raised to 0 if negative. Counts,
 * pairs and byte sizes all pass through RecoveryFormatText and share its limit of 127 units.
 */
#include "recovery/recovery_figures.h"

#include <algorithm>

#include "base/format.h"
#include "base/msgtext.h"

namespace zova {
namespace {

constexpr int kFigureUnits = 127;
constexpr int kMessageUnits = 255;

}  // namespace

std::u16string RecoveryMessageText(uintptr_t message) {
  if (message == 0) return u"";
  char16_t buffer[kMessageUnits + 1] = {};
  const int n = TextCopyWide(buffer, message, kMessageUnits);
  return std::u16string(buffer, size_t(std::max(n, 0)));
}

std::u16string RecoveryFormatMessage(uintptr_t message, const ArgRecord& args) {
  char16_t buffer[kFigureUnits + 1] = {};
  const int n = TextFormatIdWide(buffer, message, args, kFigureUnits);
  return std::u16string(buffer, size_t(std::max(n, 0)));
}

std::u16string RecoveryFormatText(const char* format, const ArgRecord& args) {
  char16_t buffer[kFigureUnits + 1] = {};
  const int n = FormatWide(buffer, format, args, kFigureUnits);
  return std::u16string(buffer, size_t(std::max(n, 0)));
}

std::u16string RecoveryCountText(int32_t n) {
  ArgRecord a;
  a.i32(n);
  return RecoveryFormatText("%l", a);
}

std::u16string RecoveryPairText(int32_t first, int32_t second, const char* format) {
  ArgRecord a;
  a.i32(first).i32(second);
  return RecoveryFormatText(format, a);
}

std::u16string RecoveryBytesText(int64_t bytes, const char* format) {
  ArgRecord a;
  a.u64(uint64_t(bytes)).u64(uint64_t(bytes));
  return RecoveryFormatText(format, a);
}

std::u16string RecoveryWithStreamsText(int32_t files, int32_t withStreams, bool& plus) {
  // With 4 files and 6 including streams the text is "4 + 2"; with 4 and 4 it is "4".
  if (withStreams <= files) return RecoveryCountText(files);
  // The flag is set here but never cleared, so a caller can pass one flag, false at first, through
  // several calls and learn whether any of them used the longer form.
  plus = true;
  return RecoveryPairText(files, withStreams - files, "%l + %l");
}

}  // namespace zova

#pragma once
// The figures of the report's totals and the summary boxes, formatted with
// the program's format language.
#include <cstdint>
#include <string>

namespace zova {

class ArgRecord;

// A message's text (none for 0).
std::u16string RecoveryMessageText(uintptr_t message);
std::u16string RecoveryFormatText(const char* format, const ArgRecord& args);
// A message's text as the format.
std::u16string RecoveryFormatMessage(uintptr_t message, const ArgRecord& args);
std::u16string RecoveryCountText(int32_t n);
// "%l/%l" and the like.
std::u16string RecoveryPairText(int32_t first, int32_t second, const char* format);
// One byte count in the given format ("%~I", "%IV", "%I (%IV)" takes it twice).
std::u16string RecoveryBytesText(int64_t bytes, const char* format);
// "%l", or "%l + %l" (files, then the streams beyond them) when the count
// with streams is larger; plus tells which.
std::u16string RecoveryWithStreamsText(int32_t files, int32_t withStreams, bool& plus);

}  // namespace zova

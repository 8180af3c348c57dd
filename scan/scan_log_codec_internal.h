#pragma once
// What the writer and the parser of the scan-log record codec share: the
// per-field state they keep identically while a list is processed, and the
// arithmetic on it. Internal to the codec.
#include <cstdint>

namespace zova::scan_log {

constexpr int kMaxDeltaDigits = 8;
constexpr int kMaxAbsoluteDigits = 16;

struct FieldState {
  int64_t value = 0;
  int32_t delta = 0;
  char deltaUnit = '|';  // "|" 1, "}" 512, "{" 4096
  char absUnit = '|';
  bool run = false;  // the field repeats its delta silently
};

inline void ResetFields(FieldState* f, int n) {
  for (int i = 0; i < n; ++i) f[i] = FieldState{};
}

// Values wrap like the 64-bit words they are stored in.
inline int64_t WrapAdd(int64_t a, int64_t b) { return int64_t(uint64_t(a) + uint64_t(b)); }
inline uint64_t Magnitude(int64_t v) { return v < 0 ? 0 - uint64_t(v) : uint64_t(v); }
inline int64_t UnitValue(char unit) { return unit == '{' ? 4096 : unit == '}' ? 512 : 1; }
inline bool IsUnitMark(char c) { return c == '|' || c == '}' || c == '{'; }

}  // namespace zova::scan_log

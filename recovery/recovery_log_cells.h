#pragma once
// What the writers of the log's rows share: the columns and the cells of
// one call with the argument records they point into.
#include <array>
#include <cstdint>

#include "recovery/recovery_log.h"

namespace zova {

constexpr int32_t kCsvMarkerColumn = 0;
constexpr int32_t kCsvFirstItemColumn = 1;
constexpr int32_t kCsvPathColumn = 7;
constexpr int32_t kActionColumn = 8;  // text mode: column 1 on a line of its own
constexpr int32_t kStatusColumn = 9;
constexpr int32_t kBytesColumn = 10;

class LogCells {
 public:
  static constexpr int32_t kMax = 16;

  LogCell& Add(int32_t column) {
    LogCell& c = cells_[size_t(count_++)];
    c = LogCell{};
    c.column = column;
    return c;
  }
  ArgRecord& Args() { return args_[size_t(argCount_++)]; }
  const LogCell* data() const { return cells_.data(); }
  int32_t count() const { return count_; }
  void Write(RecoveryRun& run, bool newLine, bool endLine) const {
    RecoveryLogWriteLine(run, newLine, endLine, data(), count());
  }

 private:
  std::array<LogCell, kMax> cells_{};
  std::array<ArgRecord, kMax> args_;
  int32_t count_ = 0;
  int32_t argCount_ = 0;
};

}  // namespace zova

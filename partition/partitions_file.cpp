/*
 * Formats the model's display rows one by one and writes each through a DOS-style handle, stopping
 * at the first failure.
 */
#include "partition/partitions_file.h"

#include "base/dos_file.h"
#include "base/dos_open.h"
#include "base/dos_wide.h"
#include "base/endian.h"
#include "partition/row_text.h"

namespace zova {
namespace {

constexpr int kRowUnits = 511;

}  // namespace

RowsFileResult PartWriteRowsText(const PartitionModel& m, const char16_t* path) {
  const int handle = DosCreateWide(path, 0);
  if (handle == kDosNoHandle) return RowsFileResult::kCreateFailed;
  RowsFileResult result = RowsFileResult::kWritten;
  for (int32_t i = 0; i < int32_t(m.rows.size()); ++i) {
    // Room for a full row, CR LF and one unit more.
    char16_t line[kRowUnits + 3];
    int n = PartFormatRow(m, &m.rows[i], i, true, kRowUnits, line);
    line[n++] = u'\r';
    line[n++] = u'\n';
    uint8_t bytes[2 * (kRowUnits + 3)];
    for (int k = 0; k < n; ++k) StoreLe16(bytes + 2 * k, uint16_t(line[k]));
    uint32_t written = 0;
    const uint32_t count = uint32_t(2 * n);
    // A short write, as on a full disk, counts as a failure even when the call succeeds.
    if (!DosWriteHandle(uint16_t(handle), bytes, count, &written) || written != count) {
      result = RowsFileResult::kWriteFailed;
      break;
    }
  }
  // Reached after a failed write too, so the handle is closed on both paths.
  DosCloseHandle(uint16_t(handle));
  return result;
}

}  // namespace zova

#pragma once
// Writing the copy log while a run goes on: a run opens with a start line
// and closes with a stop line; between them each block read is handed over
// and joins the pending range while it continues it. A range line is made
// when the range ends, when it reaches the log block size and at a flush; a
// range that continues the last line of the log rewrites that line. Lines
// reach the file only after a sync of the destination that started after
// them, so the log never claims more than the destination holds. A sync
// runs beside the copy: the lines waiting when it started are written once
// it has ended, and the next starts at most once per sync interval (and at
// a flush and at the start and stop lines, which wait for it).
// The file is cut after what it writes, so a run that stops leaves a log
// that ends with a whole line.
#include <cstdint>
#include <string>

#include "volume/fs_status.h"

namespace zova {

enum class CopyLogKind : uint8_t { kNone = 0, kRange = 1, kStart = 2, kStop = 3 };

// A sync of the destination starts at most this often (machine clock),
// besides at a flush and at the start and stop lines. As syncs run beside
// the copy, a fast copy gets the next one as soon as one ended, which keeps
// the destination's disk busy; a slow one does not sync for every line.
constexpr uint64_t kCopyLogSyncIntervalNs = 100000000;

// Brings the destination to the disk for the writer, beside the copy.
class CopyDestinationSync {
 public:
  virtual ~CopyDestinationSync() = default;
  // Starts a sync of what the destination holds now; false when it failed.
  virtual bool Start() = 0;
  // Whether the started sync has ended (with wait: once it has); ok tells
  // whether it succeeded.
  virtual bool Ended(bool wait, bool& ok) = 0;
};

// One block or line handed to the writer (offsets within the copied range).
struct CopyLogRecord {
  CopyLogKind kind = CopyLogKind::kNone;
  FsStatus status = kFsOk;
  int64_t start = 0;
  int64_t end = 0;
  bool reverse = false;
  int64_t segmentStart = 0;
  int64_t segmentEnd = 0;
  bool runReverse = false;
};

struct CopyLogState {
  // Set up by the run.
  int32_t handle = -1;     // -1: no log; every call succeeds
  int64_t base = 0;        // srcofs: offsets become absolute positions
  uint32_t sectorUnit = 0;  // the poll device's sector size; 0 without one
  uint32_t logUnit = 0;     // the unit of the last range line (0 none yet)
  int64_t block = 0;        // write a pending range once it is this long (0 never)
  bool logSkipped = false;
  bool merge = true;
  CopyDestinationSync* sync = nullptr;  // nullptr: lines need no sync
  uint64_t syncIntervalNs = kCopyLogSyncIntervalNs;

  // The writer's own.
  CopyLogRecord pending;
  int64_t committedEnd = 0;  // file position after the last line that is final
  std::string tail;          // the lines after it, the last of them still rewritable
  size_t lastLineAt = 0;     // where the rewritable line begins in the tail
  bool tailWritten = true;   // the file holds the tail as it is
  CopyLogRecord last;        // what the last range line says
  bool hasLastRange = false;  // the tail's last line is that range
  bool synced = false;       // a sync was started in this run, the last at syncedAtNs
  uint64_t syncedAtNs = 0;
  bool syncRunning = false;
  std::string covered;       // the tail when the running sync started
  size_t coveredFinal = 0;   // the length of its final lines
};

// Starts the state at the handle's current position.
bool CopyLogBegin(CopyLogState& state);
// A block (kRange), a start or stop line, or a flush (kNone). False when
// writing the log failed.
bool CopyLogAddRange(CopyLogState& state, const CopyLogRecord& record, bool noMerge, bool flush);
// Writes the pending record and every line waiting for a sync, after one.
bool CopyLogWrite(CopyLogState& state);

}  // namespace zova

#pragma once
// The copy engine: one item (its main data and then each alternate stream)
// read in whole-block chunks through its FileRef, hashed, written into an
// output file or a chain of split parts, with every read error turned into
// the user's choice of retry, skip, ignore, ignore and hide, or move under
// $Bad.
#include <cstdint>

#include "recovery/recovery_log.h"
#include "recovery/recovery_run.h"
#include "volume/fs_status.h"

namespace zova {

struct DeviceObject;

// The answer of the read and open error event; the remembered policy
// values 1 to 4 are the same codes.
enum class RecoveryAction : int32_t {
  kRetry = 0,
  kSkip = 1,
  kIgnore = 2,
  kIgnoreHide = 3,
  kMoveToBad = 4,
};

constexpr int64_t kRecoverySizeLimit = int64_t(1) << 46;

// The copy buffer of the device's transfer chunk and the options' FileRef,
// made after the dialogs; released when the run ends.
void RecoverEngineStart(RecoveryRun& run, DeviceObject* device);
void RecoverEngineEnd(RecoveryRun& run);

// The current file item with its streams; true when no stream failed.
bool RecoverItem(RecoveryRun& run);
bool RecoverOpenWalkItem(RecoveryRun& run, RecoveryWalkItem& item);
bool RecoverOpenItemById(RecoveryRun& run, VfsItemId id);
bool RecoverOpenStream(RecoveryRun& run);
// The report's row of the current entry, skipped without being read.
void RecoverLogSkippedRow(RecoveryRun& run);
bool RecoverItemSize(RecoveryRun& run, bool closeOnFailure);
int64_t RecoverClampSize(int64_t size);
void RecoverResetEntry(RecoveryRun& run);
// True when an output file was created.
bool RecoverCopyData(RecoveryRun& run);
// False: the item is skipped.
bool RecoverReadChunk(RecoveryRun& run, uint8_t* buffer, int32_t length, int32_t& got, int64_t position);
// A negative position marks an open error.
RecoveryAction RecoverReadErrorEvent(RecoveryRun& run, int64_t got, int64_t clean, FsStatus status,
                                     int64_t position);
LogKind RecoverErrorKind(FsStatus status);
// An abort is pending in the progress window.
bool RecoverPollAbort(RecoveryRun& run);

}  // namespace zova

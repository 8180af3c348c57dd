/*
 * Cuts the planned copy of a file back to the bytes its runs describe when the excess is larger
 * than the whole volume and the stored answer is not yes.
 */
#include "recovery/recovery_oversize.h"

#include <cstdint>

#include "base/message_ids.h"
#include "device/device.h"
#include "recovery/recovery_asker.h"
#include "volume/reader.h"

namespace zova {
namespace {

// The volume the file lies in: its reader's region, else the device.
int64_t VolumeBytes(const FileRef& ref) {
  if (ref.reader && ref.reader->runSource.regionSize > 0) return ref.reader->runSource.regionSize;
  return ref.device ? DevSizeBytes(*ref.device) : 0;
}

}  // namespace

int64_t RecoverMappedBytes(const FileRef& ref) {
  if (!ref.reader || !ref.handle) return 0;
  __int128 end = 0;
  ReaderRun run;
  // Summed in 128 bits, since damaged gaps and lengths could overflow 64 bits before the clamp.
  for (int32_t i = 0; i < INT32_MAX && ref.reader->FsReaderGetRun(ref.handle, i, run); ++i)
    end += __int128(run.gap) + run.length;
  return end > INT64_MAX ? INT64_MAX : int64_t(end);
}

void RecoverBoundOversize(RecoveryRun& run) {
  if (run.listMode || run.fileListMode || !run.options || !run.options->fileRef) return;
  const FileRef& ref = *run.options->fileRef;
  const int64_t mapped = RecoverMappedBytes(ref);
  const int64_t volume = VolumeBytes(ref);
  // With 10 MB mapped on a 100 MB volume, 110 MB passes and one byte more asks; an unknown volume
  // size changes nothing.
  if (volume <= 0 || run.copySize <= mapped || run.copySize - mapped <= volume) return;
  if (run.oversizeAnswer == 0) run.oversizeAnswer = RecoveryQuestion(kMsgSizePastData, run.entry.name, 0);
  if (run.oversizeAnswer != kRecoveryAnswerYes) run.copySize = mapped;
}

}  // namespace zova

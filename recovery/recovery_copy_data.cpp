#include <algorithm>

#include "base/crc.h"
#include "base/digest.h"
#include "base/dos_call.h"
#include "base/dos_file.h"
#include "recovery/recovery_copy.h"
#include "recovery/recovery_output.h"
#include "recovery/recovery_sector_list.h"
#include "recovery/recovery_volume.h"
#include "recovery/recovery_walk.h"

namespace zova {
namespace {

constexpr uint32_t kAttrEncrypted = 0x4000;
constexpr size_t kEncryptedNameRoom = 255;
constexpr size_t kNameMax = 259;

// The output name: a stream under its file's final name; an encrypted file
// delivered raw gets ".efs" (".efb" in the backup layout).
void ComposeOutputName(RecoveryRun& run) {
  const ItemFileRecord& e = run.entry;
  const std::u16string name(e.name);
  const size_t separator = size_t(std::max(e.nameLength, 0));
  if (run.isStream && !run.hostName.empty() && separator < name.size() && name[separator] == u':') {
    run.outputName = (run.hostName + name.substr(separator)).substr(0, kNameMax);
    return;
  }
  run.outputName = name.substr(0, kNameMax);
  if (!run.volume || !run.volume->DeliversEncryptedRaw() || !(e.attributes & kAttrEncrypted)) return;
  size_t n = run.outputName.size();
  if (n + 4 > kNameMax) n = kEncryptedNameRoom;
  const std::u16string suffix = (run.options->streamFormat & 1) ? u".efb" : u".efs";
  if (separator >= n) {
    run.outputName = run.outputName.substr(0, n) + suffix;
  } else {
    run.outputName = run.outputName.substr(0, separator) + u".efs" + run.outputName.substr(separator, n - separator);
  }
}

void StartDigests(RecoveryDigests& d) {
  if (d.crc32) Crc32Begin(d.crcState);
  if (d.md5) Md5Init(d.md5State);
  if (d.sha1) Sha1Init(d.sha1State);
  if (d.sha256) Sha256Init(d.sha256State);
}

void FeedDigests(RecoveryDigests& d, const uint8_t* data, size_t n) {
  if (n == 0) return;
  if (d.crc32) Crc32Step(d.crcState, data, n);
  if (d.md5) Md5Update(d.md5State, data, n);
  if (d.sha1) Sha1Update(d.sha1State, data, n);
  if (d.sha256) Sha256Update(d.sha256State, data, n);
}

// The digests take each byte of the stream once, when it is in its output
// (or, without a destination, when it was read). A part written again
// starts from the state its first byte had.
class DigestCursor {
 public:
  explicit DigestCursor(RecoveryDigests& d) : digests_(d), partState_(d) {}
  // Bytes of the chunk at pos up to end are in the output.
  void Commit(const uint8_t* chunk, int64_t pos, int64_t end) {
    if (end <= fed_) return;
    FeedDigests(digests_, chunk + (fed_ - pos), size_t(end - fed_));
    fed_ = end;
  }
  void PartStarts(int64_t partStart) {
    partState_ = digests_;
    partStart_ = partStart;
  }
  void PartRewritten() {
    digests_ = partState_;
    fed_ = partStart_;
  }

 private:
  RecoveryDigests& digests_;
  RecoveryDigests partState_;
  int64_t partStart_ = 0;
  int64_t fed_ = 0;
};

bool AllZero(const uint8_t* data, size_t n) {
  return std::all_of(data, data + n, [](uint8_t b) { return b == 0; });
}

// A chunk of zeros that stays inside its part is not written: the output is
// made that much longer, so that a hole (an all-sparse stream such as one as
// big as its volume) takes no room on the destination.
// False with the position where it was, for the chunk to be written.
bool SkipZeros(uint16_t handle, int64_t here, int64_t partEnd) {
  if (DosSeekIfOpen(handle, kDosSeekStart, partEnd) == partEnd && DosTruncateAtPosition(handle)) return true;
  DosSeekIfOpen(handle, kDosSeekStart, here);
  return false;
}

}  // namespace

bool RecoverCopyData(RecoveryRun& run) {
  if (run.listMode) return SectorListWriteItem(run);
  const int64_t size = run.copySize;
  const int64_t split = run.splitSize;
  StartDigests(run.digests);
  DigestCursor digests(run.digests);
  RecoveryOutputFile file;
  run.partNamed = false;
  ComposeOutputName(run);
  const bool destination = !run.listMode && !run.narrow.root.empty();
  int64_t partStart = 0;
  int64_t pos = 0;
  bool written = false;
  const auto partFullAt = [&](int64_t end) { return split > 0 && end - partStart >= split && end < size; };
  for (bool rewrite = true;;) {
    if (rewrite) {
      pos = partStart;
      written = false;
      rewrite = false;
    }
    RecoverCopyProgress(run, written, size, pos);
    if (pos >= size) {
      if (size == 0 && RecoverOutputStep(run, file, 0, false, false, pos).open) written = true;
      break;
    }
    const int32_t n = int32_t(std::min<int64_t>(run.chunkSize, size - pos));
    if (run.copyBuffer.size() < size_t(n)) run.copyBuffer.resize(size_t(n));
    uint8_t* buffer = run.copyBuffer.data();
    int32_t got = 0;
    if (!RecoverReadChunk(run, buffer, n, got, pos)) {
      RecoverDiscardOutput(run, file);
      break;
    }
    if (got == 0) break;
    if (!file.open) {
      if (!RecoverOutputStep(run, file, 0, false, false, pos).open) break;
      written = true;
      digests.PartStarts(partStart);
      RecoverCopyProgress(run, written, size, pos);
    }
    if (!destination) {
      digests.Commit(buffer, pos, pos + got);
      pos += got;
      continue;
    }
    if ((split == 0 || pos + got - partStart < split) && AllZero(buffer, size_t(got)) &&
        SkipZeros(file.handle, pos - partStart, pos + got - partStart)) {
      digests.Commit(buffer, pos, pos + got);
      pos += got;
      continue;
    }
    int64_t done = 0;
    bool failed = false;
    while (!failed && !rewrite) {
      int64_t w = got - done;
      if (split > 0 && pos + got - partStart > split) w = split - (pos + done - partStart);
      uint32_t wrote = 0;
      const bool ok = DosWriteHandle(file.handle, buffer + done, uint32_t(w), &wrote);
      file.writeError = ok ? 0 : DosLastError;
      if (ok) done += wrote;
      if (ok && done == got && !partFullAt(pos + done)) break;
      const int64_t fileSize = DosFileSizeHandle(file.handle);
      if (fileSize <= 0 || partStart + fileSize < pos || partStart + fileSize - pos > got) {
        // The file does not hold what was written: written again from the
        // start of the part, into whatever file the step left open.
        if (RecoverOutputStep(run, file, w, false, true, pos + done).open) {
          rewrite = true;
          digests.PartRewritten();
        } else {
          failed = true;
        }
        break;
      }
      done = partStart + fileSize - pos;
      digests.Commit(buffer, pos, pos + done);
      const OutputStep step = RecoverOutputStep(run, file, w, partFullAt(pos + done), false, pos + done);
      if (!step.open) {
        failed = true;
        break;
      }
      written = true;
      RecoverCopyProgress(run, written, size, pos);
      if (step.continueWriting) continue;
      if (!step.newPart) {
        rewrite = true;
        digests.PartRewritten();
        break;
      }
      partStart += fileSize;
      digests.PartStarts(partStart);
      if (done >= got) break;
    }
    if (failed) break;
    if (rewrite) continue;
    digests.Commit(buffer, pos, pos + got);
    pos += got;
  }
  const bool wasOpen = file.open;
  if (file.open) {
    RecoverFinishOutput(run, file, false, pos);
    // Only the main data, as the count of the source takes only that.
    if (!run.isStream) run.totals.bytesRecovered += pos;
  } else {
    // The rest of a split output was not written: its parts go too.
    RecoverDiscardParts(run, file);
  }
  return wasOpen;
}

}  // namespace zova

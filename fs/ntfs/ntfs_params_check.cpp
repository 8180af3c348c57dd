/*
 * Checks a set of NTFS volume parameters against the device that holds them and corrects what has
 * a usable default. NtfsParamsCheck works on a copy of the caller's record, lets the user edit it
 * when the dialog is wanted, and runs a ParamsPass over it; the pass result decides between
 * storing the copy, another round and giving up. The caller's record is written only on
 * acceptance. Questions go to one shared question object, and when none is installed the default
 * one declines, so a doubtful volume fails instead of waiting for an answer.
 */
#include "fs/ntfs/ntfs_params_check.h"

#include <algorithm>

#include "base/bits.h"
#include "base/message_ids.h"
#include "fs/ntfs/ntfs_module.h"
#include "partition/device_part.h"

namespace zova {
namespace {

constexpr uint32_t kDefaultBps = 512;
constexpr uint32_t kMinRecord = 512;
constexpr uint32_t kMaxRecord = 65536;
constexpr uint32_t kDefaultRecord = 1024;
constexpr uint32_t kDefaultIndex = 4096;

// Built on first use and kept until the program ends, so the reference stays valid for its
// holders.
NtfsParamsQuestions& DefaultQuestions() {
  static NtfsParamsQuestions neutral;
  return neutral;
}
NtfsParamsQuestions* g_questions = nullptr;

// A record or index size the volume can hold: 512 .. 64 KiB, and a
// divisor or a multiple of the cluster.
bool FitsClusters(uint32_t size, uint32_t cluster) {
  // With 4096-byte clusters, 1024 passes (it divides the cluster) and 8192 passes (a multiple),
  // but 3072 does neither. Testing cluster first keeps a zero cluster from becoming a divisor.
  return size >= kMinRecord && size <= kMaxRecord && cluster && (cluster % size == 0 || size % cluster == 0);
}

// kAgain asks for another round, which without the dialog ends in false; kFailed ends at once;
// kDetect ends with edit.search left set, the caller's sign to run the detection.
enum class Pass { kAccepted, kAgain, kFailed, kDetect };

// One round of checks. It holds references, so corrections land directly in the working copy and
// later checks see them; the order in Run relies on that.
class ParamsPass {
 public:
  ParamsPass(View* owner, DeviceObject& device, NtfsParams& p, ParamsEdit& edit, bool canSearch, bool& changed)
      : owner_(owner), device_(device), p_(p), edit_(edit), canSearch_(canSearch), changed_(changed) {}

  Pass Run() {
    const int64_t deviceBytes = DevSizeBytes(device_);
    // Keeps the division for the message defined when the device reports a block size of 0.
    const uint32_t block = std::max<uint32_t>(device_.blockSize, 1);
    if (deviceBytes <= p_.startOffset) {
      // The argument is the last block of the device: 1 MiB in 512-byte blocks gives 2047.
      NtfsParamsAsk().Notice(owner_, kMsgStartOutside, deviceBytes / block - 1, false);
      edit_.search = false;
      return Pass::kFailed;
    }
    // Must come before Fits, which divides by the sector size; a size of 0 is replaced here.
    SectorSize(block);
    if (!Fits(deviceBytes)) return Pass::kAgain;
    SearchRange(deviceBytes);
    // A bad cluster size has no default to fall back on, so even a kContinue answer leads to
    // another round.
    if (!IsPowerOfTwo(p_.clusterSize) || p_.clusterSize < p_.bytesPerSector) {
      const ParamsAnswer a = NtfsParamsAsk().Problem(owner_, kMsgBadCluster, edit_.search, false);
      return a == ParamsAnswer::kAutoDetect ? Pass::kDetect : Pass::kAgain;
    }
    if (!FitsClusters(p_.mftRecordSize, p_.clusterSize)) Correct(kMsgBadRecord, p_.mftRecordSize, kDefaultRecord);
    if (!FitsClusters(p_.indexRecordSize, p_.clusterSize))
      Correct(kMsgBadIndex, p_.indexRecordSize, std::max(kDefaultIndex, p_.bytesPerSector));
    ChooseSource();
    RangeWarnings();
    // Reached without a copy or an image path when ChooseSource ruled both copies out. kContinue
    // falls through, and the record is accepted with no MFT to read.
    if (p_.mftSource == kNtfsUseNeither && p_.mftFileName[0] == 0 && edit_.search) {
      const ParamsAnswer a = NtfsParamsAsk().Problem(owner_, kMsgNoMftStart, true, true);
      if (a == ParamsAnswer::kAutoDetect) return Pass::kDetect;
      if (a == ParamsAnswer::kCancel) return Pass::kAgain;
    }
    if (p_.mftSource != kNtfsUseNeither) {
      const Pass tested = TestOnDevice();
      if (tested != Pass::kAccepted) return tested;
    }
    // Computed after Fits, which may have lowered totalSectors; knownSize must not exceed the size
    // finally accepted.
    const int64_t bytes = int64_t(p_.bytesPerSector) * p_.totalSectors;
    if (p_.knownSize > bytes) p_.knownSize = bytes;
    return Pass::kAccepted;
  }

 private:
  void Correct(uint16_t message, uint32_t& field, uint32_t value) {
    NtfsParamsAsk().Notice(owner_, message, 0, true);
    field = value;
    changed_ = true;
  }

  // 512, the device's block size, or a power of two not below both.
  void SectorSize(uint32_t block) {
    // On a device with 4096-byte blocks 1024 is kept, since it is not below 512, while 256 is
    // below both and is replaced.
    const uint32_t b = p_.bytesPerSector;
    const bool valid = b == block || b == kDefaultBps || (IsPowerOfTwo(b) && (b >= block || b >= kDefaultBps));
    if (valid) return;
    NtfsParamsAsk().Notice(owner_, kMsgBadBps, 0, true);
    p_.bytesPerSector = block >= kDefaultBps && IsPowerOfTwo(block) ? block : kDefaultBps;
  }

  // The sector counted last is the backup boot sector's: a volume that
  // fills its device to the end (an image cut at the volume's own size)
  // has no room for it and still fits.
  bool Fits(int64_t deviceBytes) {
    const int64_t sectors = std::max<int64_t>(p_.totalSectors - 1, 0);
    // 128 bits, because the user can enter a start and a sector count whose product and sum
    // overflow 64.
    const __int128 end = __int128(p_.startOffset) + __int128(p_.bytesPerSector) * sectors;
    // A negative count is clamped to 0 for the sum, so it has to be refused separately.
    if (p_.totalSectors >= 0 && end <= deviceBytes) return true;
    switch (NtfsParamsAsk().VolumeDoesNotFit(owner_)) {
      case FitAnswer::kDecrease:
        // Rounds down to whole sectors: 1,048,576 device bytes with a start at 1536 leave 2045
        // sectors of 512. Run has already made sure that the start lies before the device's end.
        p_.totalSectors = (deviceBytes - p_.startOffset) / p_.bytesPerSector;
        changed_ = true;
        return true;
      case FitAnswer::kKeep: return true;
      case FitAnswer::kCancel: return false;
    }
    return false;
  }

  // Set before the checks that can offer detection, so that a kDetect result carries the range to
  // scan; with no sector count the range runs to the device's end.
  void SearchRange(int64_t deviceBytes) {
    if (!canSearch_) return;
    edit_.search = true;
    edit_.start = p_.startOffset;
    edit_.end = p_.totalSectors > 0 ? p_.startOffset + int64_t(p_.bytesPerSector) * p_.totalSectors : deviceBytes;
  }

  void ChooseSource() {
    if (p_.mftFileName[0] != 0) {
      // An image path takes precedence over both copies on the volume, and with this source Run
      // skips the device test.
      p_.mftSource = kNtfsUseNeither;
      return;
    }
    if (p_.mftCluster <= 0) p_.mftState = kNtfsVerdictInvalid;
    if (p_.mftMirrCluster <= 0) p_.mirrState = kNtfsVerdictInvalid;
    // The order lets the choice cascade: with both copies invalid, kNtfsUseMft first becomes
    // kNtfsUseMftMirr and the next line turns that into kNtfsUseNeither.
    if (p_.mftSource == kNtfsUseMft && p_.mftState == kNtfsVerdictInvalid) p_.mftSource = kNtfsUseMftMirr;
    if (p_.mftSource == kNtfsUseMftMirr && p_.mirrState == kNtfsVerdictInvalid) p_.mftSource = kNtfsUseNeither;
  }

  void RangeWarnings() {
    if (p_.totalSectors <= 0 || p_.clusterSize == 0) return;
    // The backup boot sector is left out: 2049 sectors of 512 bytes in 4096-byte clusters give
    // 2048 * 512 / 4096 = 256. A copy beyond this cluster is reported but not changed.
    const int64_t lastCluster = int64_t(__int128(p_.totalSectors - 1) * p_.bytesPerSector / p_.clusterSize);
    const bool mirrorUsable = p_.mirrState != kNtfsVerdictInvalid;
    if (p_.mftSource == kNtfsUseMft && lastCluster < p_.mftCluster)
      NtfsParamsAsk().Notice(owner_, kMsgMftTooLarge, 0, true);
    if ((p_.mftSource == kNtfsUseMftMirr || (p_.mftSource == kNtfsUseMft && mirrorUsable)) &&
        lastCluster < p_.mftMirrCluster)
      NtfsParamsAsk().Notice(owner_, kMsgMirrTooLarge, 0, true);
  }

  // The first records of the chosen copy must read as MFT records.
  Pass TestOnDevice() {
    const bool useMft = p_.mftSource == kNtfsUseMft;
    const bool useMirror = p_.mftSource == kNtfsUseMftMirr || (useMft && p_.mftMirrCluster > 0);
    // kNtfsVerdictNone marks a copy as still to be tested, kNtfsVerdictInvalid leaves it out. The
    // mirror is tested beside the MFT when it has a position, so that it can take over.
    uint32_t mft = useMft ? kNtfsVerdictNone : kNtfsVerdictInvalid;
    uint32_t mirr = useMirror ? kNtfsVerdictNone : kNtfsVerdictInvalid;
    uint8_t abort = 0;
    DeviceObjectPart part(device_);
    NtfsVerifyMftCopies(part, p_, mft, mirr, nullptr, abort, 0);
    const bool mftOk = useMft && NtfsVerdictUsable(mft);
    const bool mirrOk = useMirror && NtfsVerdictUsable(mirr);
    if (!mftOk) p_.mftState = kNtfsVerdictInvalid;
    if (mftOk || mirrOk) {
      if (useMft && !mftOk) {
        NtfsParamsAsk().Notice(owner_, kMsgMirrorUsed, 0, true);
        p_.mftSource = kNtfsUseMftMirr;
      }
      return Pass::kAccepted;
    }
    switch (NtfsParamsAsk().Problem(owner_, kMsgNoMftStart, edit_.search, true)) {
      case ParamsAnswer::kContinue: p_.mftSource = kNtfsUseNeither; return Pass::kAccepted;
      case ParamsAnswer::kAutoDetect: return Pass::kDetect;
      case ParamsAnswer::kCancel: return Pass::kAgain;
    }
    return Pass::kAgain;
  }

  View* owner_;
  DeviceObject& device_;
  NtfsParams& p_;
  ParamsEdit& edit_;
  bool canSearch_;
  bool& changed_;
};

}  // namespace

bool NtfsParamsQuestions::ParamsDialog(View*, NtfsParamsDialogData&) { return false; }
void NtfsParamsQuestions::Notice(View*, uint16_t, int64_t, bool) {}
FitAnswer NtfsParamsQuestions::VolumeDoesNotFit(View*) { return FitAnswer::kCancel; }
ParamsAnswer NtfsParamsQuestions::Problem(View*, uint16_t, bool, bool) { return ParamsAnswer::kCancel; }

// The object is not owned: whoever installs it must keep it alive until another, or null, replaces
// it.
void SetNtfsParamsQuestions(NtfsParamsQuestions* questions) { g_questions = questions; }
NtfsParamsQuestions& NtfsParamsAsk() { return g_questions ? *g_questions : DefaultQuestions(); }

NtfsParamsDialogData NtfsParamsToDialog(NtfsParams& p, uint32_t deviceBlockSize) {
  NtfsParamsDialogData d;
  d.bytesPerSector = p.bytesPerSector;
  d.clusterSize = p.clusterSize;
  d.mftRecordSize = p.mftRecordSize;
  d.indexRecordSize = p.indexRecordSize;
  d.mftCluster = p.mftCluster;
  d.mftMirrCluster = p.mftMirrCluster;
  // Points into p itself, so p must outlive the dialog data and an edited path is in p at once;
  // NtfsParamsFromDialog therefore copies no path.
  d.mftFileName = p.mftFileName;
  d.totalSectors = p.totalSectors;
  const int64_t block = std::max<uint32_t>(deviceBlockSize, 1);
  // A start of 36864 * 512 with 512-byte blocks is shown as block 36864; a start of 1000 does not
  // divide evenly and is shown in bytes.
  if (p.startOffset % block == 0) {
    d.startUnit = kNtfsStartInBlocks;
    d.startValue = p.startOffset >= 0 ? p.startOffset / block : -((-p.startOffset + block - 1) / block);
  } else {
    d.startUnit = kNtfsStartInBytes;
    d.startValue = p.startOffset;
  }
  return d;
}

void NtfsParamsFromDialog(const NtfsParamsDialogData& d, uint32_t deviceBlockSize, NtfsParams& p) {
  p.bytesPerSector = d.bytesPerSector;
  p.clusterSize = d.clusterSize;
  p.mftRecordSize = d.mftRecordSize;
  p.indexRecordSize = d.indexRecordSize;
  p.mftCluster = d.mftCluster;
  p.mftMirrCluster = d.mftMirrCluster;
  p.totalSectors = d.totalSectors;
  p.startOffset = d.startUnit == kNtfsStartInBlocks ? d.startValue * int64_t(deviceBlockSize) : d.startValue;
  if (p.mftFileName[0] != 0) p.mftSource = kNtfsUseNeither;
}

bool NtfsParamsCheck(View* owner, bool showDialog, DeviceObject& device, NtfsParams& record, ParamsEdit& edit) {
  // edit.search is both input and output, so the caller's permission is saved before the field is
  // reset.
  const bool canSearch = edit.search;
  edit.search = false;
  edit.start = -1;
  edit.changed = false;
  NtfsParams copy = record;
  for (bool first = true;; first = false) {
    // Without the dialog nobody can change the values, so a second round would only repeat the
    // first.
    if (!first && !showDialog) {
      edit.search = false;
      return false;
    }
    bool changed = false;
    if (showDialog) {
      NtfsParamsDialogData data = NtfsParamsToDialog(copy, device.blockSize);
      if (!NtfsParamsAsk().ParamsDialog(owner, data)) {
        edit.search = false;
        return false;
      }
      NtfsParamsFromDialog(data, device.blockSize, copy);
      // Unedited values bring back the whole record with its verdicts. An edit makes those
      // verdicts stale, so they return to "not checked" and the source to the main MFT.
      if (NtfsSameParams(copy, record, false)) {
        copy = record;
      } else {
        changed = true;
        copy.mftSource = copy.mftState = copy.mirrState = 0;
      }
    }
    edit.search = canSearch;
    switch (ParamsPass(owner, device, copy, edit, canSearch, changed).Run()) {
      case Pass::kAccepted:
        // The boot sector verdicts were given for the old values and do not vouch for changed
        // ones.
        if (changed) copy.bootSource = copy.copySource = 0;
        edit.changed = changed;
        edit.search = false;
        record = copy;
        return true;
      case Pass::kFailed: edit.search = false; return false;
      case Pass::kDetect: return false;
      case Pass::kAgain: break;
    }
  }
}

}  // namespace zova

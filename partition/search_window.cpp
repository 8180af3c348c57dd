#include <algorithm>

#include "partition/fs_facts.h"
#include "partition/fs_module.h"
#include "partition/part_device.h"
#include "partition/part_read.h"
#include "partition/probe.h"
#include "partition/search_run.h"

namespace zova {

namespace {

constexpr int64_t kTableCopyArea = 63;  // sectors below which a table sector is a copy of the one at 0

// The types whose backup lies a fixed distance after the volume start, so
// any sector may be one.
bool KeepsBackupAfterStart(FsTypeCode t) {
  const FsFacts* f = FsFactsOf(t);
  return f && KeepsBackupAfterStart(*f);
}

// The types whose backup lies a fixed distance before the volume's end.
bool KeepsBackupBeforeEnd(FsTypeCode t) {
  const FsFacts* f = FsFactsOf(t);
  return f && f->backup.bytesBeforeEnd != 0;
}

class Window {
 public:
  Window(PartitionList& list, WindowKinds kinds, uint8_t& abort, uint8_t* buffer, uint32_t chunkBytes)
      : list_(list), m_(list.model), kinds_(kinds), abort_(abort), buffer_(buffer), chunk_(chunkBytes) {
    step_ = m_.sectorSize % kProbeSectorBytes == 0 ? kProbeSectorBytes : m_.sectorSize;
    // One probe per module: types that share a module are probed once.
    for (FsTypeCode t = kFsFirstModule; t <= kFsLastModule; ++t) {
      PartFsModule* module = FsModuleByType(t);
      if (module && (t == kFsFirstModule || module != FsModuleByType(t - 1))) types_[typeCount_++] = t;
    }
  }

  bool Usable() const { return step_ != 0 && chunk_ >= step_ && chunk_ >= m_.sectorSize; }

  // Every step of [from, to), read in chunks; a chunk that reads short is
  // probed as far as it was read and the scan moves on past the bad sector.
  // False when a read came back short.
  bool Range(int64_t from, int64_t to) {
    bool complete = true;
    for (int64_t at = from; at < to && !abort_;) {
      const uint32_t want = uint32_t(std::min<int64_t>(chunk_, to - at));
      SearchProgressUpdate(list_, at);
      uint32_t got = 0;
      const DevStatus status = PartReadWithProgress(*list_.device, buffer_, want, list_.searchChangeSet, &got, at);
      if (status == kDevErrAborted) abort_ = 1;
      if (abort_) return complete;
      got = std::min(got, want);
      if (got < want) complete = false;
      uint32_t done = got - got % step_;
      if (got < m_.sectorSize) done = std::min(want, m_.sectorSize);
      for (uint32_t k = 0; k + step_ <= done && !abort_; k += step_)
        Step(at + k, buffer_ + k, k + step_ <= got ? kDevOk : status);
      at += done;
    }
    return complete;
  }

 private:
  void ProbeBackup(FsTypeCode t, int64_t p, const uint8_t* b, DevStatus s) {
    ProbeFsCopies(list_, -1, t, list_.searchChangeSet, abort_, s, step_, b, true, false, p);
  }

  void Step(int64_t p, const uint8_t* b, DevStatus s) {
    if (kinds_.endCopies && !kinds_.allTypes) {
      ProbeEndBackup(list_, -1, list_.searchChangeSet, abort_, s, step_, b, p);
      for (FsTypeCode t = kFsFirstModule; t <= kFsLastModule && !abort_; ++t)
        if (KeepsBackupBeforeEnd(t)) ProbeBackup(t, p, b, s);
    }
    for (int k = 0; kinds_.allTypes && k < typeCount_ && !abort_; ++k) {
      const FsTypeCode t = types_[k];
      const bool backup = kinds_.endCopies || KeepsBackupAfterStart(t);
      ProbeFsCopies(list_, -1, t, list_.searchChangeSet, abort_, s, step_, b, backup, true, p);
    }
    if (abort_ || !kinds_.tableTest || p % m_.sectorSize != 0) return;
    if (p >= kTableCopyArea * m_.sectorSize) {
      TestPartitionTableSector(m_, -1, b, 0, p);
    } else {
      TestPartitionTableSector(m_, -1, b, p, 0);
    }
  }

  PartitionList& list_;
  PartitionModel& m_;
  WindowKinds kinds_;
  uint8_t& abort_;
  uint8_t* buffer_;
  uint32_t chunk_;
  uint32_t step_ = 0;
  FsTypeCode types_[kFsModuleCount] = {};
  int typeCount_ = 0;
};

}  // namespace

void ScanSectorWindow(PartitionList& list, WindowKinds kinds, uint8_t& abort, bool& unreadable, uint8_t* buffer,
                      uint32_t chunkBytes, int64_t limit, int64_t start) {
  const int64_t size = list.model.deviceSize;
  Window w(list, kinds, abort, buffer, chunkBytes);
  if (!w.Usable()) return;
  if (start < limit) {
    w.Range(std::max<int64_t>(start, 0), std::min(limit, size));
    return;
  }
  // Backwards: chunk by chunk from the start down to the limit, each chunk
  // read forwards.
  limit = std::max<int64_t>(limit, 0);
  for (int64_t to = std::min(start, size); to > limit && !abort;) {
    const int64_t from = std::max(limit, to - int64_t(chunkBytes));
    if (!w.Range(from, to)) unreadable = true;
    to = from;
  }
}

}  // namespace zova

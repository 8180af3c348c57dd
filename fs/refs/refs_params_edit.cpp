/*
 * Lets a parameter record be edited in a dialog, checked and repaired before it replaces the old
 * one. RefsParamsEdit runs a RefsCheck, which works on a copy: RefsParamsToDialog and
 * RefsParamsFromDialog convert it, RefsGeometryPlausible judges it, and RefsRepairGeometry mends
 * it when nobody can be asked. The original record changes in Accept alone, so a cancelled dialog
 * leaves it as it was.
 */
#include "fs/refs/refs_params_edit.h"

#include <algorithm>

#include "base/bits.h"
#include "fs/refs/refs_format.h"

namespace zova {
namespace {

constexpr uint32_t kRefsMinSectorBytes = 128;
constexpr uint32_t kMaxSizeBytes = 65536;
constexpr uint32_t kRefsDefaultSectorBytes = 512;
constexpr uint32_t kV3DefaultCluster = 4096;
constexpr uint32_t kMaxPageClusters = 4;

// Not owned: the object set here must stay alive while checks may run, and null brings back the
// default one in Ask.
RefsParamsQuestions* g_questions = nullptr;

RefsParamsQuestions& Ask() {
  static RefsParamsQuestions declining;
  return g_questions ? *g_questions : declining;
}

// A page must be a whole number of clusters, at most four: with 4096-byte clusters a page of 32768
// bytes would take eight and is refused.
bool PageFits(uint32_t page, uint32_t cluster) {
  return cluster != 0 && page % cluster == 0 && page >= kRefsMinPageSize && page <= kMaxSizeBytes &&
         page / cluster <= kMaxPageClusters;
}

uint32_t DefaultPage(const RefsParams& p) {
  return p.version3 ? std::max(p.clusterSize, kRefsMinPageSize) : kRefsV1PageSize;
}

void FillLocation(RefsTableLocation& l, uint64_t cluster, uint64_t mirror, uint32_t useMirror) {
  l.clusters[0] = cluster;
  l.clusters[1] = mirror;
  const int copy = useMirror ? 1 : 0;
  // The chosen copy counts as selected if it names a cluster; there is no fallback to the other
  // one. The third cluster of the location is not part of the dialog and keeps its value.
  l.selected = l.clusters[copy] != 0 ? copy : -1;
}

// The state the check goes by: 0 unknown (verify on the device), else the
// selected object-table copy's, 3 for a record without one.
CopyState DetectionState(const RefsParams& p) {
  if (!p.located) return kCopyAbsent;
  if (p.objects.selected < 0) return kCopyInvalid;
  return p.objects.selected == 0 ? p.objectCopy0State : p.objectCopy1State;
}

// Supplies the ReFS steps that ParamsCheck calls through its virtual methods. It keeps references
// to the record, so the record has to outlive the check.
class RefsCheck : public ParamsCheck {
 public:
  RefsCheck(View* owner, bool showDialog, DeviceObject& device, FsModule& module, RefsParams& record,
            ParamsEdit& edit)
      : ParamsCheck(owner, showDialog, device, module, edit), record_(record), copy_(record),
        sector_(device.blockSize > 0 ? uint32_t(device.blockSize) : kRefsDefaultSectorBytes) {}

 protected:
  bool Dialog(View* owner) override {
    RefsParamsDialogData d = RefsParamsToDialog(copy_, sector_);
    if (!Ask().RefsDialog(owner, d)) return false;
    // A refused band size does not end the dialog step; it is remembered in bandOk_ for Normalize,
    // and copy_ keeps its earlier values.
    bandOk_ = RefsParamsFromDialog(d, sector_, copy_);
    return true;
  }
  bool Normalize(bool interactive) override {
    const bool ok = bandOk_ && RefsGeometryPlausible(copy_);
    // The flag is reset so that one refused dialog does not fail the next round as well.
    bandOk_ = true;
    if (ok) return true;
    if (interactive) return false;
    // Without a user to send back to the dialog, the geometry is repaired and the step succeeds.
    RefsRepairGeometry(copy_);
    return true;
  }
  bool SameAsRecord() const override { return RefsParamsSameVolume(copy_, record_, true); }
  void ClearVerdicts() override {
    // A located record with no selected object table still yields kCopyInvalid from
    // DetectionState, so HasVerdict stays true for it even after this.
    copy_.primaryState = copy_.backupState = kCopyAbsent;
    copy_.objectCopy0State = copy_.objectCopy1State = kCopyAbsent;
  }
  bool HasVerdict() const override { return DetectionState(copy_) != kCopyAbsent; }
  bool Usable() const override {
    return CopyStateValid(DetectionState(copy_));
  }
  void* Copy() override { return &copy_; }
  void Range(int64_t& start, int64_t& end) const override {
    start = copy_.volumeStart;
    // An end of 0 stands for an unknown size.
    end = copy_.totalSectors == 0 ? 0 : copy_.volumeStart + RefsVolumeBytes(copy_);
  }
  void Accept() override { record_ = copy_; }

 private:
  RefsParams& record_;
  RefsParams copy_;
  uint32_t sector_;
  bool bandOk_ = true;
};

}  // namespace

void SetRefsParamsQuestions(RefsParamsQuestions* questions) { g_questions = questions; }

RefsParamsDialogData RefsParamsToDialog(const RefsParams& p, uint32_t sectorSize) {
  RefsParamsDialogData d;
  d.version = p.version3 ? 1 : 0;
  d.bytesPerSector = p.bytesPerSector;
  d.volumeSignature = p.volumeSignature;
  d.clusterSize = p.clusterSize;
  d.pageSize = p.pageSize;
  // The shift is shown as a count of clusters: 14 becomes 16384, and 0 stays 0 for no bands.
  d.clustersPerBand = p.containerShift == 0 ? 0 : 1u << p.containerShift;
  d.objectCluster = p.objects.clusters[0];
  d.objectMirror = p.objects.clusters[1];
  d.objectUseMirror = p.objects.selected == 1 ? 1 : 0;
  d.containerCluster = p.containers.clusters[0];
  d.containerMirror = p.containers.clusters[1];
  d.containerUseMirror = p.containers.selected == 1 ? 1 : 0;
  d.totalSectors = int64_t(std::min<uint64_t>(p.totalSectors, INT64_MAX));
  // A start that is a multiple of the sector size is shown in sectors, so 1048576 with 512 gives
  // 2048; a start of 1000 is shown in bytes, since division would lose the rest.
  const bool whole = sectorSize != 0 && p.volumeStart % int64_t(sectorSize) == 0;
  d.startUnit = whole ? kRefsStartInSectors : kRefsStartInBytes;
  d.startOffset = whole ? p.volumeStart / int64_t(sectorSize) : p.volumeStart;
  return d;
}

bool RefsParamsFromDialog(const RefsParamsDialogData& d, uint32_t sectorSize, RefsParams& p) {
  // A band of clusters that is no power of two has no shift.
  if (d.clustersPerBand != 0 && !IsPowerOfTwo(d.clustersPerBand)) return false;
  p.version3 = d.version != 0;
  p.bytesPerSector = d.bytesPerSector;
  p.volumeSignature = d.volumeSignature;
  p.clusterSize = d.clusterSize;
  p.pageSize = d.pageSize;
  p.containerShift = d.clustersPerBand == 0 ? 0 : uint8_t(LowestSetBitIndex(d.clustersPerBand));
  FillLocation(p.objects, d.objectCluster, d.objectMirror, d.objectUseMirror);
  FillLocation(p.containers, d.containerCluster, d.containerMirror, d.containerUseMirror);
  // A negative count becomes 0, which is treated as an unknown size.
  p.totalSectors = uint64_t(std::max<int64_t>(d.totalSectors, 0));
  p.volumeStart = d.startUnit == kRefsStartInSectors ? d.startOffset * int64_t(sectorSize) : d.startOffset;
  return true;
}

bool RefsGeometryPlausible(const RefsParams& p) {
  // No upper limit for the cluster is needed here: PageFits caps the page at 65536, and the
  // cluster has to divide the page.
  return IsPowerOfTwo(p.bytesPerSector) && p.bytesPerSector >= kRefsMinSectorBytes && IsPowerOfTwo(p.clusterSize) &&
         p.clusterSize >= p.bytesPerSector && PageFits(p.pageSize, p.clusterSize);
}

// The order matters: the cluster is settled first, the sector is then fitted to it, and the page
// is derived last from both version and cluster.
void RefsRepairGeometry(RefsParams& p) {
  if (!IsPowerOfTwo(p.clusterSize) || p.clusterSize > kMaxSizeBytes)
    p.clusterSize = p.version3 ? kV3DefaultCluster : kRefsV1PageSize;
  if (!IsPowerOfTwo(p.bytesPerSector) || p.bytesPerSector < kRefsMinSectorBytes || p.bytesPerSector > kMaxSizeBytes)
    p.bytesPerSector = kRefsDefaultSectorBytes;
  // The sector gives way to the cluster: 8192 with a cluster of 4096 becomes 4096.
  if (p.clusterSize < p.bytesPerSector) p.bytesPerSector = p.clusterSize;
  if (PageFits(p.pageSize, p.clusterSize)) return;
  p.pageSize = DefaultPage(p);
  if (PageFits(p.pageSize, p.clusterSize)) return;
  // On version 3 this is reached when the cluster is so small that the smallest page would need
  // more than four; the cluster is then raised to that page size, making the page one cluster.
  p.clusterSize = p.version3 || p.clusterSize < kMaxSizeBytes ? kRefsMinPageSize : kMaxSizeBytes;
  p.pageSize = DefaultPage(p);
}

bool RefsParamsEdit(View* owner, bool showDialog, DeviceObject& device, FsModule& module, RefsParams& record,
                    ParamsEdit& edit) {
  return RefsCheck(owner, showDialog, device, module, record, edit).Run();
}

}  // namespace zova

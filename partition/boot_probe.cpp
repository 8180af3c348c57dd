#include "partition/boot_probe.h"

#include <vector>

#include "base/bits.h"
#include "partition/mbr.h"
#include "partition/model.h"
#include "partition/part_device.h"
#include "partition/part_read.h"
#include "partition/part_types.h"

namespace zova {
namespace {

constexpr int64_t kFillSlackSectors = 2048;
constexpr int64_t kMinAlignRemainder = 4096;
constexpr uint32_t kProbeBytes = 512;

bool NeedsBootSignature(FsTypeCode type) {
  const FsFacts* f = FsFactsOf(type);
  return f && f->bootSignature;
}

void SetAlignment(ProbeSlot& s, PartDevice& device, uint32_t ss, uint32_t granule) {
  const int64_t start = s.probe.start;
  s.sectorAligned = ss && start % ss == 0;
  const int64_t rest = granule ? start % granule : 0;
  s.granuleAligned = rest == 0 || (rest >= kMinAlignRemainder && rest <= 0xFFFFFFFF && IsPowerOfTwo(uint32_t(rest)));
  const DeviceGeometry& g = device.Geometry();
  if (ss && g.sectorsPerTrack && g.heads) {
    const int64_t sector = start / ss;
    const int64_t track = sector / g.sectorsPerTrack;
    s.trackAligned = sector % g.sectorsPerTrack == 0 && (track % g.heads == 0 || track % g.heads == 1);
  } else {
    s.trackAligned = false;
  }
}

// Keeps one of two readings as the module and their alignment decide.
void DropOneReading(ProbeSlot pair[2]) {
  ProbeSlot& p = pair[kProbeSlotPrimary];
  ProbeSlot& c = pair[kProbeSlotCopy];
  if (!p.module->keepsBothReadings) {
    const bool primaryStrict = CopyStateStrict(p.probe.primary);
    const bool copyStrict = CopyStateStrict(c.probe.copy);
    if (primaryStrict != copyStrict) {
      (primaryStrict ? c : p).found = false;
      return;
    }
  }
  if ((p.probe.start < 0) != (c.probe.start < 0)) {
    (p.probe.start < 0 ? p : c).found = false;
    return;
  }
  const bool flags[3][2] = {
      {p.sectorAligned, c.sectorAligned}, {p.granuleAligned, c.granuleAligned}, {p.trackAligned, c.trackAligned}};
  for (const auto& f : flags) {
    if (f[0] == f[1]) continue;
    (f[0] ? c : p).found = false;
    return;
  }
}

struct ProbeResult {
  bool any = false;
  bool primary = false;
  bool copy = false;
  BootProbeOutputs out;
};

ProbeResult BootProbeResult(const ProbeSlot pair[2]) {
  ProbeResult r;
  r.primary = pair[kProbeSlotPrimary].found;
  r.copy = pair[kProbeSlotCopy].found;
  r.any = r.primary || r.copy;
  if (!r.any) return r;
  const ProbeSlot& s = r.primary ? pair[kProbeSlotPrimary] : pair[kProbeSlotCopy];
  r.out.primaryAbsent = !r.primary;
  r.out.fsType = s.probe.fsType;
  r.out.recordKind = s.probe.recordKind;
  r.out.probeWord = s.probe.probeWord;
  r.out.size = s.probe.size;
  r.out.notRatedValid = !CopyStateStrict(r.primary ? s.probe.primary : s.probe.copy);
  return r;
}

void SectorAndGranule(PartDevice& device, uint32_t& ss, uint32_t& granule) {
  if (const PartitionList* list = device.partitionList) {
    ss = list->model.sectorSize;
    granule = list->model.granule;
    return;
  }
  ss = device.BlockSize();
  granule = PartGranule(ss, ss ? int64_t(device.BlockSize()) * device.TotalSectors() / ss : 0);
}

int CandidatesAt(int64_t offset, FsTypeCode filter, FsTypeCode* out) {
  int n = 0;
  for (FsTypeCode t = kFsFirstModule; t <= kFsLastModule; ++t) {
    const FsFacts* f = FsFactsOf(t);
    if (f && f->headerOffset == offset && (filter == kFsRaw || FsTypesCompatible(filter, t))) out[n++] = t;
  }
  return n;
}

}  // namespace

void BootProbePair(PartDevice& device, uint32_t ss, uint32_t granule, ProbeSlot pair[2], const uint8_t* buffer,
                   uint32_t count, bool wantPrimary, bool wantCopy, bool mbrFilter, int64_t position, FsTypeCode type) {
  pair[0].found = pair[1].found = false;
  PartFsModule* module = FsModuleByType(type);
  if (!module || module->probeDisabled) return;
  const bool signatureMissing = count < kMbrSectorBytes || !MbrHasSignature(buffer);
  const bool skip = mbrFilter && NeedsBootSignature(type) && signatureMissing;
  for (int slot : {kProbeSlotPrimary, kProbeSlotCopy}) {
    if (!(slot == kProbeSlotPrimary ? wantPrimary : wantCopy)) continue;
    ProbeSlot& s = pair[slot];
    s.module = module;
    s.probe = VolumeProbe{};
    if (skip) continue;
    s.found = module->ProbeBootRecord(buffer, count, nullptr, s.probe, slot, ss, position, kDevOk);
    if (s.found) SetAlignment(s, device, ss, granule);
  }
  if (pair[0].found && pair[1].found) DropOneReading(pair);
}

bool PartProbeBootSectors(PartDevice& device, const uint8_t* buffer, uint32_t count, const FsTypeCode* candidates,
                          int candidateCount, int64_t position, BootProbeOutputs& out, bool mbrFilter) {
  uint32_t ss, granule;
  SectorAndGranule(device, ss, granule);
  const bool stopAtFirst = out.notRatedValid == 0;
  ProbeResult best;
  for (int i = 0; i < candidateCount; ++i) {
    ProbeSlot pair[2];
    BootProbePair(device, ss, granule, pair, buffer, count, true, true, mbrFilter, position, candidates[i]);
    const ProbeResult r = BootProbeResult(pair);
    if (!r.any) continue;
    if (stopAtFirst) {
      out = r.out;
      return true;
    }
    if (!best.primary && !(best.copy && !r.primary)) best = r;
  }
  if (!best.any) return false;
  out = best.out;
  return true;
}

BootGeometry BootSectorGeometry(PartDevice& device, const uint8_t* buffer, int64_t position) {
  BootGeometry g;
  FsTypeCode candidates[kFsModuleCount];
  const int n = CandidatesAt(position, kFsRaw, candidates);
  BootProbeOutputs out;
  out.notRatedValid = 1;
  if (!PartProbeBootSectors(device, buffer, kProbeBytes, candidates, n, position, out, true)) return g;
  g.recognised = out.fsType != kFsRaw;
  g.notRatedValid = out.notRatedValid;
  g.fsType = out.fsType;
  g.recordKind = out.recordKind;
  g.probeWord = out.probeWord;
  const int64_t deviceSize = int64_t(device.BlockSize()) * device.TotalSectors();
  g.fitsDevice = out.size <= deviceSize;
  g.fillsDevice = g.fitsDevice && out.size + kFillSlackSectors * device.BlockSize() > deviceSize;
  return g;
}

FsTypeCode PartFindBootSector(PartDevice& device, FsTypeCode filter, int64_t& headerOffset, int64_t lba,
                              int64_t basePosition, int32_t* recordKind) {
  if (recordKind) *recordKind = 0;
  uint32_t ss, granule;
  SectorAndGranule(device, ss, granule);
  const int64_t base = basePosition == -1 ? lba * ss : basePosition;
  const bool walk = headerOffset == -1;
  int64_t offset = walk ? FsNextHeaderOffset(filter, -1) : headerOffset;
  std::vector<uint8_t> sector(kProbeBytes);
  while (offset >= 0) {
    const DevStatus s = PartReadWithProgress(device, sector.data(), kProbeBytes, 0, nullptr, base + offset);
    if (s == kDevErrAborted) break;
    FsTypeCode candidates[kFsModuleCount];
    const int n = CandidatesAt(offset, filter, candidates);
    BootProbeOutputs out;
    out.notRatedValid = 1;
    if (PartProbeBootSectors(device, sector.data(), kProbeBytes, candidates, n, base + offset, out, true)) {
      headerOffset = offset;
      if (recordKind) *recordKind = out.recordKind;
      return out.fsType != kFsRaw ? out.fsType : kDefaultBootRecordType;
    }
    if (!walk) break;
    offset = FsNextHeaderOffset(filter, offset);
  }
  return kDefaultBootRecordType;
}

}  // namespace zova

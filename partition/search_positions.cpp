/*
 * Turns one known position, a structure's start or end, into the places where a neighbouring
 * structure is likely to begin or end. The newer search reads whole windows through
 * ScanSectorWindow and falls back to single probes before a position when its window has
 * unreadable sectors; with oldSearch set, the places after an end are probed singly. Positions
 * holds the device's geometry, granule and size for one call, and its probes and windows stop once
 * the run is aborted. Positions are in bytes, while distances in sectors are multiplied by the
 * unit or the device's sector size.
 */
#include <algorithm>
#include <vector>

#include "partition/part_device.h"
#include "partition/probe.h"
#include "partition/search_run.h"

namespace zova {

namespace {

constexpr int64_t kMiB = 1024 * 1024;
constexpr int64_t kGiB = 1024 * kMiB;
constexpr int64_t kStartWindow = 8 * kMiB;
constexpr int64_t kEndWindow = 1 * kMiB;
constexpr int64_t kSystemArea = 128 * kMiB;
constexpr int64_t kLargeDevice = 16 * kGiB;
constexpr int64_t kBackupAreaSectors = 33;
constexpr int64_t kShortEndSectors = 6;  // a volume may end this many sectors before the device
constexpr int64_t kClassicTrack = 63;
constexpr int64_t kAlignedTrack = 64;
constexpr int64_t kAlignedMiB = 2048;  // sectors per track of 1 MiB alignment
// Typical system-partition sizes in units: 100 and 350 MiB, and one MiB more.
constexpr int64_t kSystemSizes[] = {204800, 206848, 716800, 718848};

constexpr uint32_t kAnyStart = kProbeBoot | kProbeNearCopies | kProbeFarCopies;          // 0x16
constexpr uint32_t kEverything = kProbeTable | kAnyStart | kProbeEnd | kProbeBeforeEnd;  // 0x157
constexpr uint32_t kEnds = kProbeEnd | kProbeBeforeEnd;                                  // 0x140

class Positions {
 public:
  Positions(SearchRun& run, uint32_t unit)
      : run_(run), m_(run.list.model), u_(unit ? unit : run.list.model.sectorSize) {
    spt_ = run.list.device->Geometry().sectorsPerTrack;
    heads_ = run.list.device->Geometry().heads;
    ss_ = m_.sectorSize;
    g_ = m_.granule;
    size_ = m_.deviceSize;
  }

  bool Inside(int64_t p) const { return p < size_; }

  void Probe(uint32_t flags, int64_t p) {
    if (!run_.abort) ProbeAt(run_.list, u_, run_.buffer.data(), run_.abort, flags, p);
  }

  // A limit below the start makes the window run backwards, as Before uses it. The result tells
  // whether sectors were unreadable, and is false when an abort kept the scan from starting.
  bool Window(WindowKinds kinds, int64_t start, int64_t limit) {
    bool unreadable = false;
    if (!run_.abort)
      ScanSectorWindow(run_.list, kinds, run_.abort, unreadable, run_.buffer.data(), uint32_t(run_.buffer.size()),
                       limit, start);
    return unreadable;
  }

  // The device's track and the classic one, once when equal.
  std::vector<int64_t> Tracks() const {
    std::vector<int64_t> t;
    // A geometry without a track length adds no zero here, which would otherwise end up as a zero
    // divisor in the cylinder sums.
    if (spt_ > 0) t.push_back(spt_);
    if (spt_ != kClassicTrack) t.push_back(kClassicTrack);
    return t;
  }

  template <class F>
  void EachCylinder(F f) {
    for (int64_t track : Tracks())
      for (uint16_t h : m_.candidateHeads)
        if (h != 0 && !run_.abort) f(track, int64_t(h) * track);
  }

  void Before(bool allTypes, int64_t p) {
    bool unreadable = false;
    if (p == 0) {
      // Nothing lies before position 0, so the first 8 MiB are read forwards instead.
      Window({true, false, false}, 0, std::min(kStartWindow, size_));
    } else if (p >= size_) {
      if (p - kStartWindow > 0) unreadable = Window({allTypes, true, false}, p, p - kStartWindow);
    } else if (p - kEndWindow >= kEndWindow) {
      // This runs only with at least 2 MiB before the position, so the window stays at least 1 MiB
      // clear of the device start.
      unreadable = Window({allTypes, true, true}, p, p - kEndWindow);
    }
    // The single probes below stand in for a window that could not be read in full; after a clean
    // read they would repeat it.
    if (!unreadable || run_.abort) return;
    if (p >= size_) {
      DeviceEndProbes();
    } else {
      EndProbesBefore(p);
    }
  }

  void DeviceEndProbes() {
    const DeviceGeometry& geo = run_.list.device->Geometry();
    const int64_t cylinder = int64_t(heads_) * spt_;
    // The geometry's cylinder count gets its own probe when it disagrees with the count that
    // follows from the device's size.
    if (cylinder > 0 && m_.sectorCount / cylinder != geo.cylinders) Probe(kProbeEnd, geo.cylinders * cylinder * ss_);
    EachCylinder([&](int64_t track, int64_t cyl) {
      // The last whole cylinder boundary: 1000000 sectors in cylinders of 16065 give 62 cylinders,
      // so the probes go to sector 996030 and one track before it.
      const int64_t c = m_.sectorCount / cyl * cyl;
      Probe(kProbeEnd, (c - track) * ss_);
      Probe(kProbeEnd, c * ss_);
    });
    if (g_ > 0) {
      const int64_t g = size_ / g_;
      // The last three granule boundaries within the device; on a device of fewer than two
      // granules the negative ones drop out.
      for (int64_t k : {g - 2, g - 1, g})
        if (k >= 0) Probe(kEnds, k * g_);
    }
    Probe(kEnds, size_ - kBackupAreaSectors * ss_);
    Probe(kProbeBeforeEnd, size_ - kShortEndSectors * ss_);
    Probe(kEnds, size_);
  }

  void EndProbesBefore(int64_t p) {
    const uint32_t f = kProbeTable | kProbeEnd;
    if (spt_ * ss_ != g_ && p > g_) Probe(f, p - g_);
    // The step of 64 units is left out where the granule or the track length already gives the
    // same distance.
    if (g_ != kAlignedTrack * u_ && spt_ != kAlignedTrack && p >= kAlignedTrack * u_) Probe(f, p - kAlignedTrack * u_);
    if (spt_ != kClassicTrack && p >= kClassicTrack * u_) Probe(f, p - kClassicTrack * u_);
    if (p >= spt_ * u_) Probe(f, p - spt_ * u_);
    Probe(kEnds, p);
  }

  void AfterStart(uint32_t bits, int64_t s) {
    if (bits & kNearPosition) Probe(kEverything, s);
    // Neighbouring positions are checked for a table only if the position itself was asked for as
    // well.
    if (bits & kNearNeighbours) NeighbourStarts(s, kAnyStart | (bits & kNearPosition ? kProbeTable : 0));
    if (!(bits & kNearSystem)) return;
    for (int k = 0; k < 4; ++k) {
      const bool plain = k % 2 == 0;  // 100 and 350 MiB
      // With 512-byte units, 204800 is 100 MiB and 206848 is 2048 units, or 1 MiB, more.
      const int64_t at = s + kSystemSizes[k] * u_;
      if ((plain ? s > 0 : spt_ != kAlignedMiB) && Inside(at)) Probe(kEverything, at);
    }
  }

  // One track, 63 and 64 units, and one granule on.
  void NeighbourStarts(int64_t e, uint32_t f) {
    Probe(f, e + spt_ * u_);
    if (spt_ != kClassicTrack && Inside(e + kClassicTrack * u_)) Probe(f, e + kClassicTrack * u_);
    if (g_ != kAlignedTrack * u_ && spt_ != kAlignedTrack && Inside(e + kAlignedTrack * u_))
      Probe(f, e + kAlignedTrack * u_);
    // A granule equal to one track has been probed by the first line already.
    if (spt_ * u_ != g_ && Inside(e + g_)) Probe(f, e + g_);
  }

  void AfterEnd(uint32_t bits, int64_t e) {
    if (m_.oldSearch) {
      AfterEndOld(bits, e);
      return;
    }
    const WindowKinds all{true, true, (bits & kNearPosition) != 0};
    // The stretch before the end is read first. At 0 this is skipped, because Before would read
    // the same start window as the branch below.
    if ((bits & kNearPosition) && e != 0) Before(false, e);
    if (bits & (kNearPosition | kNearNeighbours)) {
      if (e == 0) {
        Window(all, 0, std::min(kStartWindow, size_));
      } else {
        Window(all, e, std::min(e + kEndWindow, size_));
      }
    }
    if (!(bits & kNearSystem)) return;
    // One window from 100 to 101 MiB takes in both system sizes that the old search probes
    // separately.
    if (e > 0 && e + 100 * kMiB < size_) Window(all, e + 100 * kMiB, std::min(e + 101 * kMiB, size_));
    // From the device start the place to look is behind a 128 MiB system area, with room for one
    // granule and 1 MiB more.
    if (e == 0 && size_ > kSystemArea) Window(all, kSystemArea, std::min(g_ + kSystemArea + kMiB, size_));
    if (e > 0 && e + 350 * kMiB < size_) Window(all, e + 350 * kMiB, std::min(e + 351 * kMiB, size_));
  }

  void AfterEndOld(uint32_t bits, int64_t e) {
    if (bits & kNearPosition) Probe(kEverything, e);
    if (bits & kNearNeighbours) NeighbourStarts(e, kAnyStart | (bits & kNearPosition ? kProbeTable : 0));
    if (bits & kNearSystem) {
      if (e > 0 && Inside(e + 100 * kMiB)) Probe(kEverything, e + 100 * kMiB);
      if (spt_ != kAlignedMiB && Inside(e + 101 * kMiB)) Probe(kEverything, e + 101 * kMiB);
      if (e == 0 && size_ > kSystemArea) {
        if (Inside(kSystemArea + 34 * u_)) Probe(kAnyStart, kSystemArea + 34 * u_);
        if (Inside(kSystemArea + kAlignedTrack * u_)) Probe(kAnyStart, kSystemArea + kAlignedTrack * u_);
        if (size_ >= kLargeDevice) Probe(kAnyStart, kSystemArea + kMiB);
      }
      if (e > 0 && Inside(e + 350 * kMiB)) Probe(kEverything, e + 350 * kMiB);
      if (spt_ != kAlignedMiB && Inside(e + 351 * kMiB)) Probe(kEverything, e + 351 * kMiB);
    }
    if (e == 0) {
      // From the device start, the first granule and the first cylinder of each candidate geometry
      // are taken as possible partition starts, with their own neighbours.
      AfterStart(kNearAll, g_);
      EachCylinder([&](int64_t, int64_t cyl) { AfterStart(kNearAll, cyl * ss_); });
    }
    if (!(bits & kNearCylinders)) return;
    EachCylinder([&](int64_t, int64_t cyl) {
      // Rounds up to the next cylinder: an end at sector 20000 with cylinders of 16065 gives
      // 32130. An end already on a boundary gives itself and is skipped, as it was handled above.
      const int64_t sectors = (e / ss_ + cyl - 1) / cyl * cyl;
      if (sectors * ss_ != e) AfterStart(kNearAll, sectors * ss_);
    });
    if (g_ > 0 && e >= ss_) {
      // Also rounds up: with a 1 MiB granule, an end at 1 MiB stays there and is skipped, and one
      // sector further gives 2 MiB. The check for e keeps the subtraction from going negative.
      const int64_t at = (e - ss_) / g_ * g_ + g_;
      if (at != e) AfterStart(kNearAll, at);
    }
  }

 private:
  SearchRun& run_;
  const PartitionModel& m_;
  int64_t u_;
  int64_t spt_ = 0;
  int64_t heads_ = 0;
  int64_t ss_ = 0;
  int64_t g_ = 0;
  int64_t size_ = 0;
};

}  // namespace

void ScanBeforePosition(SearchRun& run, bool allTypes, uint32_t unit, int64_t position) {
  // The object lives for this one call, so geometry, granule and device size are read afresh each
  // time.
  Positions(run, unit).Before(allTypes, position);
}

void ProbeAfterStart(SearchRun& run, uint32_t unit, uint32_t bits, int64_t start) {
  Positions(run, unit).AfterStart(bits, start);
}

void SearchAfterEnd(SearchRun& run, uint32_t unit, uint32_t bits, int64_t end) {
  Positions(run, unit).AfterEnd(bits, end);
}

}  // namespace zova

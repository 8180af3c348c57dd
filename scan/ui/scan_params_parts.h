#pragma once
// The small pieces both halves of the Scan Parameters dialog use: the bound
// device's size, the typed sectors, the kind boxes and the enabling rules
// that change when a new scan is agreed.
#include <cstdint>

#include "scan/ui/scan_params_dialog.h"
#include "ui/button.h"
#include "ui/cluster.h"
#include "ui/input_line.h"
#include "ui/view_draw.h"
#include "ui/view_state.h"

namespace zova::scan_params {

inline uint32_t Bit(int32_t kind) { return 1u << kind; }

inline bool RaidMode(const ScanParamsDialog& d) { return d.params && (d.params->mode & kScanParamsRaidCalc); }

inline int64_t SectorCount(const ScanParamsDialog& d) {
  return d.params && d.params->device ? d.params->device->geometry.totalSectors : 0;
}

inline uint32_t SectorBytes(const ScanParamsDialog& d) {
  const uint32_t bytes = d.params && d.params->device ? d.params->device->geometry.bytesPerSector : 0;
  return bytes ? bytes : kScanDefaultSectorBytes;
}

// The typed number; 0 when it does not parse.
inline int64_t InputValue(InputLine* line, bool* parsed = nullptr) {
  const int64_t v = int64_t(line->GetValue64());
  if (parsed) *parsed = line->valid;
  return line->valid ? v : 0;
}

inline void SetInput(InputLine* line, int64_t value) {
  line->SetValue64(uint64_t(value));
  ViewRedraw(line);
}

inline void Enable(View* view, bool enabled) {
  if (view) ViewSetState(view, kStateDisabled, !enabled);
}

inline bool Selected(const Cluster* box) { return box && (ClusterGetValue(box) & 1); }

inline void SetBox(Cluster* box, bool on) {
  if (box) ClusterSetValue(box, on ? 1 : 0);
}

inline uint32_t SelectedKinds(const ScanParamsDialog& d) {
  uint32_t mask = 0;
  for (int32_t k = 0; k < kScanKindCount; ++k)
    if (Selected(d.kindBoxes[size_t(k)])) mask |= Bit(k);
  return mask;
}

inline bool Inside(const ScanParamsOldValues& old, int64_t first, int64_t last) {
  return old.firstSector <= first && first <= old.lastSector && old.firstSector <= last && last <= old.lastSector;
}

// Until a new scan is agreed only "Restart scan" can be chosen (and nothing
// without earlier results); after it only "Clear previous results", unless
// that was already chosen in the question.
inline void SetRestartItems(ScanParamsDialog& d) {
  if (!d.restart) return;
  uint32_t items = 0;
  if (!(d.newScanFlags & kScanRestart)) {
    items = d.params->old ? kScanRestart : 0;
  } else if (!(d.params->questionAnswered && (d.newScanFlags & kScanClearResults))) {
    items = kScanClearResults;
  }
  ClusterSetEnabledItems(d.restart, items);
}

// "Scan" needs a scanner; in RAID mode the RAID calculation.
inline void UpdateScanButton(ScanParamsDialog& d) {
  if (!d.withKinds) return;
  const uint32_t kinds = SelectedKinds(d);
  Enable(d.scan, RaidMode(d) ? (kinds & Bit(kScanKindRaid)) != 0 : (kinds & ~Bit(kScanKindRaid)) != 0);
}

}  // namespace zova::scan_params

#include "scan/scan_log_load.h"

#include <cstring>
#include <memory>
#include <string>

#include "base/dos_file.h"
#include "base/dos_open.h"
#include "base/dos_wide.h"
#include "base/mem.h"
#include "base/message_ids.h"
#include "base/strings.h"
#include "device/desc_release.h"
#include "device/descriptor_line.h"
#include "device/raid_set.h"
#include "partition/fs_facts.h"
#include "raid/definition.h"
#include "scan/full_scan_loop.h"
#include "scan/merged_results.h"
#include "scan/scan_controller.h"
#include "scan/scan_entry.h"
#include "scan/scan_log.h"
#include "scan/scan_module.h"
#include "scan/scan_module_makers.h"
#include "scan/scan_track.h"
#include "scan/scan_window_link.h"
#include "scan/scan_word_list.h"

namespace zova {
namespace {

ScanLogLoadUi g_noUi;
ScanLogLoadUi* g_ui = &g_noUi;

constexpr uint32_t kReaderBytes = 16384;
constexpr char kRaidHeader[] = "[RAID]";
// The smallest sector of any device the program reads.
constexpr uint32_t kMinLogSectorBytes = 256;
constexpr int32_t kMaxSortMode = 7;

bool StartsWith(const char* line, const char* head) { return std::strncmp(line, head, std::strlen(head)) == 0; }
bool IsHeader(const char* line) { return line[0] == '['; }

uint32_t Bit(int32_t kind) { return 1u << kind; }

int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

bool IsPowerOfTwo(uint64_t v) { return v != 0 && (v & (v - 1)) == 0; }

// The file system whose scanner's section the line opens, else null.
const FsFacts* SectionFacts(const char* line) { return FsFactsOfScanKind(ScanModuleKindForSection(line)); }

// An old search log begins with the section of a file system's own search.
bool IsSearchHeader(const char* line) {
  const FsFacts* facts = SectionFacts(line);
  return facts && facts->ownSearchLog;
}

// The oldest search logs of some file systems give their range in sectors.
bool IsSectorRangeHeader(const char* line) {
  const FsFacts* facts = SectionFacts(line);
  return facts && facts->sectorRangeLogHeader && std::strcmp(line, facts->sectorRangeLogHeader) == 0;
}

struct StateSection {
  bool found = false;
  bool oldSearch = false;
  bool sectorRange = false;
  std::unique_ptr<char, void (*)(char*)> raidText{nullptr, [](char* p) { MemFreeAndNil(p); }};
};

// Step 1: the state section and, on the way, the first "[RAID]" section.
StateSection FindStateSection(TextReader* reader, char* line) {
  StateSection found;
  auto take = [&found, line] {
    found.found = true;
    found.oldSearch = !StartsWith(line, kDevScanHeader);
    found.sectorRange = found.oldSearch && IsSectorRangeHeader(line);
  };
  if (StartsWith(line, kDevScanHeader) || IsSearchHeader(line)) {
    take();
    return found;
  }
  TextReaderRewind(reader, line);
  while (TextReaderFindLine(reader, line)) {
    for (;;) {
      if (StartsWith(line, kDevScanHeader) || IsSearchHeader(line)) {
        take();
        return found;
      }
      if (!found.raidText && StartsWith(line, kRaidHeader)) {
        uint32_t size = 0;
        found.raidText.reset(TextReaderReadAll(reader, line, &size));
        if (IsHeader(line)) continue;  // the section's end is the next header
      }
      break;
    }
  }
  return found;
}

// Step 3: a "[RAID]" section that describes a RAID calculation.
bool IsRaidCalcLog(const char* raidText, DeviceObject* device, uint32_t& raidSectorBytes) {
  if (!raidText) return false;
  std::string text = std::string(kRaidHeader) + "\r\n" + raidText;
  std::vector<char> line(kReaderBytes + 1, 0);
  TextReader reader{};
  TextReaderInit(&reader, false, 0, 0, '[', kReaderBytes, int64_t(text.size()), text.data());
  RaidReadOptions options;
  options.section = kRaidHeader;
  options.readMembers = false;
  RaidSet set;
  const bool read = RaidInfoRead(reader, line.data(), options, set);
  TextReaderClose(&reader);
  if (!read) return false;
  raidSectorBytes = set.bytesPerSector;
  if (!(set.flags & kRaidCalculated)) return false;
  return !(DevHasRaidMembers(device) && device->raidSet.MemberCount() != set.MemberCount());
}

struct Refusal {
  std::string why;
  bool Refuse(std::string text) {
    if (why.empty()) why = std::move(text);
    return false;
  }
};

// The sector size of the device a "scan_dev=" line describes, as the line
// stores it (no device is opened), 0 when it does not parse; bytes gets
// that device's size.
uint32_t DevTextTotalSectors(const char16_t* baseFile, const char* line, int64_t& bytes) {
  bytes = 0;
  DeviceDescriptor described;
  if (!DevDescriptorFromText(nullptr, described, baseFile, line, false, false)) return 0;
  const uint32_t sectorBytes = described.geometry.bytesPerSector;
  if (__builtin_mul_overflow(described.geometry.totalSectors, int64_t(sectorBytes), &bytes)) bytes = 0;
  DescRelease(described);
  return sectorBytes;
}

// Step 12 with the checks of every number: the range against the device,
// the grid against its rules. False (why set) when the log cannot be used.
bool ConvertAndCheck(DeviceScanState& s, const DevScanKeysRead& keys, bool sectorRange, uint32_t logSectorBytes,
                     bool hasDevice, int64_t describedBytes, Refusal& refusal) {
  if (!keys.problems.empty()) return refusal.Refuse(keys.problems.front());
  if (!keys.range) return refusal.Refuse("the state section has no scan_range=");
  if (!keys.grid) return refusal.Refuse("the state section has no scan_state_sec=");
  if (logSectorBytes < kMinLogSectorBytes) return refusal.Refuse("scan_lbps= is no sector size");
  if (s.results.sortMode < 0 || s.results.sortMode > kMaxSortMode)
    return refusal.Refuse("volsortcol= names no sort column");
  if (sectorRange) {
    // Its range is in sectors of the log, the last one included.
    const int64_t first = s.run.rangeStartByte, last = s.run.rangeEndByte;
    if (last == INT64_MAX || __builtin_mul_overflow(first, int64_t(logSectorBytes), &s.run.rangeStartByte) ||
        __builtin_mul_overflow(last + 1, int64_t(logSectorBytes), &s.run.rangeEndByte))
      return refusal.Refuse("scan_range= lies beyond any device");
  }
  if (!hasDevice) {
    s.sectorBytes = logSectorBytes;
    s.deviceBytes = describedBytes > 0 ? describedBytes : s.run.rangeEndByte;
  }
  // A log of a larger disk: what lies beyond this one's end is not scanned
  // (the load warns of another device).
  if (s.run.rangeEndByte > s.deviceBytes) s.run.rangeEndByte = s.deviceBytes;
  const int64_t sb = s.sectorBytes;
  s.run.rangeFirstSector = FloorDiv(s.run.rangeStartByte, sb);
  s.run.rangeEndSector = FloorDiv(s.run.rangeEndByte, sb);
  if (s.run.rangeEndSector <= s.run.rangeFirstSector) return refusal.Refuse("scan_range= holds less than one sector");
  if (logSectorBytes != s.sectorBytes && IsPowerOfTwo(logSectorBytes)) {
    auto scale = [&](int64_t v) { return FloorDiv(v * int64_t(logSectorBytes), sb); };
    s.run.blockSectors = uint32_t(std::max<int64_t>(scale(s.run.blockSectors), 1));
    s.run.jumpStep = scale(s.run.jumpStep);
    s.run.passFirst = scale(s.run.passFirst);
    s.run.passShift = scale(s.run.passShift);
    s.run.scanPosition = scale(s.run.scanPosition);
  }
  // The grid keeps the log's block: a block from today's setting would
  // not fit the passes already read and end the scan early.
  if (s.run.blockSectors == 0) return refusal.Refuse("scan_state_sec= has no block");
  if (s.run.jumpStep != 0) {
    const int64_t b = s.run.blockSectors;
    if (s.run.jumpStep < b || s.run.jumpStep % b != 0 || !IsPowerOfTwo(uint64_t(s.run.jumpStep / b)))
      return refusal.Refuse("scan_state_sec= holds a step that is no block times a power of two");
    if (s.run.passShift != 0 && s.run.passShift != s.run.jumpStep / 2)
      return refusal.Refuse("scan_state_sec= holds a shift that is not half the step");
  }
  ScanStateFreeBuffers(s);
  s.track.stepBytes = s.run.jumpStep * sb;
  s.track.positionBytes = s.run.scanPosition * sb;
  s.run.positionMoved = true;
  return true;
}

void ApplyAutoSaveSchedule(DeviceScanState& s) {
  if (s.save.autoSaveInterval <= 0) return;
  if (s.run.scannedBytes < s.save.autoSaveAtStopFrom) {
    s.save.autoSaveNextAt = s.save.autoSaveAtStopFrom;
    return;
  }
  if (s.save.autoSaveSpare > 0)
    s.save.autoSaveInterval = std::max<int64_t>(s.save.autoSaveInterval / s.save.autoSaveSpare, s.sectorBytes);
  s.save.autoSaveNextAt = s.run.scannedBytes + s.save.autoSaveInterval;
}

bool NoTrack(const DeviceScanState& s) {
  const DeviceScanTrack& t = s.track;
  const bool zeroDigest = std::all_of(s.trackDigest.begin(), s.trackDigest.end(), [](uint8_t b) { return b == 0; });
  return zeroDigest && t.foundTotal == 0 && t.startPartVersion == 0 && t.startPartWord == 0 &&
         t.startSelection == 0 && t.startBlock == 0;
}

// Step 26.
void CheckStateTrack(DeviceScanState& s, uint32_t& context) {
  if (NoTrack(s)) {
    s.pendingTrackFlags |= kTrackNoTrack;
    context |= kLoadOlderVersion | kLoadNewerVersion;
    return;
  }
  const DeviceScanTrack& t = s.track;
  if (!(t.accumulatedFlags & kTrackLoaded) &&
      (t.accumulatedFlags & (kTrackOtherDevice | kTrackNewerVersion | kTrackOlderVersion | kTrackOtherBuild)))
    s.pendingTrackFlags |= kTrackParamsMismatch;
  if (!(t.accumulatedFlags & kTrackNewScan)) {
    const bool describes = (s.modules.selectedModules & ~t.startSelection) == 0 &&
                           t.startRangeStart <= s.run.rangeStartByte && s.run.rangeEndByte <= t.startRangeEnd &&
                           t.startBlock == int64_t(s.run.blockSectors) * s.sectorBytes &&
                           t.startFlags == s.run.scanFlags;
    if (!describes) s.pendingTrackFlags |= kTrackParamsMismatch;
  }
  int64_t found = 0;
  for (int32_t i = 0; i < s.modules.moduleSlotCount; ++i)
    if (ScanModuleBase* m = s.modules.moduleSlots[size_t(i)]) found += m->FoundCount();
  if (found != t.foundTotal) s.pendingTrackFlags |= kTrackFoundDiffers;
  if (t.secondVersion < kTrackVersion) {
    s.pendingTrackFlags |= kTrackOlderVersion;
    context |= kLoadOlderVersion;
  } else if (t.secondVersion > kTrackVersion) {
    s.pendingTrackFlags |= kTrackNewerVersion;
    context |= kLoadNewerVersion;
  }
}

// Step 29.
std::vector<uint16_t> Warnings(const DeviceScanState& s, bool otherDevice, uint32_t context) {
  const uint32_t f = s.track.accumulatedFlags | s.pendingTrackFlags;
  std::vector<uint16_t> ids;
  constexpr uint32_t kWarned = kTrackNoTrack | kTrackFoundDiffers | kTrackParamsMismatch | kTrackOlderVersion;
  if (!otherDevice && !(f & kWarned) && !(context & (kLoadOlderVersion | kLoadNewerVersion))) return ids;
  if (otherDevice) ids.push_back(kMsgLogOtherDevice);
  if (f & (kTrackFoundDiffers | kTrackParamsMismatch)) ids.push_back(kMsgLogSavedIncorrectly);
  if ((context & kLoadOlderVersion) || (f & (kTrackNoTrack | kTrackOlderVersion)))
    ids.push_back(kMsgLogOlderVersion);
  else if (context & kLoadNewerVersion)
    ids.push_back(kMsgLogNewerVersion);
  return ids;
}

// Step 23: a focus the loaded results cannot show is dropped.
void SettleFocus(DeviceScanState& s, const DevScanKeysRead& keys) {
  s.results.focusSlot = -1;
  if (keys.selectedKindRead)
    for (int32_t i = 0; i < s.modules.moduleSlotCount; ++i)
      if (const ScanModuleBase* m = s.modules.moduleSlots[size_t(i)]; m && m->kind == keys.selectedKind) {
        s.results.focusSlot = int16_t(i);
        break;
      }
  if (s.results.focusSlot >= 0 && s.results.focusItem >= 0) {
    const ScanModuleBase* m = s.modules.moduleSlots[size_t(s.results.focusSlot)];
    if (!m->displayItems || s.results.focusItem >= m->displayCount) s.results.focusSlot = -1;
  }
  if (s.results.focusSlot < 0) s.results.focusRow = -1;
}

// Skips the rest of a section; the next header stays in line.
void SkipSection(TextReader* reader, char* line) {
  line[0] = 0;
  while (ScanLogNextLine(reader, line)) line[0] = 0;
}

// The old state steps aside (its scanners are freed, or kept for a volume
// that still reads them), the window lets go, the new state is linked.
void ReleaseOld(DeviceObject& device, View* window, DeviceScanState& fresh) {
  ScanControllerUi& ui = ScanControllerUiInstalled();
  if (window) ui.UnbindWindow(window);
  if (DeviceScanState* old = DeviceScanStateOf(device)) {
    fresh.results.detailedView = old->results.detailedView;
    // Only the calculation's progress record goes over; the window binds
    // the new state when the load is done.
    fresh.window.link = std::move(old->window.link);
    if (fresh.window.link) fresh.window.link->LetGo();
    DevScanReleaseResults(device);
  }
  DeviceScanStateLink(device, &fresh);
}

}  // namespace

void SetScanLogLoadUi(ScanLogLoadUi* ui) { g_ui = ui ? ui : &g_noUi; }
ScanLogLoadUi& ScanLogLoadUiInstalled() { return *g_ui; }

bool ScanLogLoadModules(DeviceScanState& state, char* line, uint32_t& context) {
  TextReader* reader = state.logReader;
  const bool raidOnly = !state.scanDevice || DevHasRaidMembers(state.scanDevice);
  bool pending = true;
  bool loaded = false;
  uint32_t seen = 0;
  // Sections beyond the scanners' slots are left unread.
  while (state.modules.moduleSlotCount < kScanModuleSlots) {
    if (!pending) {
      line[0] = 0;
      if (!ScanLogNextLine(reader, line) && line[0] == 0) break;
    }
    pending = false;
    if (line[0] == 0) break;
    const int32_t kind = ScanModuleKindForSection(line);
    const bool counts = kind >= 0 && (raidOnly ? kind == kScanKindRaid : kind != kScanKindRaid);
    // A second section of a kind already read is passed over.
    if (!counts || (seen & Bit(kind))) {
      SkipSection(reader, line);
      pending = true;
      continue;
    }
    seen |= Bit(kind);
    const bool raw = kind == kScanKindRaw;
    ScanModuleBase* module = raw ? ScanStateFindModule(&state, kScanKindRaw) : ScanModuleCreate(state, kind);
    if (!module) {
      // No scanner of the kind in this program (or no raw search): its
      // section is passed over.
      SkipSection(reader, line);
      pending = true;
      continue;
    }
    if (!module->LoadSection(line, int32_t(context)) && !raw) {
      // The scan goes on without the scanner whose section is damaged.
      ScanModuleDone(module);
    }
    loaded = true;
    // The section's reader may have stopped inside it: the lines up to the
    // next header are skipped.
    pending = IsHeader(line);
  }
  return loaded;
}

bool DevScanLoadLog(View* owner, bool probe, DeviceObject* device, DeviceScanState*& out, char* line,
                    TextReader* reader, const char16_t* fileName, View* window, std::string* why) {
  out = nullptr;
  Refusal refusal;
  auto fail = [&](std::string text) {
    if (why) *why = std::move(text);
    return false;
  };
  StateSection section = FindStateSection(reader, line);
  if (!section.found) return fail("the file holds no [devscan] section");
  uint32_t raidSectorBytes = 0;
  const bool raidLog = device && IsRaidCalcLog(section.raidText.get(), device, raidSectorBytes);
  if (device && raidLog != DevHasRaidMembers(device))
    return fail(raidLog ? "a RAID calculation log for a plain device" : "no RAID calculation log");

  std::unique_ptr<DeviceScanState> fresh(DeviceScanStateCreateUnlinked(device));
  DeviceScanState& s = *fresh;
  if (raidLog) s.modules.selectedModules = kScanSelectRaidCalc;
  WStrLCopy(s.save.autoSavePath, fileName, kScanPathUnits - 1);
  s.results.focusSlot = -1;
  s.results.focusRow = -1;
  s.logReader = reader;
  DevScanKeysRead keys;
  ReadDevScanSection(s, reader, line, keys, section.oldSearch);
  // Step 11: the log's own sector size, else the described device's, the
  // captured set's, the device's.
  int64_t describedBytes = 0;
  uint32_t logSectorBytes = keys.logSectorBytes;
  if (keys.device && (logSectorBytes == 0 || !device)) {
    const uint32_t described = DevTextTotalSectors(fileName, keys.deviceText.c_str(), describedBytes);
    if (logSectorBytes == 0) logSectorBytes = described;
  }
  if (logSectorBytes == 0) logSectorBytes = raidSectorBytes ? raidSectorBytes : s.sectorBytes;
  if (!ConvertAndCheck(s, keys, section.sectorRange, logSectorBytes, device != nullptr, describedBytes, refusal))
    return fail(refusal.why);
  ScanStateUpdateScanned(s);
  s.run.rangeSet = !ScanStateIsComplete(s);
  ApplyAutoSaveSchedule(s);
  // The state section is usable: from here on the load succeeds. The old
  // scan goes first, so that no scanner of it shares what the device holds
  // for its file system with one of the new scan.
  DeviceScanState* made = fresh.release();
  if (!probe && device) ReleaseOld(*device, window, *made);
  out = made;
  if (section.oldSearch) {
    TextReaderRewind(reader, line);
    TextReaderReadLineEx(reader, line, true);
  }
  const bool raidCalc = raidLog || s.modules.selectedModules == kScanSelectRaidCalc;
  const bool hadRaw = ScanStateFindModule(&s, kScanKindRaw) != nullptr;
  if (!raidCalc && !hadRaw) ScanModuleCreate(s, kScanKindRaw);
  s.save.saveHandled = true;
  uint32_t context = 0;
  ScanLogLoadModules(s, line, context);
  if (s.modules.selectedModules == 0)
    for (int32_t i = 0; i < s.modules.moduleSlotCount; ++i)
      if (const ScanModuleBase* m = s.modules.moduleSlots[size_t(i)]; m && (m->kind != kScanKindRaw || hadRaw))
        s.modules.selectedModules |= Bit(m->kind);
  if (keys.moduleStatesRead) s.modules.moduleStates = keys.moduleStates;
  if (keys.openPagesRead)
    for (int32_t i = 0; i < s.modules.moduleSlotCount; ++i)
      if (ScanModuleBase* m = s.modules.moduleSlots[size_t(i)])
        m->openPages = uint16_t(keys.openPages[size_t(m->kind)]);
  for (int32_t i = 0; i < s.modules.moduleSlotCount; ++i)
    if (ScanModuleBase* m = s.modules.moduleSlots[size_t(i)]) ScanModuleTrackCheck(*m, context);
  if (!probe) {
    DevScanActivateModules(s, false);
    for (int32_t i = 0; i < s.modules.moduleSlotCount; ++i)
      if (ScanModuleBase* m = s.modules.moduleSlots[size_t(i)]; m && m->active)
        m->EnsureCalculated(true, ScanProgressWindow(s));
    s.results.resultRowCount = 0;
    ScanStatePublishResults(s);
    ScanRowsRebuild(s, true);
  }
  SettleFocus(s, keys);
  s.logReader = nullptr;

  bool otherDevice = false;
  if (!probe && device)
    otherDevice = !DevDescribeMatch(*device, section.raidText.get(), keys.device ? keys.deviceText.c_str() : nullptr);
  if (otherDevice) s.pendingTrackFlags |= kTrackOtherDevice;
  CheckStateTrack(s, context);
  s.pendingTrackFlags |= kTrackLoaded;
  s.modules.memoryMeasuredAt = uint32_t(-1);

  if (window && !probe) {
    ScanControllerUi& ui = ScanControllerUiInstalled();
    ui.RebindWindow(window, *out);
    ui.WindowLoaded(window);
  }
  const std::vector<uint16_t> ids = Warnings(*out, otherDevice, context);
  if (!ids.empty()) g_ui->Warnings(owner, ids);
  if (!probe && keys.logSectorBytes != 0 && keys.logSectorBytes != out->sectorBytes)
    g_ui->SectorSizeDiffers(owner, keys.logSectorBytes);
  return true;
}

bool ScanLogLoadFile(View* owner, DeviceObject& device, View* window, const char16_t* fileName) {
  // The log may be the one still being written beside the scan.
  if (DeviceScanState* current = DeviceScanStateOf(device)) ScanLogWriteWait(owner, *current);
  const int handle = DosOpenWide(fileName, 0);
  if (handle == kDosNoHandle) {
    g_ui->Failed(owner, kMsgCouldNotOpen, fileName, std::string());
    return false;
  }
  TextReader reader{};
  std::vector<char> line(kReaderBytes + 1, 0);
  if (!TextReaderOpenBuf(&reader, uint16_t(handle), nullptr, kMsgLoadingLog, '[', kReaderBytes)) {
    g_ui->Failed(owner, kMsgErrorReadingFile, fileName, std::string());
    return false;
  }
  TextReaderReadLineEx(&reader, line.data(), true);
  // An unsaved scan is offered for saving before its state is replaced.
  if (DeviceScanState* current = DeviceScanStateOf(device); current && !AskSaveScanLog(owner, *current, true, false)) {
    TextReaderClose(&reader);
    return false;
  }
  DeviceScanState* state = nullptr;
  std::string why;
  const bool loaded = DevScanLoadLog(owner, false, &device, state, line.data(), &reader, fileName, window, &why);
  TextReaderClose(&reader);
  if (!loaded) {
    g_ui->Failed(owner, kMsgErrorReadingFile, fileName, why);
    return false;
  }
  ScanLogName& last = DevHasRaidMembers(&device) ? LastRaidScanLog() : LastFullScanLog();
  WStrLCopy(last.path, fileName, kScanPathUnits - 1);
  last.set = true;
  return true;
}

bool DevScanLoadLogDialog(View* owner, char16_t* path) {
  const ScanLogName& last = LastFullScanLog();
  WStrLCopy(path, last.set ? last.path : u"", kScanPathUnits - 1);
  return g_ui->ChooseLog(owner, path);
}

bool FullScanLoadLogDialog(View* owner, DeviceObject& device, View* window) {
  const ScanLogName& last = DevHasRaidMembers(&device) ? LastRaidScanLog() : LastFullScanLog();
  char16_t path[kScanPathUnits] = {};
  WStrLCopy(path, last.set ? last.path : u"", kScanPathUnits - 1);
  if (!g_ui->ChooseLog(owner, path)) return false;
  return ScanLogLoadFile(owner, device, window, path);
}

bool ScanLogProbe(View* owner, DeviceScanState& state, const char16_t* fileName) {
  const int handle = DosOpenWide(fileName, 0);
  if (handle == kDosNoHandle) return false;
  TextReader reader{};
  std::vector<char> line(kReaderBytes + 1, 0);
  if (!TextReaderOpenBuf(&reader, uint16_t(handle), nullptr, 0, '[', kReaderBytes)) return false;
  TextReaderReadLineEx(&reader, line.data(), true);
  // A placeholder of the same geometry, never opened and never scanned.
  DeviceObject placeholder;
  placeholder.geometry.bytesPerSector = state.sectorBytes;
  placeholder.geometry.totalSectors = state.deviceBytes / std::max<uint32_t>(state.sectorBytes, 1);
  if (state.scanDevice && DevHasRaidMembers(state.scanDevice)) {
    placeholder.raidSet.flags = kRaidCalculated;
    placeholder.raidSet.members.resize(size_t(state.scanDevice->raidSet.MemberCount()));
  }
  DeviceScanState* loaded = nullptr;
  const bool ok = DevScanLoadLog(owner, true, &placeholder, loaded, line.data(), &reader, fileName, nullptr);
  TextReaderClose(&reader);
  const bool passed = ok && loaded && !(loaded->pendingTrackFlags & kTrackFoundDiffers);
  delete loaded;
  return passed;
}

}  // namespace zova

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/dos_file_replace.h"
#include "base/dos_file.h"
#include "base/dos_line.h"
#include "base/dos_write_buffer.h"
#include "base/endian.h"
#include "base/format.h"
#include "base/message_ids.h"
#include "base/paths.h"
#include "base/strings.h"
#include "base/text_reader.h"
#include "device/io_log.h"
#include "raid/byte_list.h"
#include "raid/definition.h"
#include "scan/raw_ext_index.h"
#include "scan/scan_hooks.h"
#include "scan/scan_log.h"
#include "scan/scan_log_codec.h"
#include "scan/scan_log_writer.h"
#include "scan/scan_module.h"
#include "scan/scan_word_list.h"
#include "scan/scan_worker_pool.h"

namespace zova {
namespace {

constexpr int kKeyLineBytes = 512;
constexpr char16_t kAutoSaveName[] = u"scanauto.log";
constexpr char16_t kBackupExt[] = u".~";
// NAME.tmp, or NAME.tm0 to NAME.tm9 when a file of that name is there.
constexpr char16_t kTemporaryExt[] = u".tmp";
constexpr int kTemporaryExtDigit = 3;
constexpr char16_t kDumpNameBinary[] = u"dumpio.bin";
constexpr char16_t kDumpNameText[] = u"dumpio.dat";
// The autosave flag word of "scan_autosave=".
constexpr uint32_t kAutoSaveFlagKeep = 0x02;
constexpr uint32_t kAutoSaveFlagVerify = 0x04;
constexpr uint32_t kAutoSaveFlagDump = 0x10;
constexpr uint32_t kAutoSaveFlagDumpBinary = 0x20;
constexpr int32_t kCompatOldest = 2;

int Units(const char16_t* text) { return int(std::char_traits<char16_t>::length(text)); }

AutoSaveVerifyHook& VerifyHook() {
  static AutoSaveVerifyHook hook;
  return hook;
}

void Message(View* owner, uint16_t message, const char16_t* path) {
  if (ScanAsker* a = ScanAskerInstalled()) a->FileMessage(owner, message, path);
}

bool AskPath(View* owner, char16_t* path, uint16_t title) {
  ScanAsker* a = ScanAskerInstalled();
  return a && a->SavePath(owner, path, title);
}

bool Line(uint16_t handle, const char* format, const ArgRecord& args) {
  char line[kKeyLineBytes];
  return DosWriteFormattedLine(handle, format, args, kKeyLineBytes - 1, line);
}

uint32_t High(uint32_t v) { return v >> 16; }
uint32_t Low(uint32_t v) { return v & 0xFFFF; }

bool WriteDeviceLines(DeviceScanState& s, const char16_t* fileName, uint16_t handle) {
  if (!s.scanDevice) return true;
  DeviceObject& d = *s.scanDevice;
  if (!RaidInfoWriteDev(d, fileName, handle, nullptr, nullptr, true)) return false;
  if (!DosWriteLine(handle, kDevScanHeader, -1)) return false;
  if (!RaidInfoWriteDevPlain(d, fileName, handle, "scan_dev=", true)) return false;
  return !s.currentVolumeList || RaidByteListWrite(d, handle, "scan_currvol=");
}

bool WriteTrackLines(const DeviceScanState& s, uint16_t handle) {
  const DeviceScanTrack& t = s.track;
  ArgRecord track;
  track.u32(High(t.version)).u32(Low(t.version)).u32(t.accumulatedFlags);
  track.u32(High(t.secondVersion)).u32(Low(t.secondVersion)).u32(t.buildStamp);
  track.u64(uint64_t(t.foundTotal)).u64(LoadLe64(s.trackDigest.data()));
  if (!Line(handle, "scan_ltrack=%l.%l:0x%lx:%l.%l:%l:%I:0x%Ix", track)) return false;
  ArgRecord org;
  org.u32(High(t.startPartVersion)).u32(Low(t.startPartVersion)).u64(t.startPartWord);
  org.u32(t.startSelection).u32(t.startFlags);
  org.u64(uint64_t(t.startRangeStart)).u64(uint64_t(t.startRangeEnd)).u64(uint64_t(t.startBlock));
  return Line(handle, "scan_ltrackorg=%l.%l:%I:0x%lx:0x%lx:0x%Ix:0x%Ix:0x%Ix", org);
}

uint32_t AutoSaveFlags(const DeviceScanState& s) {
  uint32_t f = 0;
  if (s.save.autoSaveKeepPrevious) f |= kAutoSaveFlagKeep;
  if (s.save.autoSaveVerify) f |= kAutoSaveFlagVerify;
  if (s.save.dumpIoOnce || s.save.dumpIoPath[0]) f |= kAutoSaveFlagDump;
  if (s.save.dumpIoBinary) f |= kAutoSaveFlagDumpBinary;
  return f;
}

// The kinds every log's word lists have held; a later kind this program
// scans for, or one with a state to keep, lengthens them to it. A reader
// takes as many as it knows.
constexpr int32_t kKindsEveryLogHolds = 10;

int32_t KindsToWrite(const DeviceScanState& s, const std::array<uint32_t, kScanKindCount>& pages) {
  int32_t kinds = kKindsEveryLogHolds;
  for (int32_t k = kinds; k < kScanKindCount; ++k)
    if (FsFactsOfScanKind(k) || s.modules.moduleStates[size_t(k)] || pages[size_t(k)]) kinds = k + 1;
  return kinds;
}

bool WriteStateKeys(DeviceScanState& s, uint16_t handle) {
  if (!Line(handle, "scan_range=\"0x%Ix-0x%Ix\"",
            ArgRecord().u64(uint64_t(s.run.rangeStartByte)).u64(uint64_t(s.run.rangeEndByte))))
    return false;
  if (!WriteTrackLines(s, handle)) return false;
  if (!Line(handle, "scan_lbps=%l", ArgRecord().u32(s.sectorBytes))) return false;
  ArgRecord grid;
  grid.u64(s.run.blockSectors)
      .u64(uint64_t(s.run.jumpStep))
      .u64(uint64_t(s.run.passFirst))
      .u64(uint64_t(s.run.passShift));
  grid.u64(uint64_t(s.run.scanPosition)).u32(s.run.rangeSet ? 1 : 0);
  if (!Line(handle, "scan_state_sec=\"block:0x%Ix;inc:0x%Ix;first:0x%Ix;shift:0x%Ix;sec:0x%Ix;set:0x%lx\"", grid))
    return false;
  if (!Line(handle, "scan_modules=0x%lx", ArgRecord().u32(s.modules.selectedModules))) return false;
  if (s.save.autoSaveInterval != 0) {
    ArgRecord a;
    a.u64(uint64_t(s.save.autoSaveAtStopFrom)).u64(uint64_t(s.save.autoSaveInterval)).i32(s.save.autoSaveSpare);
    a.u32(AutoSaveFlags(s));
    if (!Line(handle, "scan_autosave=0x%Ix,0x%Ix,%l,0x%lx", a)) return false;
  }
  std::array<uint32_t, kScanKindCount> pages = {};
  for (int32_t i = 0; i < s.modules.moduleSlotCount; ++i)
    if (const ScanModuleBase* m = s.modules.moduleSlots[size_t(i)]) pages[size_t(m->kind)] = m->openPages;
  const int32_t kinds = KindsToWrite(s, pages);
  if (!ScanLogWriteWordList(handle, "module_flags=", kinds, s.modules.moduleFlags.data(), true)) return false;
  if (!ScanLogWriteWordList(handle, "module_states=", kinds, s.modules.moduleStates.data(), true)) return false;
  if (!ScanLogWriteWordList(handle, "expgrp=", kinds, pages.data(), true)) return false;
  const ScanModuleBase* focus = s.results.focusSlot >= 0 && s.results.focusSlot < kScanModuleSlots
                                    ? s.modules.moduleSlots[size_t(s.results.focusSlot)]
                                    : nullptr;
  if (!Line(handle, "modselected=%l", ArgRecord().i32(focus ? focus->kind : -1))) return false;
  if (s.results.focusSlot != -1 && !Line(handle, "volselected=%l", ArgRecord().i32(s.results.focusItem))) return false;
  if (!Line(handle, "volsortcol=%l",
            ArgRecord().i32(s.results.sortDescending ? -s.results.sortMode : s.results.sortMode)))
    return false;
  return s.extIndex.count == 0 || ScanLogWriteExtIndex(s, handle);
}

// A part of the log as it was made, and whether it was whole.
struct PartText {
  std::vector<uint8_t> bytes;
  bool made = false;
};

// The parts of the log after the device lines: the state's keys and every
// module's section.
struct LogParts {
  PartText keys;
  std::array<PartText, kScanModuleSlots> sections;
};

bool WritePart(uint16_t handle, const PartText& t) {
  uint32_t written = 0;
  return t.made && DosWriteHandle(handle, t.bytes.data(), uint32_t(t.bytes.size()), &written) &&
         written == t.bytes.size();
}

// Each part made in memory, on the scan's pool when it has one: a module
// writes only what it holds and the keys only read the state, and the save
// waits for all of them, so the scan's threads stand still no longer than
// the longest part takes. beside runs on this thread meanwhile; it touches
// no module.
void MakeParts(DeviceScanState& state, LogParts& parts, const std::function<void()>& beside) {
  std::array<int32_t, kScanModuleSlots> slots{};
  int32_t count = 0;
  for (int32_t i = 0; i < state.modules.moduleSlotCount; ++i)
    if (state.modules.moduleSlots[size_t(i)]) slots[size_t(count++)] = i;
  // The modules first (the raw search's section is the longest), the keys
  // last.
  const std::function<void(int32_t)> make = [&](int32_t n) {
    DosWriteBuffer memory{kDosMemoryHandle, DosBufferTarget::kMemory};
    const bool keys = n == count;
    PartText& t = keys ? parts.keys : parts.sections[size_t(slots[size_t(n)])];
    t.made = (keys ? WriteStateKeys(state, kDosMemoryHandle)
                   : state.modules.moduleSlots[size_t(slots[size_t(n)])]->SaveSection(kDosMemoryHandle)) &&
             memory.Flush();
    t.bytes = memory.Take();
  };
  ScanWorkerPool* pool = ScanSharedPool(count + 1 + (beside ? 1 : 0));
  if (!pool) {
    for (int32_t n = 0; n <= count; ++n) make(n);
    if (beside) beside();
    return;
  }
  pool->RunBeside(count + 1, make, beside);
}

// The whole log to handle, beside as MakeParts runs it.
bool WriteLogText(DeviceScanState& state, const char16_t* fileName, uint16_t handle, bool compatible,
                  const std::function<void()>& beside) {
  for (int32_t i = 0; i < state.modules.moduleSlotCount; ++i)
    if (ScanModuleBase* m = state.modules.moduleSlots[size_t(i)]) m->PrepareResults();
  ScanStateTrackUpdate(state);
  if (state.save.changedSinceSave || state.save.unsavedChanges) state.save.saveHandled = true;
  if (!WriteDeviceLines(state, fileName, handle)) return false;
  ScanLogCompatOverride level(compatible ? kCompatOldest : ScanLogCompatLevel());
  LogParts parts;
  MakeParts(state, parts, beside);
  if (!WritePart(handle, parts.keys)) return false;
  bool all = true;
  for (int32_t i = 0; i < state.modules.moduleSlotCount; ++i) {
    if (!state.modules.moduleSlots[size_t(i)]) continue;
    if (!DosWriteLine(handle, "", 0)) return false;
    if (!WritePart(handle, parts.sections[size_t(i)])) all = false;
  }
  if (all) {
    state.save.changedSinceSave = false;
    state.save.unsavedChanges = false;
  }
  return all;
}

enum class SaveResult { kSaved, kFailed, kCancelled, kOff };

// NAME.tmp, then NAME.tm0 to NAME.tm9: the names a save tries in turn for
// its new file, never the log's own.
std::vector<std::u16string> TemporaryNames(const char16_t* path) {
  std::vector<std::u16string> names;
  char16_t ext[] = u".tm0";
  char16_t name[kScanPathUnits] = {};
  for (int i = -1; i <= 9; ++i) {
    if (i >= 0) ext[kTemporaryExtDigit] = char16_t(u'0' + i);
    if (ScanLogSiblingName(path, i < 0 ? kTemporaryExt : ext, name) && std::u16string_view(name) != path)
      names.emplace_back(name);
  }
  return names;
}

// The log as a save writes it, made in memory; false when a section could
// not be made.
bool MakeLogText(DeviceScanState& s, const char16_t* path, bool compatible, std::vector<uint8_t>& text,
                 const std::function<void()>& beside = {}) {
  DosWriteBuffer memory{kDosMemoryHandle, DosBufferTarget::kMemory};
  const bool ok = WriteLogText(s, path, kDosMemoryHandle, compatible, beside) && memory.Flush();
  text = memory.Take();
  return ok;
}

// A failed save says where it failed, and the state has its changes to
// save again.
void SaveFailed(View* owner, DeviceScanState& s, FileReplaceStep step, const char16_t* path, const char16_t* backup) {
  s.save.changedSinceSave = true;
  const bool making = step == FileReplaceStep::kCreate || step == FileReplaceStep::kKeep;
  Message(owner, making ? kMsgCouldNotCreate : kMsgCouldNotWriteTo, step == FileReplaceStep::kKeep ? backup : path);
}

// What keeps the names of a save from being used.
enum class NamesProblem : uint8_t { kNone, kBackup, kNames };

// The names of a save resolved (backup holds kScanPathUnits): the new log
// goes to a temporary file beside the path, and only then replaces the old
// one, which moves to the backup name first when it is to be kept.
NamesProblem ResolveSaveNames(const char16_t* path, bool keepPrevious, char16_t* backup, FileReplace& replace) {
  if (keepPrevious && (!ScanLogSiblingName(path, kBackupExt, backup) || std::u16string_view(backup) == path))
    return NamesProblem::kBackup;
  if (!PrepareFileReplaceWide(path, TemporaryNames(path), keepPrevious ? backup : nullptr, replace))
    return NamesProblem::kNames;
  return NamesProblem::kNone;
}

// False, with the message, when the names cannot be used.
bool NamesUsable(View* owner, NamesProblem problem, const char16_t* path, const char16_t* backup) {
  if (problem == NamesProblem::kNone) return true;
  Message(owner, kMsgCouldNotCreate, problem == NamesProblem::kBackup && backup[0] ? backup : path);
  return false;
}

bool PrepareSave(View* owner, const char16_t* path, bool keepPrevious, char16_t* backup, FileReplace& replace) {
  return NamesUsable(owner, ResolveSaveNames(path, keepPrevious, backup, replace), path, backup);
}

// What making the text marks in the state, put back for a save that goes
// no further.
struct SaveMarks {
  bool changed;
  bool handled;
  bool unsaved;
};

SaveMarks MarksOf(const DeviceScanState& s) {
  return {s.save.changedSinceSave, s.save.saveHandled, s.save.unsavedChanges};
}

void PutBack(DeviceScanState& s, const SaveMarks& m) {
  s.save.changedSinceSave = m.changed;
  s.save.saveHandled = m.handled;
  s.save.unsavedChanges = m.unsaved;
}

// A save that is on the disk when it returns. A failure anywhere leaves
// the old log as it was. A write still running beside the scan ends
// first, so that it never lands after this one.
bool SaveLogFile(View* owner, DeviceScanState& s, const char16_t* path, bool compatible, bool keepPrevious,
                 bool verify) {
  ScanLogWriteWait(owner, s);
  char16_t backup[kScanPathUnits] = {};
  FileReplace replace;
  if (!PrepareSave(owner, path, keepPrevious, backup, replace)) return false;
  std::vector<uint8_t> text;
  FileReplaceStep step =
      MakeLogText(s, path, compatible, text) ? replace.Write(text.data(), text.size()) : FileReplaceStep::kWrite;
  if (step == FileReplaceStep::kDone && verify &&
      !ScanAutoSaveVerify(owner, s, TemporaryNames(path)[size_t(replace.TemporaryIndex())].c_str()))
    step = FileReplaceStep::kWrite;
  if (step == FileReplaceStep::kDone) step = replace.Commit(true);
  if (step == FileReplaceStep::kDone) return true;
  SaveFailed(owner, s, step, path, backup);
  return false;
}

// The text is made here, the names resolved while the modules write their
// sections; the writer puts it on the disk while the scan goes on, and the
// next step hears how that went.
bool StartSaveBeside(View* owner, DeviceScanState& s) {
  char16_t backup[kScanPathUnits] = {};
  auto replace = std::make_unique<FileReplace>();
  NamesProblem problem = NamesProblem::kNone;
  const SaveMarks before = MarksOf(s);
  std::vector<uint8_t> text;
  const bool made = MakeLogText(s, s.save.autoSavePath, false, text, [&] {
    problem = ResolveSaveNames(s.save.autoSavePath, s.save.autoSaveKeepPrevious, backup, *replace);
  });
  if (!NamesUsable(owner, problem, s.save.autoSavePath, backup)) {
    PutBack(s, before);
    return false;
  }
  if (!made) {
    SaveFailed(owner, s, FileReplaceStep::kWrite, s.save.autoSavePath, backup);
    return false;
  }
  if (!s.save.logWriter) s.save.logWriter = std::make_shared<ScanLogWriter>();
  s.save.logWriter->Start(std::move(replace), std::move(text),
                          ScanLogWriteOutcome{FileReplaceStep::kDone, s.save.autoSavePath, backup});
  return true;
}

// A save of a running scan's step goes beside the scan, unless the log is
// to be read back or the I/O dump follows it (both need it on the disk),
// or the scan is ending.
bool SavesBeside(const DeviceScanState& s) {
  return s.run.runState == ScanRunState::kRunning && !s.save.autoSaveVerify && !s.save.dumpIoOnce;
}

bool PathOff(const char16_t* path) { return path[0] == u'-'; }
bool PathToAsk(const char16_t* path) { return path[0] == 0 || path[0] == u'?'; }

SaveResult AutoSave(View* owner, DeviceScanState& s, bool beside) {
  if (!s.save.changedSinceSave && !s.save.unsavedChanges) return SaveResult::kSaved;
  if (PathOff(s.save.autoSavePath)) return SaveResult::kOff;
  if (PathToAsk(s.save.autoSavePath)) {
    char16_t chosen[kScanPathUnits] = {};
    WStrLCopy(chosen, kAutoSaveName, kScanPathUnits - 1);
    if (!AskPath(owner, chosen, kMsgAutoSavePath)) return SaveResult::kCancelled;
    WStrLCopy(s.save.autoSavePath, chosen, kScanPathUnits - 1);
  }
  const bool saved =
      beside ? StartSaveBeside(owner, s)
             : SaveLogFile(owner, s, s.save.autoSavePath, false, s.save.autoSaveKeepPrevious, s.save.autoSaveVerify);
  if (!saved) return SaveResult::kFailed;
  s.save.autoSaveNextAt = s.run.scannedBytes + s.save.autoSaveInterval;
  return SaveResult::kSaved;
}

// False when a finished write failed, after its message.
bool Reported(View* owner, DeviceScanState& s, const std::optional<ScanLogWriteOutcome>& outcome) {
  if (!outcome || outcome->step == FileReplaceStep::kDone) return true;
  SaveFailed(owner, s, outcome->step, outcome->path.c_str(), outcome->backup.c_str());
  return false;
}

void SwitchAutoSaveOff(DeviceScanState& s) {
  WStrLCopy(s.save.autoSavePath, u"-", kScanPathUnits - 1);
  s.save.autoSaveInterval = 0;
}

int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace

ScanLogName& LastFullScanLog() {
  static ScanLogName name;
  return name;
}

ScanLogName& LastRaidScanLog() {
  static ScanLogName name;
  return name;
}

void SetAutoSaveVerifyHook(AutoSaveVerifyHook hook) { VerifyHook() = std::move(hook); }

bool ScanLogSiblingName(const char16_t* path, const char16_t* ext, char16_t* out) {
  constexpr int kLongNameCut = 252;
  constexpr int kLongNameFrom = 255;
  const int length = Units(path);
  const int nameStart = int(WPathFileName(path) - path);
  int cut = length;
  for (int i = length - 1; i >= nameStart; --i)
    if (path[i] == u'.') {
      cut = i;
      break;
    }
  if (cut == length && length >= kLongNameFrom) cut = kLongNameCut;
  const int extLength = Units(ext);
  if (cut + extLength >= kScanPathUnits) return false;
  WStrLCopy(out, path, cut);
  WStrLCopy(out + cut, ext, extLength);
  return true;
}

bool WriteDevScanSection(DeviceScanState& state, const char16_t* fileName, uint16_t handle, bool compatible) {
  return WriteLogText(state, fileName, handle, compatible, {});
}

bool ScanAutoSave(View* owner, DeviceScanState& state, int64_t /*progress*/) {
  return AutoSave(owner, state, false) == SaveResult::kSaved;
}

namespace {

// How the step goes on after an automatic save.
bool AutoSaveAnswered(DeviceScanState& state, SaveResult r) {
  switch (r) {
    case SaveResult::kSaved:
      return true;
    case SaveResult::kCancelled:
      // The user would rather scan on without automatic saves.
      SwitchAutoSaveOff(state);
      return true;
    case SaveResult::kOff:
      // The path says off while the interval says on: stop once, and not
      // again at every step.
      state.save.autoSaveInterval = 0;
      return false;
    case SaveResult::kFailed:
      break;
  }
  // The next attempt waits for the next save point.
  state.save.autoSaveNextAt = state.run.scannedBytes + state.save.autoSaveInterval;
  return false;
}

// After a failed automatic save: one question for another path.
bool AutoSaveFailed(View* owner, DeviceScanState& state) {
  char16_t other[kScanPathUnits] = {};
  WStrLCopy(other, state.save.autoSavePath, kScanPathUnits - 1);
  if (!AskPath(owner, other, kMsgAutoSavePath)) return AutoSaveAnswered(state, SaveResult::kCancelled);
  WStrLCopy(state.save.autoSavePath, other, kScanPathUnits - 1);
  return AutoSaveAnswered(state, AutoSave(owner, state, SavesBeside(state)));
}

}  // namespace

bool ScanAutoSaveOrAsk(View* owner, DeviceScanState& state, int64_t /*progress*/) {
  const SaveResult r = AutoSave(owner, state, SavesBeside(state));
  return r == SaveResult::kFailed ? AutoSaveFailed(owner, state) : AutoSaveAnswered(state, r);
}

bool ScanAutoSaveSettle(View* owner, DeviceScanState& state, bool wait) {
  if (!state.save.logWriter || Reported(owner, state, state.save.logWriter->Collect(wait))) return true;
  return AutoSaveFailed(owner, state);
}

bool ScanLogWriteWait(View* owner, DeviceScanState& state) {
  return !state.save.logWriter || Reported(owner, state, state.save.logWriter->Collect(true));
}

bool ScanAutoSaveVerify(View* owner, DeviceScanState& state, const char16_t* fileName) {
  return VerifyHook() && VerifyHook()(owner, state, fileName);
}

int32_t AutoSaveCount(int64_t rangeBytes) {
  constexpr int64_t kBytesPerSave = 1024000000;
  for (int32_t n : {10000, 1000, 100})
    if (int64_t(n) * kBytesPerSave <= rangeBytes) return n;
  return 20;
}

void AskAutoSaveContinue(View* owner, DeviceScanState& state, const char16_t* fileName) {
  bool keep = true;
  ScanAsker* a = ScanAskerInstalled();
  if (!a || !a->AutoSaveContinue(owner, keep)) return;
  WStrLCopy(state.save.autoSavePath, fileName, kScanPathUnits - 1);
  state.save.autoSaveAtStopFrom = 0;
  state.save.autoSaveSpare = 0;
  const int64_t sectors = state.run.rangeEndSector - state.run.rangeFirstSector;
  const int64_t sb = state.sectorBytes ? state.sectorBytes : kScanDefaultSectorBytes;
  const int32_t n = AutoSaveCount(sectors * sb);
  state.save.autoSaveInterval = std::max(FloorDiv(sectors, n) * sb, sb);
  state.save.autoSaveNextAt = state.run.scannedBytes + state.save.autoSaveInterval;
  state.save.autoSaveKeepPrevious = keep;
}

bool SaveScanLogDialog(View* owner, DeviceScanState& state, bool compatible, bool autosaveOffer) {
  const bool raid = ScanStateIsRaidCalc(state);
  ScanLogName& last = raid ? LastRaidScanLog() : LastFullScanLog();
  if (!last.set) {
    WStrLCopy(last.path, raid ? u"raidscan.log" : u"fullscan.log", kScanPathUnits - 1);
    last.set = true;
  }
  char16_t name[kScanPathUnits] = {};
  WStrLCopy(name, last.path, kScanPathUnits - 1);
  if (!AskPath(owner, name, kMsgSaveScanLog)) return false;
  if (!SaveLogFile(owner, state, name, compatible, false, false)) return false;
  WStrLCopy(last.path, name, kScanPathUnits - 1);
  if (autosaveOffer && !ScanStateIsComplete(state) && state.save.autoSaveInterval == 0)
    AskAutoSaveContinue(owner, state, name);
  return true;
}

bool ScanLogSaveIfChanged(View* owner, DeviceScanState& state, bool cancelAllowed, bool* asked, bool unsavedToo) {
  if (asked) *asked = false;
  // A failed write beside the scan leaves changes to save.
  ScanLogWriteWait(owner, state);
  if (!state.save.changedSinceSave && (!unsavedToo || !state.save.unsavedChanges)) return true;
  if (state.save.autoSaveInterval != 0 && state.run.scannedBytes > state.save.autoSaveAtStopFrom &&
      ScanAutoSave(nullptr, state, 0))
    return true;
  for (;;) {
    ScanAsker* a = ScanAskerInstalled();
    const ScanAsker::SaveAnswer answer =
        a ? a->SaveLog(owner, cancelAllowed)
          : (cancelAllowed ? ScanAsker::SaveAnswer::kCancel : ScanAsker::SaveAnswer::kNo);
    if (asked) *asked = true;
    if (answer == ScanAsker::SaveAnswer::kNo) {
      state.save.saveHandled = true;
      state.save.unsavedChanges = true;
      state.save.changedSinceSave = false;
      return true;
    }
    if (answer == ScanAsker::SaveAnswer::kYes && SaveScanLogDialog(owner, state, false, false)) return true;
    if (cancelAllowed) return false;
  }
}

bool AskSaveScanLog(View* owner, DeviceScanState& state, bool cancelAllowed, bool unsavedToo) {
  return ScanLogSaveIfChanged(owner, state, cancelAllowed, nullptr, unsavedToo);
}

bool ScanStateDumpIo(DeviceScanState& state) {
  const bool binary = state.save.dumpIoBinary;
  state.save.dumpIoOnce = false;
  if (!state.scanDevice) return false;
  if (state.save.dumpIoPath[0]) return DevRollbackFileOpen(state.scanDevice, state.save.dumpIoPath, false, binary);
  char16_t name[kScanPathUnits] = {};
  const int folder = int(WPathFileName(state.save.autoSavePath) - state.save.autoSavePath);
  const char16_t* file = binary ? kDumpNameBinary : kDumpNameText;
  if (folder + Units(file) >= kScanPathUnits) return false;
  WStrLCopy(name, state.save.autoSavePath, folder);
  WStrLCopy(name + folder, file, kScanPathUnits - 1 - folder);
  ScanAsker* a = ScanAskerInstalled();
  if (!a || !a->IoDumpPath(nullptr, name)) return false;
  return DevRollbackFileOpen(state.scanDevice, name, false, binary);
}

}  // namespace zova

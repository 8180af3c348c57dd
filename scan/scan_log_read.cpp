/*
 * Reads the [devscan] section of a saved scan log back into a DeviceScanState. ReadDevScanSection
 * walks the lines and hands each to ReadDevScanKey, which picks a reader by the key before the
 * equals sign. Plain settings go straight into the state; what the caller still has to apply or
 * check, such as device text and module states, collects in DevScanKeysRead. A refused value adds
 * a numbered message to keys.problems and reading goes on, so one damaged line does not cost the
 * rest of the log.
 */
#include <cstring>
#include <limits>

#include "base/command_ids.h"
#include "base/endian.h"
#include "base/format.h"
#include "base/parse.h"
#include "base/strings.h"
#include "scan/raw_ext_index.h"
#include "scan/scan_log.h"
#include "scan/scan_word_list.h"

namespace zova {
namespace {

// Positions beyond any device (2^46 sectors): a log that names one is
// damaged. Times the largest sector size, a bound value stays in 63 bits.
constexpr int64_t kMaxGridValue = int64_t(1) << 46;
constexpr uint32_t kMaxLogSectorBytes = 65536;
constexpr size_t kDeviceTextMax = 1023;
// One bit for each module kind; with 16 kinds this is 0xFFFF.
constexpr uint32_t kKindBits = (1u << kScanKindCount) - 1;

bool StartsWith(const char* line, const char* key) { return std::strncmp(line, key, std::strlen(key)) == 0; }

// The number is that of the last line read, or 0 without a reader. Text beyond the buffer is cut.
void Problem(DevScanKeysRead& keys, const TextReader* reader, const char* what) {
  char text[160];
  FormatNarrow(text, "line %u: %s", ArgRecord().u32(reader ? reader->linesRead : 0).ptr(what), int(sizeof text) - 1);
  keys.problems.emplace_back(text);
}

// Values land in fields back to back, 4 bytes for %l and 8 for %I, so size and the callers'
// offsets must follow the format. Text after the last value is tolerated, such as a closing quote.
bool Whole(const char* line, const char* format, uint8_t* fields, size_t size) {
  std::memset(fields, 0, size);
  return ParseFormatted(line, format, fields, size, false) == 0;
}

// Packs two halves into one word: 2 and 3 give 0x00020003. Bits of either part above 16 are lost.
uint32_t Version(uint32_t high, uint32_t low) { return (high << 16) | (low & 0xFFFF); }

bool InGrid(int64_t v) { return v >= 0 && v <= kMaxGridValue; }

void ReadRange(DeviceScanState& s, const char* line, DevScanKeysRead& keys, const TextReader* reader) {
  uint8_t f[16];
  // The quoted form is tried first, then the bare one; the ? stands for the dash between the
  // numbers.
  if (!Whole(line, "scan_range=\"%I?%I", f, sizeof f) && !Whole(line, "scan_range=%I?%I", f, sizeof f)) {
    Problem(keys, reader, "scan_range= is not two numbers, ignored");
    return;
  }
  const int64_t start = int64_t(LoadLe64(f));
  const int64_t end = int64_t(LoadLe64(f + 8));
  // The end is exclusive, so equal bounds are an empty range. Both checks precede the stores,
  // which keeps the old range when the line is refused.
  if (start < 0 || end <= start) {
    Problem(keys, reader, "scan_range= is empty or reversed, ignored");
    return;
  }
  s.run.rangeStartByte = start;
  s.run.rangeEndByte = end;
  keys.range = true;
}

void ReadTrack(DeviceScanState& s, const char* line, DevScanKeysRead& keys, const TextReader* reader) {
  uint8_t f[40];
  if (!Whole(line, "scan_ltrack=%l.%l:%l:%l.%l:%l:%I:%I", f, sizeof f)) {
    Problem(keys, reader, "scan_ltrack= is malformed, ignored");
    return;
  }
  DeviceScanTrack& t = s.track;
  t.version = Version(LoadLe32(f), LoadLe32(f + 4));
  t.accumulatedFlags = LoadLe32(f + 8);
  t.secondVersion = Version(LoadLe32(f + 12), LoadLe32(f + 16));
  t.buildStamp = LoadLe32(f + 20);
  t.foundTotal = int64_t(LoadLe64(f + 24));
  // The last value is kept as raw bytes, not as a number. Only 8 bytes remain at this offset, so
  // trackDigest must not be larger.
  std::memcpy(s.trackDigest.data(), f + 32, s.trackDigest.size());
}

void ReadTrackStart(DeviceScanState& s, const char* line, DevScanKeysRead& keys, const TextReader* reader) {
  uint8_t f[48];
  if (!Whole(line, "scan_ltrackorg=%l.%l:%I:%l:%l:%I:%I:%I", f, sizeof f)) {
    Problem(keys, reader, "scan_ltrackorg= is malformed, ignored");
    return;
  }
  DeviceScanTrack& t = s.track;
  t.startPartVersion = Version(LoadLe32(f), LoadLe32(f + 4));
  // This value is parsed as 64 bits but only its low half is kept, hence the next offset is 16,
  // not 12.
  t.startPartWord = LoadLe32(f + 8);
  t.startSelection = LoadLe32(f + 16);
  t.startFlags = LoadLe32(f + 20);
  t.startRangeStart = int64_t(LoadLe64(f + 24));
  t.startRangeEnd = int64_t(LoadLe64(f + 32));
  t.startBlock = int64_t(LoadLe64(f + 40));
}

// Takes the text after the equals sign, because two keys share this format. The number after set:
// must be present but is not stored.
void ReadGrid(DeviceScanState& s, const char* value, DevScanKeysRead& keys, const TextReader* reader, bool devscan) {
  uint8_t f[44];
  if (!Whole(value, "\"block:%I;inc:%I;first:%I;shift:%I;sec:%I;set:%l", f, sizeof f)) {
    Problem(keys, reader, "scan_state_sec= is malformed, ignored");
    return;
  }
  const int64_t block = int64_t(LoadLe64(f));
  const int64_t step = int64_t(LoadLe64(f + 8));
  const int64_t first = int64_t(LoadLe64(f + 16));
  const int64_t shift = int64_t(LoadLe64(f + 24));
  const int64_t position = int64_t(LoadLe64(f + 32));
  // The block size goes into 32 bits, so it has a tighter limit than the positions. All five are
  // checked before any is stored, so a bad line never leaves a half-changed grid.
  if (block < 0 || block > int64_t(UINT32_MAX) || !InGrid(step) || !InGrid(first) || !InGrid(shift) ||
      !InGrid(position)) {
    Problem(keys, reader, "scan_state_sec= holds a value out of bounds, ignored");
    return;
  }
  s.run.blockSectors = uint32_t(block);
  s.run.jumpStep = step;
  s.run.passFirst = first;
  s.run.passShift = shift;
  s.run.scanPosition = position;
  // Replaces all earlier flags. A step of 0 means a linear scan only under scan_state_sec=; under
  // scan_state= it sets no flag.
  s.run.scanFlags = devscan && step == 0 ? kScanFlagLinear : 0;
  keys.grid = true;
}

void ReadAutoSave(DeviceScanState& s, const char* line, DevScanKeysRead& keys, const TextReader* reader) {
  constexpr uint32_t kKeep = 0x02, kVerify = 0x04, kDump = 0x10, kDumpBinary = 0x20;
  uint8_t f[28];
  int64_t atStop, interval;
  int32_t spare;
  uint32_t flags = 0;
  // The longer form must be tried first, since the four-number format would also match the start
  // of a five-number line and take its values for the wrong fields.
  if (Whole(line, "scan_autosave=%I,%I,%l,%l,%l", f, sizeof f)) {
    // The older five numbers: the interval in two halves, no flag word.
    atStop = int64_t(LoadLe64(f));
    // Low half first: 1,2,3,4,5 gives an interval of 4 * 2^32 + 3 and a spare of 5. The second
    // number is dropped.
    interval = int64_t(uint64_t(LoadLe32(f + 20)) << 32 | LoadLe32(f + 16));
    spare = int32_t(LoadLe32(f + 24));
  } else if (Whole(line, "scan_autosave=%I,%I,%l,%l", f, 24)) {
    atStop = int64_t(LoadLe64(f));
    interval = int64_t(LoadLe64(f + 8));
    spare = int32_t(LoadLe32(f + 16));
    flags = LoadLe32(f + 20);
  } else {
    Problem(keys, reader, "scan_autosave= is malformed, ignored");
    return;
  }
  if (atStop < 0 || interval < 0 || spare < 0) {
    Problem(keys, reader, "scan_autosave= holds a negative value, ignored");
    return;
  }
  s.save.autoSaveAtStopFrom = atStop;
  s.save.autoSaveInterval = interval;
  s.save.autoSaveSpare = spare;
  // The older form leaves flags at 0, so it switches all four options off.
  s.save.autoSaveKeepPrevious = (flags & kKeep) != 0;
  s.save.autoSaveVerify = (flags & kVerify) != 0;
  s.save.dumpIoOnce = (flags & kDump) != 0;
  s.save.dumpIoBinary = (flags & kDumpBinary) != 0;
}

bool ReadInt(const char* line, const char* format, int32_t& out) {
  uint8_t f[4];
  if (!Whole(line, format, f, sizeof f)) return false;
  out = int32_t(LoadLe32(f));
  return true;
}

void ReadDevice(const char* value, DevScanKeysRead& keys) {
  char text[kDeviceTextMax + 1];
  const int n = QuotedStringCopy(text, value, int(kDeviceTextMax));
  // Set even when the copied text is empty: it records that the key was there. Doubled quotes in
  // the value become single ones in deviceText.
  keys.device = true;
  keys.deviceText.assign(text, size_t(n > 0 ? n : 0));
}

void ReadStartCommand(DeviceScanState& s, int32_t value) {
  static constexpr uint16_t kCommands[] = {kCmdScanOpenFocused, kCmdScanOpenFocusedParams, kCmdScanStart,
                                           kCmdScanStop, kCmdScanParameters};
  // The log counts commands from 1, so 3 selects kCmdScanStart. Other numbers leave windowCommand
  // as it was, without a message.
  if (value >= 1 && value <= int32_t(std::size(kCommands))) s.window.windowCommand = kCommands[value - 1];
}

}  // namespace

// Returns false only for an unknown key; a known key with a refused value still gives true. The
// line buffer may hold a later line afterwards, because word lists read their own continuations.
bool ReadDevScanKey(DeviceScanState& state, TextReader* reader, char* line, DevScanKeysRead& keys) {
  int32_t v = 0;
  if (StartsWith(line, "scan_dev=")) {
    ReadDevice(line + 9, keys);
  } else if (StartsWith(line, "scan_range=")) {
    ReadRange(state, line, keys, reader);
  } else if (StartsWith(line, "scan_ltrackorg=")) {
    ReadTrackStart(state, line, keys, reader);
  } else if (StartsWith(line, "scan_ltrack=")) {
    ReadTrack(state, line, keys, reader);
  } else if (StartsWith(line, "scan_lbps=")) {
    // The sign is checked before the cast, so a negative number cannot turn into a large unsigned
    // one.
    if (!ReadInt(line, "scan_lbps=%l", v) || v <= 0 || uint32_t(v) > kMaxLogSectorBytes)
      Problem(keys, reader, "scan_lbps= is no sector size, ignored");
    else
      keys.logSectorBytes = uint32_t(v);
  } else if (StartsWith(line, "scan_state_sec=")) {
    ReadGrid(state, line + 15, keys, reader, true);
  } else if (StartsWith(line, "scan_state=")) {
    ReadGrid(state, line + 11, keys, reader, false);
  } else if (StartsWith(line, "scan_modules=")) {
    if (!ReadInt(line, "scan_modules=%l", v)) {
      Problem(keys, reader, "scan_modules= is no number, ignored");
    } else {
      // Unlike other bad values this one is still used: 0xFFFFFFFF is reported and then stored as
      // 0xFFFF.
      if (uint32_t(v) & ~kKindBits) Problem(keys, reader, "scan_modules= names unknown kinds, they are dropped");
      state.modules.selectedModules = uint32_t(v) & kKindBits;
    }
  } else if (StartsWith(line, "scan_autosave=")) {
    ReadAutoSave(state, line, keys, reader);
  } else if (ScanLogReadWordList(reader, "module_flags=", line, kScanKindCount, state.modules.moduleFlags.data())) {
  } else if (ScanLogReadWordList(reader, "module_states=", line, kScanKindCount, keys.moduleStates.data())) {
    keys.moduleStatesRead = true;
  } else if (ScanLogReadWordList(reader, "expgrp=", line, kScanKindCount, keys.openPages.data())) {
    keys.openPagesRead = true;
  } else if (StartsWith(line, "modselected=")) {
    if (!ReadInt(line, "modselected=%l", v) || v < -1 || v >= kScanKindCount)
      Problem(keys, reader, "modselected= is no module kind, ignored");
    else {
      // -1 is valid and means no kind is selected, which also undoes an earlier modselected= line.
      keys.selectedKindRead = v >= 0;
      keys.selectedKind = v;
    }
  } else if (StartsWith(line, "volselected=")) {
    if (!ReadInt(line, "volselected=%l", v))
      Problem(keys, reader, "volselected= is no number, ignored");
    else {
      state.results.focusItem = v;
      keys.focusItemRead = true;
    }
  } else if (StartsWith(line, "volsortcol=")) {
    // The smallest 32-bit number is refused because the negation below would overflow.
    if (!ReadInt(line, "volsortcol=%l", v) || v == std::numeric_limits<int32_t>::min()) {
      Problem(keys, reader, "volsortcol= is no column, ignored");
    } else {
      // The sign carries the direction: -3 sorts descending by column 3.
      state.results.sortDescending = v < 0;
      state.results.sortMode = v < 0 ? -v : v;
    }
  } else if (ScanLogReadExtIndex(state, line, reader)) {
  } else if (StartsWith(line, "startcommand=")) {
    if (ReadInt(line, "startcommand=%l", v)) ReadStartCommand(state, v);
  } else {
    return false;
  }
  return true;
}

// On entry the section's header has already been read. On return at a following header, line still
// holds it, so the caller can go on from there.
void ReadDevScanSection(DeviceScanState& state, TextReader* reader, char* line, DevScanKeysRead& keys,
                        bool oldSearchLog) {
  line[0] = 0;
  bool inSection = ScanLogNextLine(reader, line);
  for (;;) {
    if (!inSection) {
      if (!StartsWith(line, kDevScanHeader)) return;
      // A second "[devscan]" section holds nothing this state can take.
      Problem(keys, reader, "a second [devscan] section, skipped");
      // Stops at the next header, which the loop then examines, so a third [devscan] is reported
      // and skipped too.
      while (ScanLogNextLine(reader, line)) {
      }
      continue;
    }
    ReadDevScanKey(state, reader, line, keys);
    // The three keys may come in any order. The return leaves line on the key that completed them,
    // with the rest of the section unread.
    if (oldSearchLog && keys.device && keys.range && keys.grid) return;
    // A list's continuation may have run into the next header.
    if (reader && reader->delimiter != 0 && line[0] == reader->delimiter) {
      inSection = false;
      continue;
    }
    // Emptied so that text of the line just handled cannot be taken for a header when the log
    // ends.
    line[0] = 0;
    inSection = ScanLogNextLine(reader, line);
  }
}

}  // namespace zova

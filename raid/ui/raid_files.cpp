/*
 * Moves a RAID definition between a set and a text file, with the dialogs and failure messages
 * around it. The loading entry points all end in one routine, which runs a section reader over an
 * open handle, lets the parser fill the set, then derives loader flags from the section that
 * follows. Saving picks a path, creates the file and writes the set. The path of the last
 * successful save is shared state: it is the first suggestion of both file dialogs, and loading
 * leaves it unchanged.
 */
#include "raid/ui/raid_files.h"

#include "base/dos_file.h"
#include "base/dos_open.h"
#include "base/dos_wide.h"
#include "base/message_ids.h"
#include "base/strings.h"
#include "base/text_reader.h"
#include "raid/definition.h"
#include "ui/file_dialog.h"
#include "ui/item_dialog.h"
#include "ui/message_box.h"

namespace zova {
namespace {

constexpr uint32_t kFlagsFileError = 0x20002;
constexpr uint32_t kReaderBytes = 512;
constexpr const char* kDevScanSection = "[devscan]";
constexpr const char* kRaidScanSection = "[raidscan]";
constexpr const char16_t* kDefaultFile = u"raidinfo.ini";

// The definition path of the run: empty before the first save, which
// starts from "raidinfo.ini".
char16_t g_definitionPath[kDevPathUnits] = {};

// Prefix match that ignores letter case by setting bit 0x20 on both sides, so "[DevScan]" matches
// "[devscan]". Text after the section name in the line is ignored.
bool StoppedAt(const char* line, const char* section) {
  for (size_t i = 0; section[i]; ++i)
    if ((line[i] | 0x20) != (section[i] | 0x20) || line[i] == 0) return false;
  return true;
}

// tellAbsent: a file that holds no definition is shown as such.
bool LoadRaid(View* owner, const char16_t* path, uint16_t handle, const char* section, bool closeAfter,
              bool writable, bool tellAbsent, RaidSet& set) {
  TextReader reader;
  char buffer[kReaderBytes];
  char line[kReaderBytes + 1] = {};
  if (!TextReaderOpenBuf(&reader, handle, buffer, 0, '[', kReaderBytes)) {
    // The reader is not closed on this path, so the handle has to be closed directly.
    if (closeAfter) DosCloseHandle(handle);
    return false;
  }
  TextReaderRewind(&reader, line);
  RaidReadOptions o;
  o.tellUser = owner != nullptr;
  o.baseFile = path;
  o.section = section;
  o.writable = writable;
  o.tellAbsent = tellAbsent;
  bool ok = RaidInfoRead(reader, line, o, set);
  if (ok) {
    const bool devScan = StoppedAt(line, kDevScanSection);
    // A calculated set of 3 members that stopped at "[devscan]" gets kRaidCalcLog without a
    // further search; with 1 member it gets kRaidDevScanFollows instead. The search for
    // "[raidscan]" runs only when the first test fails.
    if ((set.flags & kRaidCalculated) && set.MemberCount() > 1) {
      if (devScan || TextReaderFindSection(&reader, kRaidScanSection, line)) set.flags |= kRaidCalcLog;
    } else if (devScan) {
      set.flags |= kRaidDevScanFollows;
    }
  }
  if (!closeAfter) reader.handle = 0;  // the caller keeps the file open
  TextReaderClose(&reader);
  return ok;
}

}  // namespace

bool LoadRaidFromLog(View* owner, const char16_t* path, uint16_t handle, const char* section, bool closeAfter,
                     bool writable, RaidSet& set) {
  return LoadRaid(owner, path, handle, section, closeAfter, writable, false, set);
}

bool LoadRaidFromFile(View* owner, const char16_t* path, const char* section, bool writable, RaidSet& set) {
  const int handle = DosOpenWide(path, kDosModeRead);
  if (handle == kDosNoHandle) {
    // Shown even with a null owner, unlike the parser's messages, which tellUser turns off then.
    MsgBoxIdArg(owner, kMsgCouldNotOpen, TextPtr(path), kFlagsFileError | kDlgArgumentWide);
    return false;
  }
  return LoadRaid(owner, path, uint16_t(handle), section, true, writable, true, set);
}

bool LoadRaidDefinition(View* owner, bool writable, RaidSet& set) {
  char16_t path[kDevPathUnits] = {};
  WStrLCopy(path, g_definitionPath, kDevPathUnits - 1);
  if (!FileDialogRun(owner, path, "*.ini;*.log", kMsgLoadTitle, 0)) return false;
  return LoadRaidFromFile(owner, path, kRaidSection, writable, set);
}

bool SaveRaidDefinition(View* owner, RaidSet& set) {
  char16_t path[kDevPathUnits] = {};
  WStrLCopy(path, g_definitionPath[0] ? g_definitionPath : kDefaultFile, kDevPathUnits - 1);
  if (!FileDialogRun(owner, path, "*.ini", kMsgSaveTitle, kFileDlgSave)) return false;
  const int handle = DosCreateWide(path, 0);
  if (handle == kDosNoHandle) {
    MsgBoxIdArg(owner, kMsgCouldNotCreate, TextPtr(path), kFlagsFileError | kDlgArgumentWide);
    return false;
  }
  RaidWriteOptions o;
  o.baseFile = path;
  o.handle = uint16_t(handle);
  o.section = kRaidSection;
  o.rawPaths = true;
  const bool written = RaidInfoWrite(set, o) > 0;
  // Closed before the result is tested, so a failed write releases the handle too.
  DosCloseHandle(uint16_t(handle));
  if (!written) {
    MsgBoxIdArg(owner, kMsgCouldNotWriteTo, TextPtr(path), kFlagsFileError | kDlgArgumentWide);
    return false;
  }
  // Reached only after a successful write; a cancelled or failed save keeps the earlier path.
  WStrLCopy(g_definitionPath, path, kDevPathUnits - 1);
  return true;
}

}  // namespace zova

/*
 * Lets the user pick a disk, an image or a RAID set, and turns a chosen log file back into the
 * device it describes. The disk dialog runs in a loop, and cancelling a RAID dialog leads back to
 * it. A chosen file marked as a log is tried as a RAID definition first and as a scan log second;
 * if neither loads, the file itself stays the choice. The result is either a plain descriptor or a
 * RAID set, and a set that is just one whole disk is reduced to the plain form.
 */
#include "app/device_choice.h"

#include <cstring>
#include <memory>

#include "app/file_systems.h"
#include "app/select_disk.h"
#include "app/shell_settings.h"
#include "base/msgtext.h"
#include "base/parse.h"
#include "base/strings.h"
#include "base/text_reader.h"
#include "device/desc_release.h"
#include "device/descriptor_line.h"
#include "device/device_settings.h"
#include "device/enumerate.h"
#include "raid/definition.h"
#include "raid/ui/construct_dialog.h"
#include "raid/ui/raid_files.h"
#include "ui/message_box.h"

namespace zova {
namespace {

constexpr uint16_t kRequestWriteBits = kSelectForWriting | kSelectWriteGiven;
// Descriptor texts run up to 1023 characters.
constexpr uint32_t kLogLineBytes = 1024;
constexpr char kDevScanHeader[] = "[devscan]";
constexpr char kScanDevKey[] = "scan_dev=";

bool Starts(const char* line, const char* key) { return std::strncmp(line, key, std::strlen(key)) == 0; }

// What an old search log gives: its sector size and scanned size.
struct OldLogValues {
  uint32_t bps = kDefaultSectorBytes;
};

// True means that the line was a sector size line, even if its value was refused and the earlier
// one kept. Only powers of two pass: 512 & 511 is 0, but 1000 & 999 is 992.
bool ReadScanBps(const char* line, OldLogValues& values) {
  uint32_t bps = 0;
  if (ParseFormatted(line, "scan_bps=%l", &bps, sizeof bps, false) != 0) return false;
  if (bps >= kMinSectorBytes && bps <= kMaxSectorBytes && (bps & (bps - 1)) == 0) values.bps = bps;
  return true;
}

bool ReadScanRange(const char* line, int64_t& size) {
  int64_t range[2] = {};
  // The quoted form is tried first, then the bare one; a result of 0 means that the line matched.
  if (ParseFormatted(line, "scan_range=\"%I?%I\"", range, sizeof range, false) != 0 &&
      ParseFormatted(line, "scan_range=%I?%I", range, sizeof range, false) != 0)
    return false;
  size = range[1];
  return true;
}

bool DescribeFromLine(const char16_t* path, const char* value, bool write, DeviceDescriptor& d) {
  char text[kLogLineBytes];
  if (*value == '"')
    QuotedStringCopy(text, value, int(kLogLineBytes) - 1);
  else
    StrLCopyCount(text, value, int(kLogLineBytes) - 1);
  DeviceProber prober;
  // Two readings of the same text are tried, each from a blank descriptor, so nothing from a
  // failed first try remains in the second.
  d = DeviceDescriptor{};
  if (DevDescriptorFromText(&prober, d, path, text, true, write)) return true;
  d = DeviceDescriptor{};
  return DevDescriptorFromText(&prober, d, path, text, false, write);
}

// The lines of the section the reader stands in.
bool ReadDeviceLines(TextReader& reader, char* line, const char16_t* path, bool write, bool oldLog,
                     DeviceDescriptor& d) {
  bool found = false;
  OldLogValues old;
  while (TextReaderReadLine(&reader, line)) {
    if (Starts(line, kScanDevKey)) {
      // The call stands before the "or" so that it runs for each such line, even after one has
      // succeeded.
      found = DescribeFromLine(path, line + std::strlen(kScanDevKey), write, d) || found;
      continue;
    }
    // The first other line after a described device ends the search.
    if (found) return true;
    if (!oldLog) continue;
    int64_t size = 0;
    if (ReadScanBps(line, old)) continue;
    if (ReadScanRange(line, size)) {
      // An old log yields only a size: 1048576 bytes at 512 a sector make 2048 sectors. A sector
      // size line counts only if it came before this one; otherwise the default applies.
      DescMakeNullMember(d, old.bps, size > 0 ? size / old.bps : 0);
      return true;
    }
  }
  return found;
}

}  // namespace

// The first line decides the way: a scan header or an old search log is read from where the reader
// stands, and in other files the scan section is looked up first. False when no device could be
// described.
bool RestoreDeviceFromScanLog(View*, const char16_t* path, uint16_t handle, bool write, DeviceDescriptor& d) {
  TextReader reader;
  char buffer[kLogLineBytes];
  char line[kLogLineBytes + 1] = {};
  if (!TextReaderOpenBuf(&reader, handle, buffer, 0, '[', kLogLineBytes)) return false;
  TextReaderRewind(&reader, line);
  bool result = false;
  if (TextReaderReadLineEx(&reader, line, true)) {
    const bool devScan = std::strcmp(line, kDevScanHeader) == 0;
    const bool oldLog = !devScan && OpensOwnSearchLog(line);
    if (devScan || oldLog || TextReaderFindSection(&reader, kDevScanHeader, line))
      result = ReadDeviceLines(reader, line, path, write, oldLog, d);
  }
  reader.handle = 0;  // the handle stays the log descriptor's
  TextReaderClose(&reader);
  return result;
}

bool AddRaidDisk(View* owner, bool forWriting, DeviceDescriptor& out) {
  // The write bit is marked as given in both cases, so that reading is an explicit choice too.
  uint16_t request = forWriting ? kSelectForWriting | kSelectWriteGiven : kSelectWriteGiven;
  // Only a plain answer of 0 with a device of known size can become a member.
  return SelectDiskDialog(owner, &request, &out) && request == 0 && out.geometry.totalSectors > 0;
}

void RaidChoiceToPlain(DeviceChoice& choice) {
  RaidSet& set = choice.raidSet;
  if (set.MemberCount() != 1 || (set.flags & kRaidCalculated)) return;
  const DeviceListEntry& only = set.members[0];
  // The member must cover its whole disk with the set's sector size. Start 0 and size 1000 on a
  // disk of 1000 sectors is reduced; size 999 stays a set.
  if (only.start != 0 || only.size != only.descriptor.geometry.totalSectors ||
      only.descriptor.geometry.bytesPerSector != set.bytesPerSector)
    return;
  // Must come before the list is freed, because the entry lies inside it.
  choice.descriptor = only.descriptor;
  DevListFree(set);
}

bool RunSelectDeviceDialog(View* owner, DeviceChoice& choice, uint16_t* request, const RaidSet* preset) {
  uint16_t flags = *request;
  // RAID is offered by default when the caller asks for nothing beyond the write bits.
  if ((flags & ~kRequestWriteBits) == 0) flags |= kSelectOfferRaid;
  // An explicit write choice wins over the setting for logs; a RAID set is opened for writing only
  // on an explicit choice.
  const bool writeLogs = (flags & kSelectWriteGiven) ? (flags & kSelectForWriting) != 0
                                                     : DevSettings().devloadEditMode;
  const bool raidWrite = (flags & kSelectWriteGiven) && (flags & kSelectForWriting);
  for (;;) {
    // A fresh copy each round, since the dialog replaces it with its answer and the next round
    // needs the original flags.
    uint16_t answer = flags;
    if (!SelectDiskDialog(owner, &answer, &choice.descriptor)) return false;
    *request = answer;
    const bool calcAllowed = (flags & kSelectOpenCaption) != 0;
    bool showPartitions = Shell().showPartitions != 0;
    if (answer == kSelectOfferRaid) {
      if (!RaidDialogRun(owner, choice.raidSet, preset, raidWrite, calcAllowed, &showPartitions)) continue;
      // The dialog can turn the setting off here but not on.
      if (!showPartitions) Shell().showPartitions = 0;
      RaidChoiceToPlain(choice);
      return true;
    }
    // A set left from before must not remain beside a plain device.
    DevListFree(choice.raidSet);
    const DeviceDescriptor& file = choice.descriptor;
    if (answer == 0 && Shell().showPartitions && (flags & kSelectOfferRaid) && file.stateFileMarks[0]) {
      RaidSet loaded;
      if (LoadRaidFromLog(owner, file.widePath, file.imageHandle, kRaidSection, false, writeLogs && raidWrite,
                          loaded)) {
        // The reference above names this same descriptor, so its path and handle had to be used
        // before the release.
        DescRelease(choice.descriptor);
        choice.descriptor = DeviceDescriptor{};
        // The log of a RAID calculation opens as its calculation view.
        if (calcAllowed && loaded.MemberCount() > 1 && (loaded.flags & kRaidCalculated) &&
            (loaded.flags & kRaidCalcLog) && loaded.path[0]) {
          loaded.calcParams = std::make_unique<RaidCalcParams>();
          choice.raidSet = std::move(loaded);
          return true;
        }
        // The loaded set serves only as the dialog's preset and is released whatever the answer; a
        // cancel goes back to the disk dialog.
        const bool chosen = RaidDialogRun(owner, choice.raidSet, &loaded, raidWrite, calcAllowed, &showPartitions);
        DevListRelease(loaded);
        if (!chosen) continue;
        if (!showPartitions) Shell().showPartitions = 0;
        RaidChoiceToPlain(choice);
        return true;
      }
    }
    if (answer == 0 && Shell().showPartitions && file.stateFileMarks[1]) {
      DeviceDescriptor restored;
      if (RestoreDeviceFromScanLog(owner, file.widePath, file.imageHandle, writeLogs, restored)) {
        // The path is saved before the release because the restored device then takes the log
        // file's place.
        WStrLCopy(choice.logPath, file.widePath, kDevPathUnits - 1);
        DescRelease(choice.descriptor);
        choice.logFlag = 1;
        choice.descriptor = restored;
      }
    }
    return true;
  }
}

}  // namespace zova

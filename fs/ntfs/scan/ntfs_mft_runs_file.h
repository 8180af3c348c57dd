#pragma once
// The MFT-run file (mftruns.ini): the fragment table of an NTFS search with
// its list settings and one volume candidate, in a "[mftruns]" section
// (after a "[RAID]" section for a composite device). Written whole or not
// at all; read into a new table that the caller takes only when it loaded.
// Also the reading of the NTFS Search's scan log, with the same device
// check.
#include <cstdint>
#include <string>

#include "fs/ntfs/scan/ntfs_scan_log.h"
#include "fs/ntfs/scan/ntfs_scan_state.h"

namespace zova {

struct DeviceObject;
struct TextReader;

constexpr char kMftRunsHeader[] = "[mftruns]";
constexpr char16_t kMftRunsDefaultName[] = u"mftruns.ini";

// The file's text through the handle; true when every line was written.
bool MftRunsWrite(DeviceObject* device, const MftFragTable& table, const NtfsVolCandidate& candidate, uint16_t handle,
                  int64_t size, int64_t start);

enum class MftRunsFileResult { kDone, kNotCreated, kNotWritten, kNotOpened, kNoSection };
// Writes the file at the path; an old file there is replaced only by a
// whole new one.
MftRunsFileResult MftRunsSaveFile(const char16_t* path, DeviceObject* device, const MftFragTable& table,
                                  const NtfsVolCandidate& candidate, int64_t size, int64_t start);

struct MftRunsLoad {
  MftRunsSection section;       // section.state null: nothing read
  bool mftRunsSection = false;  // "[mftruns]", not an NTFS scan section
  bool otherDevice = false;     // the file names another device than the one given
};
// Finds "[mftruns]" or an NTFS scan section (keeping the first "[RAID]"
// section met for the device check) and reads its MFT-run keys.
MftRunsLoad LoadNtfsScanLog(TextReader* reader, char* line, uint32_t sectorBytes, DeviceObject* device);
MftRunsLoad MftRunsLoadFile(const char16_t* path, uint32_t sectorBytes, DeviceObject* device,
                            MftRunsFileResult& result);

// The NTFS Search's own scan log: its NTFS section (the first "[RAID]"
// section before it kept), and whether the file names another device than
// the one given; the loaded state's otherDevice says so too.
struct NtfsSearchLog {
  NtfsLogLoad load;
  bool otherDevice = false;
};
NtfsSearchLog NtfsSearchReadLog(TextReader* reader, char* line, uint32_t sectorBytes, DeviceObject* device);
NtfsSearchLog NtfsSearchLoadLogFile(const char16_t* path, uint32_t sectorBytes, DeviceObject* device,
                                    MftRunsFileResult& result);

}  // namespace zova

#pragma once
// The NTFS section of a scan log: the MFT fragments with their lists, the
// pseudo fragments, the INDX records, the start votes and the volume
// candidates of an NtfsScanState. "[ntfsscan3.1]" is written; the older
// headers are read too. A loaded section makes a new state, which replaces
// the old one only when the section was read; lines that do not parse are
// skipped and counted, and no count or index in the text sizes a table
// before the entries it announces have been read.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "fs/ntfs/scan/ntfs_scan_state.h"

namespace zova {

struct DeviceObject;
struct ScanModuleTrack;
struct TextReader;

// The header's version (major << 16 | minor), or 0 for no NTFS header.
uint32_t NtfsScanSectionVersion(const char* line);
// True when the line opens an NTFS section of any version.
bool IsNtfsScanSection(const char* line);

// withDevice (the NTFS Search's own file): the device as the section's
// reader checks it, a "[RAID]" section before the header for a composite
// device, else a "scan_dev=" line after it. A full scan's log describes its
// device once for all sections.
bool NtfsScanSaveLog(NtfsScanState& state, uint16_t handle, bool withDevice = false);
// The header with the device described as above.
bool NtfsWriteHeaderWithDevice(uint16_t handle, DeviceObject* device, const char* header);

constexpr char kRaidSectionHeader[] = "[RAID]";

struct NtfsLogLoad {
  std::unique_ptr<NtfsScanState> state;  // null: no section
  int32_t skippedLines = 0;              // lines of the section that were refused
  std::string deviceText;                // "scan_dev=", quotes removed
};
// What a full scan's module reads besides the search's keys: its track
// lines and the "blkv[r]=" lines of the structure table.
struct NtfsLogOwnerLines {
  ScanModuleTrack* track = nullptr;
  bool blocks = false;
  // The log's raw extension entries as the scan has them now: the raw-file
  // lists ("MFT_%l_ct=") are read only with it.
  const std::array<int32_t, 1024>* typeMap = nullptr;
};
// line holds the header (or the reader is searched for one); sectorBytes
// converts the oldest section's sectors.
NtfsLogLoad NtfsScanLoadLog(TextReader* reader, char* line, uint32_t sectorBytes, const NtfsLogOwnerLines& owner = {});

// The fragment table's keys: the list settings, "MFTRuns=", the lists of
// each fragment (the directory lists only with extraLists) and "MFTrest=".
bool NtfsScanWriteMftKeys(uint16_t handle, const MftFragTable& table, bool extraLists);

// What the section of an MFT-run file gives: the fragments and their list
// settings in a new state, the volume candidate and the device line.
struct MftRunsSection {
  std::unique_ptr<NtfsScanState> state;  // null: not read
  bool haveCandidate = false;
  NtfsVolCandidate candidate;
  std::string deviceText;  // "scan_dev=", quotes removed
  int32_t skippedLines = 0;
};
// Reads the MFT-run keys of the section the reader stands in; version 0
// for "[mftruns]", else that of the NTFS header.
MftRunsSection NtfsScanReadMftRunsSection(TextReader* reader, char* line, uint32_t sectorBytes, uint32_t version);

}  // namespace zova

/*
 * Writes an NTFS search's fragment table and volume candidate as a text section, and reads such a
 * section or an NTFS scan log back. A save writes through a durable file and counts as done only
 * when its commit succeeds. A load from a path opens the file, reads its first line and hands
 * reader and line buffer to a search for an accepted header, from which the section parser goes
 * on. A "[RAID]" section met on the way is held as text for the device comparison and freed before
 * the load returns.
 */
#include "fs/ntfs/scan/ntfs_mft_runs_file.h"

#include <cstring>
#include <functional>
#include <vector>

#include "base/dos_line.h"
#include "base/dos_open.h"
#include "base/dos_wide.h"
#include "base/durable_file.h"
#include "base/format.h"
#include "base/mem.h"
#include "base/message_ids.h"
#include "base/text_reader.h"
#include "device/device.h"
#include "raid/definition.h"
#include "scan/scan_state.h"

namespace zova {

namespace {

constexpr int kLineBytes = 600;
constexpr uint32_t kReaderBytes = 16384;

bool Line(uint16_t handle, const char* format, const ArgRecord& args) {
  char buffer[kLineBytes + 8];
  return DosWriteFormattedLine(handle, format, args, kLineBytes, buffer);
}

// Text after the prefix is ignored; a line shorter than the prefix ends the comparison at its
// terminator and does not match.
bool StartsWith(const char* line, const char* prefix) { return std::strncmp(line, prefix, std::strlen(prefix)) == 0; }

}  // namespace

bool MftRunsWrite(DeviceObject* device, const MftFragTable& table, const NtfsVolCandidate& c, uint16_t handle,
                  int64_t size, int64_t start) {
  if (!NtfsWriteHeaderWithDevice(handle, device, kMftRunsHeader)) return false;
  ArgRecord v;
  // The range comes from the parameters, not from c.start and c.size, and start goes before size
  // to suit the format. The casts write a coffs of -1 as 0xffffffff and a start of -1 as sixteen f
  // digits.
  v.u32(c.fileSize).u32(c.clusterSize).u32(c.indexSize).u32(uint32_t(c.coffs)).u64(uint64_t(start)).u64(uint64_t(size));
  return Line(handle, "volume=\"FILE:0x%lx; CLUS:0x%lx; INDX:0x%lx; coffs:0x%lx; start:0x%Ix; size:0x%Ix\"", v) &&
         NtfsScanWriteMftKeys(handle, table, false);
}

MftRunsFileResult MftRunsSaveFile(const char16_t* path, DeviceObject* device, const MftFragTable& table,
                                  const NtfsVolCandidate& candidate, int64_t size, int64_t start) {
  DurableFile file;
  if (!file.Create(path)) return MftRunsFileResult::kNotCreated;
  // Commit is reached only after every line was written; a failed commit gives the same result as
  // a failed line.
  if (!MftRunsWrite(device, table, candidate, file.Handle(), size, start) || !file.Commit())
    return MftRunsFileResult::kNotWritten;
  return MftRunsFileResult::kDone;
}

namespace {

// Finds a section the test accepts, at the current line or else from the
// start, keeping the first "[RAID]" section met on the way for the device
// check (freed by the caller).
bool FindSection(TextReader* reader, char* line, const std::function<bool()>& accepted, char*& raidText) {
  if (accepted()) return true;
  // The reader may stand anywhere when the search begins, so it goes back to the start to reach
  // sections already passed.
  TextReaderRewind(reader, line);
  while (TextReaderFindLine(reader, line)) {
    if (accepted()) return true;
    if (!raidText && StartsWith(line, kRaidSectionHeader)) {
      uint32_t size = 0;
      raidText = TextReaderReadAll(reader, line, &size);
      // Reading the whole "[RAID]" section can leave the next header in line, so it is tested here
      // before the next find moves past it.
      if (accepted()) return true;
    }
  }
  return false;
}

// Opens the file and runs read over it with its first line read.
void ReadFile(const char16_t* path, MftRunsFileResult& result, const std::function<bool(TextReader*, char*)>& read) {
  const int handle = DosOpenWide(path, 0);
  if (handle == kDosNoHandle) {
    result = MftRunsFileResult::kNotOpened;
    return;
  }
  TextReader reader{};
  std::vector<char> line(kReaderBytes + 1, 0);
  if (!TextReaderOpenBuf(&reader, uint16_t(handle), nullptr, kMsgMftRunsLoading, '[', kReaderBytes)) {
    result = MftRunsFileResult::kNoSection;
    return;
  }
  // FindSection tests the current line before it reads any, so the buffer must already hold one.
  TextReaderReadLineEx(&reader, line.data(), true);
  result = read(&reader, line.data()) ? MftRunsFileResult::kDone : MftRunsFileResult::kNoSection;
  TextReaderClose(&reader);
}

}  // namespace

MftRunsLoad LoadNtfsScanLog(TextReader* reader, char* line, uint32_t sectorBytes, DeviceObject* device) {
  MftRunsLoad out;
  if (!reader || !line) return out;
  char* raidText = nullptr;
  const auto accepted = [&] {
    // Set anew on each call, so the flag that remains belongs to the header the search stopped at.
    out.mftRunsSection = StartsWith(line, kMftRunsHeader);
    return out.mftRunsSection || NtfsScanSectionVersion(line) != 0;
  };
  if (FindSection(reader, line, accepted, raidText)) {
    const uint32_t version = out.mftRunsSection ? 0 : NtfsScanSectionVersion(line);
    out.section = NtfsScanReadMftRunsSection(reader, line, sectorBytes, version);
    if (device) out.otherDevice = !DevDescribeMatch(*device, raidText, out.section.deviceText.c_str());
  }
  // Needed after a failed search too, which may have kept a "[RAID]" text without finding its
  // section.
  MemFreeAndNil(raidText);
  return out;
}

MftRunsLoad MftRunsLoadFile(const char16_t* path, uint32_t sectorBytes, DeviceObject* device,
                            MftRunsFileResult& result) {
  MftRunsLoad out;
  ReadFile(path, result, [&](TextReader* reader, char* line) {
    out = LoadNtfsScanLog(reader, line, sectorBytes, device);
    return out.section.state != nullptr;
  });
  return out;
}

NtfsSearchLog NtfsSearchReadLog(TextReader* reader, char* line, uint32_t sectorBytes, DeviceObject* device) {
  NtfsSearchLog out;
  if (!reader || !line) return out;
  char* raidText = nullptr;
  if (FindSection(reader, line, [&] { return NtfsScanSectionVersion(line) != 0; }, raidText)) {
    out.load = NtfsScanLoadLog(reader, line, sectorBytes);
    // A section that gave no state is not compared, as the flag is also stored in the state.
    if (device && out.load.state) {
      out.otherDevice = !DevDescribeMatch(*device, raidText, out.load.deviceText.c_str());
      out.load.state->otherDevice = out.otherDevice;
    }
  }
  MemFreeAndNil(raidText);
  return out;
}

NtfsSearchLog NtfsSearchLoadLogFile(const char16_t* path, uint32_t sectorBytes, DeviceObject* device,
                                    MftRunsFileResult& result) {
  NtfsSearchLog out;
  ReadFile(path, result, [&](TextReader* reader, char* line) {
    out = NtfsSearchReadLog(reader, line, sectorBytes, device);
    return out.load.state != nullptr;
  });
  return out;
}

}  // namespace zova

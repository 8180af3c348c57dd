/*
 * Writes the MFT runs of a volume candidate to a text file and reads them back, from such a file
 * or from a whole scan log. Saving puts a device description first, then the section header, one
 * volume line and the run keys. Loading looks for a section header it accepts, remembers a RAID
 * description passed on the way, and compares the described device with the one given.
 */
#include "scan/fs/ntfs_mft_runs_file.h"

#include <cstring>
#include <vector>

#include "base/dos_line.h"
#include "base/dos_wide.h"
#include "base/dos_open.h"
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
constexpr char kRaidHeader[] = "[RAID]";

bool Line(uint16_t handle, const char* format, const ArgRecord& args) {
  char buffer[kLineBytes + 8];
  return DosWriteFormattedLine(handle, format, args, kLineBytes, buffer);
}

// Compares only the length of the prefix, so a header line may go on after its bracket.
bool StartsWith(const char* line, const char* prefix) { return std::strncmp(line, prefix, std::strlen(prefix)) == 0; }

}  // namespace

// A composite device is described in a RAID section of its own before the runs header, a plain one
// by a scan_dev line inside the runs section. Without a device neither is written. The first
// failed write ends the work with false.
bool MftRunsWrite(DeviceObject* device, const MftFragTable& table, const NtfsVolCandidate& c, uint16_t handle,
                  int64_t size, int64_t start) {
  const bool composite = DevHasRaidMembers(device);
  if (composite) {
    if (!RaidInfoWriteDev(*device, nullptr, handle, "scan_dev=", kRaidHeader, true)) return false;
    if (!DosWriteLine(handle, "", 0)) return false;
  }
  if (!DosWriteLine(handle, kMftRunsHeader, int(std::strlen(kMftRunsHeader)))) return false;
  if (device && !composite && !RaidInfoWriteDevPlain(*device, nullptr, handle, "scan_dev=", true)) return false;
  ArgRecord v;
  v.u32(c.fileSize).u32(c.clusterSize).u32(c.indexSize).u32(uint32_t(c.coffs)).u64(uint64_t(start)).u64(uint64_t(size));
  return Line(handle, "volume=\"FILE:0x%lx; CLUS:0x%lx; INDX:0x%lx; coffs:0x%lx; start:0x%Ix; size:0x%Ix\"", v) &&
         NtfsScanWriteMftKeys(handle, table, false);
}

MftRunsFileResult MftRunsSaveFile(const char16_t* path, DeviceObject* device, const MftFragTable& table,
                                  const NtfsVolCandidate& candidate, int64_t size, int64_t start) {
  DurableFile file;
  if (!file.Create(path)) return MftRunsFileResult::kNotCreated;
  // Commit runs only after everything was written; a failure of either gives kNotWritten.
  if (!MftRunsWrite(device, table, candidate, file.Handle(), size, start) || !file.Commit())
    return MftRunsFileResult::kNotWritten;
  return MftRunsFileResult::kDone;
}

MftRunsLoad LoadNtfsScanLog(TextReader* reader, char* line, uint32_t sectorBytes, DeviceObject* device) {
  MftRunsLoad out;
  if (!reader || !line) return out;
  char* raidText = nullptr;
  // Tests the header now in line and records which kind it was, so mftRunsSection reflects the
  // last line tested.
  const auto accepted = [&] {
    out.mftRunsSection = StartsWith(line, kMftRunsHeader);
    return out.mftRunsSection || NtfsScanSectionVersion(line) != 0;
  };
  // The caller may already stand on the wanted header. Only if not does the search rewind and
  // start from the front; a direct hit therefore leaves raidText null.
  bool found = accepted();
  if (!found) {
    TextReaderRewind(reader, line);
    while (!found && TextReaderFindLine(reader, line)) {
      found = accepted();
      if (!found && !raidText && StartsWith(line, kRaidHeader)) {
        uint32_t size = 0;
        raidText = TextReaderReadAll(reader, line, &size);
        // TextReaderReadAll was given the same line buffer, so its content is tested again before
        // the next search.
        found = accepted();
      }
    }
  }
  if (found) {
    // A runs section is read as version 0, which no accepted scan section has.
    const uint32_t version = out.mftRunsSection ? 0 : NtfsScanSectionVersion(line);
    out.section = NtfsScanReadMftRunsSection(reader, line, sectorBytes, version);
    if (device) out.otherDevice = !DevDescribeMatch(*device, raidText, out.section.deviceText.c_str());
  }
  MemFreeAndNil(raidText);
  return out;
}

MftRunsLoad MftRunsLoadFile(const char16_t* path, uint32_t sectorBytes, DeviceObject* device,
                            MftRunsFileResult& result) {
  MftRunsLoad out;
  const int handle = DosOpenWide(path, 0);
  if (handle == kDosNoHandle) {
    result = MftRunsFileResult::kNotOpened;
    return out;
  }
  TextReader reader{};
  std::vector<char> line(kReaderBytes + 1, 0);
  if (!TextReaderOpenBuf(&reader, uint16_t(handle), nullptr, kMsgMftRunsLoading, '[', kReaderBytes)) {
    result = MftRunsFileResult::kNoSection;
    return out;
  }
  TextReaderReadLineEx(&reader, line.data(), true);
  out = LoadNtfsScanLog(&reader, line.data(), sectorBytes, device);
  TextReaderClose(&reader);
  // The section's state decides success: a file that opens but yields no state counts as having no
  // section.
  result = out.section.state ? MftRunsFileResult::kDone : MftRunsFileResult::kNoSection;
  return out;
}

}  // namespace zova

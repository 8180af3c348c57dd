#pragma once
// fsdump: a volume's tree with the MD5 of each item, or one item's data,
// read through the same device layer, modules, readers and volume tree as
// the program, so that every file system is checked against the listings of
// independent tools in one form.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "volume/file_ref.h"
#include "volume/fs_module.h"
#include "volume/fs_volume.h"

namespace zova {

class DeviceScanState;
struct ScanResultItem;

enum class FsDumpCommand { List, Cat, Scan };

struct FsDumpOptions {
  std::string image;
  int64_t startSector = 0;
  uint32_t sectorBytes = 512;
  bool all = false;  // the fullest virtual assembly the file system offers
  FsDumpCommand command = FsDumpCommand::List;
  std::string path;  // of cat
  // scan: the scan kinds (0: as the Full Scan chooses them), and the result
  // to open (its line, from 1; 0: none) with list or cat.
  uint32_t scanKinds = 0;
  int32_t openResult = 0;
  FsDumpCommand openCommand = FsDumpCommand::List;
  // scan: the log saved automatically at the most frequent interval (a DOS
  // path; empty: no saving).
  std::string autoSavePath;
  // scan: the additional and rest results are listed too.
  bool foldedPages = false;
  // scan: the threads a block is examined with ("scanthreads="; 0: as the
  // machine's cores allow).
  int32_t scanThreads = 0;
};

// Exit codes.
constexpr int kFsDumpOk = 0;
constexpr int kFsDumpFailed = 1;   // no file system, no tree, no such item, a read failed
constexpr int kFsDumpUsage = 2;    // the command line or the image cannot be used

// False with the reason on a bad command line (argv[0] is the program).
bool ParseFsDumpArgs(int argc, const char* const* argv, FsDumpOptions& out, std::string& error);

// One item of the volume's tree as fsdump prints it.
struct DumpItem {
  bool folder = false;
  char state = '-';  // '-' allocated, '*' deleted, '?' found or guessed
  int64_t size = 0;
  std::string path;  // from the root with '/', streams as "file:stream"
  // Records the volume could not read (size: how many, path: what the
  // volume calls them): why, else empty.
  std::string unread;
  // Opens the item's data into the record; false when it has none.
  std::function<bool(FileRef&)> open;
};

// An opened volume.
struct DumpVolume {
  DeviceObject* device = nullptr;
  FsModule* module = nullptr;
  VolumeProbe probe;
  std::vector<uint8_t> params;
  std::unique_ptr<FsReader> reader;
  std::unique_ptr<FsVolume> volume;  // the tree over the reader, once walked
  int32_t resultIndex = -1;          // the scan result it was opened from; -1: none
};

// The volume found at a byte position: the first registered module, in type
// order, that recognises its boot record or superblock (a container: the
// first usable volume inside it); false when none does.
bool ProbeVolume(DeviceObject& device, int64_t position, DumpVolume& volume);

// The seam where the volume tree plugs in: every item of the opened volume
// as the panels show it after opening (a volume opened from a scan result
// assembled as the window's Open assembles it; with all, after the fullest
// virtual assembly), in any order, and the records it could not read. False
// when the tree cannot be built.
bool WalkVolumeTree(DumpVolume& volume, bool all, const std::function<void(DumpItem&&)>& visit);

// The hex MD5 of the data in ref, "-" when a read fails. A run of more
// than 64 MiB of zeros is hashed as its 8-byte length, and the MD5 then
// begins with "~": a sparse file's holes cost no time.
std::string DataMd5(const FileRef& ref);
// TYPE<TAB>STATE<TAB>SIZE<TAB>MD5<TAB>PATH of an item, its data read when it
// is no folder; unread records as "x<TAB>!<TAB>COUNT<TAB>-<TAB>NAME (WHY)".
std::string ItemLine(const DumpItem& item);
// Writes the data in ref; false when a read or the write failed.
bool CopyData(const FileRef& ref, std::FILE* out);

// What fsdump does with an opened volume: list its tree or write one item.
int DumpOpenedVolume(DumpVolume& volume, FsDumpCommand command, bool all, const std::string& path, std::FILE* out,
                     std::FILE* err);

// The short name fsdump gives a scan kind: "raw", "raid" or its file
// system's scanName; "" for a kind the program does not list.
const char* ScanKindName(int32_t kind);
// The scan kinds of a --kinds list ("raw,ntfs,..."); false on a name it
// does not know.
bool ParseScanKinds(const std::string& list, uint32_t& kinds);
// The full scan of the device as the Full Scan window runs it with default
// settings, through the installed scanners: one line per merged result
// (KIND, START_SECTOR, SECTORS, QUALITY, LABEL, tab-separated, best first),
// or the opened result's list or item. Questions take their default answer,
// written to err.
int FsDumpScan(const FsDumpOptions& options, DeviceObject& device, std::FILE* out, std::FILE* err);
// The scan of FsDumpScan run to its end and left in the device's scan-state
// link (the caller releases it); null, said on err, when it could not run.
DeviceScanState* FsDumpRunScan(const FsDumpOptions& options, DeviceObject& device, std::FILE* err);
// The merged result rows of a scan (headers left out), and the line of
// each as `scan` prints it.
std::vector<ScanResultItem*> FsDumpResultRows(DeviceScanState& state);
std::string FsDumpResultLine(const ScanResultItem& item, uint32_t sectorBytes);

// The whole program; messages go to err.
int FsDumpMain(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

}  // namespace zova

/*
 * Takes the tool from command line to exit code: the image is attached to a machine as a disk,
 * opened there as the first hard disk, and either scanned or probed at the start sector for one
 * volume to list or copy out. FsDumpMain brings up the machine, then DPMI, buffers and device
 * layer, and Dump does its work between that and the teardown. Listings and file data go to out,
 * messages to err, so the output can be compared or piped as it is.
 */
#include "tools/fsdump/fsdump.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/file_systems.h"
#include "app/language.h"
#include "base/dpmi.h"
#include "base/msgtext.h"
#include "device/conv_buffers.h"
#include "device/device.h"
#include "device/enumerate.h"
#include "device/layer.h"
#include "host/machine.h"
#include "host/machine_options.h"
#include "tools/fsdump/fsdump_questions.h"
#include "volume/fs_descriptor.h"

namespace zova {
namespace {

// The BIOS numbers hard disks from 0x80, so the single --disk given to the machine is looked up
// under this unit.
constexpr int32_t kFirstHardDisk = 0x80;
// Used both for the --drive option and for the DOS path of the log; the two must name the same
// drive.
constexpr char kLogDriveLetter = 'L';
// Top-level folders of the volume's own items ("$MetaData", "$Raw", ...).
constexpr const char* kOwnFolders = "/$";

int Say(std::FILE* err, const std::string& message, int code) {
  std::fprintf(err, "fsdump: %s\n", message.c_str());
  return code;
}

struct DeviceCloser {
  void operator()(DeviceObject* d) const { DevClose(d); }
};
using DevicePtr = std::unique_ptr<DeviceObject, DeviceCloser>;

// The image as the program's first hard disk, opened as the program opens
// a disk.
DevicePtr OpenImage() {
  DeviceDescriptor d;
  if (!DevDescribeUnit(d, DevInterface::Bios, kAccessChoiceAuto, kFirstHardDisk, kDevFlagDefaults)) return nullptr;
  return DevicePtr(DevOpen(d));
}

int List(DumpVolume& volume, bool all, std::FILE* out, std::FILE* err) {
  std::vector<DumpItem> items;
  if (!WalkVolumeTree(volume, all, [&](DumpItem&& item) { items.push_back(std::move(item)); }))
    return Say(err, "the volume tree is not available", kFsDumpFailed);
  // The comparison is by bytes, so "/B" is listed before "/a".
  std::sort(items.begin(), items.end(), [](const DumpItem& a, const DumpItem& b) { return a.path < b.path; });
  for (const DumpItem& item : items) std::fprintf(out, "%s\n", ItemLine(item).c_str());
  // A volume that shows none of the user's files says so; a found one
  // fails, an opened one may be an empty volume.
  const bool userFiles = std::any_of(items.begin(), items.end(), [](const DumpItem& item) {
    // Everything under a top-level name starting with "$" is left out, so a volume holding only
    // "/$Raw/x" counts as showing no files.
    return !item.folder && item.unread.empty() && !item.path.starts_with(kOwnFolders);
  });
  if (!userFiles) return Say(err, "the volume lists no files", volume.resultIndex >= 0 ? kFsDumpFailed : kFsDumpOk);
  return kFsDumpOk;
}

int Cat(DumpVolume& volume, const std::string& given, std::FILE* out, std::FILE* err) {
  // Paths are from the root, with or without the leading "/".
  const std::string path = given.starts_with('/') ? given : "/" + given;
  DumpItem found;
  bool seen = false;
  if (!WalkVolumeTree(volume, true, [&](DumpItem&& item) {
        // The visitor cannot stop the walk, so it runs to the end; the first item with the path is
        // kept and later ones of the same path are ignored.
        if (!seen && item.path == path) {
          found = std::move(item);
          seen = true;
        }
      }))
    return Say(err, "the volume tree is not available", kFsDumpFailed);
  if (!seen) return Say(err, "no such item: " + path, kFsDumpFailed);
  FileRef ref;
  // The middle test comes before the call because calling an empty std::function throws.
  if (found.folder || !found.open || !found.open(ref)) return Say(err, "no data: " + path, kFsDumpFailed);
  // The result is held so that ref is closed whether or not the copy succeeded.
  const bool copied = CopyData(ref, out);
  FileRefClose(ref);
  return copied ? kFsDumpOk : Say(err, "could not read all of " + path, kFsDumpFailed);
}

int Dump(const FsDumpOptions& o, std::FILE* out, std::FILE* err) {
  DevicePtr device = OpenImage();
  if (!device) return Say(err, "cannot open the image as a disk", kFsDumpUsage);
  const int64_t size = DevSizeBytes(*device);
  // With 1048576 bytes in blocks of 512 the last sector is 1048575 / 512 = 2047, so 2048 is
  // refused. The limit also keeps the byte position computed for the probe from overflowing.
  if (o.startSector > (size - 1) / int64_t(device->blockSize))
    return Say(err, "the start sector lies past the end of the image", kFsDumpUsage);
  // ProbeVolume tries registered modules, so they must be installed before it runs.
  InstallFileSystems();
  if (o.command == FsDumpCommand::Scan) {
    ScanModuleMakersInstall(ScanModuleMakerTable());
    return FsDumpScan(o, *device, out, err);
  }
  DumpVolume volume;
  if (!ProbeVolume(*device, o.startSector * int64_t(device->blockSize), volume))
    return Say(err, "no file system recognised", kFsDumpFailed);
  volume.reader =
      FsModuleCreateReader(*volume.module, *device, volume.params.empty() ? nullptr : volume.params.data());
  if (!volume.reader) return Say(err, "the file system's module could not open the volume", kFsDumpFailed);
  const int code = DumpOpenedVolume(volume, o.command, o.all, o.path, out, err);
  // The tree stands over the reader and is released first; the device, declared before both,
  // closes last.
  volume.volume.reset();
  volume.reader.reset();
  return code;
}

}  // namespace

int DumpOpenedVolume(DumpVolume& volume, FsDumpCommand command, bool all, const std::string& path, std::FILE* out,
                     std::FILE* err) {
  return command == FsDumpCommand::Cat ? Cat(volume, path, out, err) : List(volume, all, out, err);
}

int FsDumpMain(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  FsDumpOptions o;
  std::string error;
  if (!ParseFsDumpArgs(argc, argv, o, error)) return Say(err, error, kFsDumpUsage);
  const std::string disk = o.image + ",sector=" + std::to_string(o.sectorBytes);
  // This holds bare pointers, so disk and logDrive must outlive the ParseMachineOptions call; that
  // is why logDrive is declared outside the block that fills it.
  std::vector<const char*> words = {"fsdump", "--headless", "--disk", disk.c_str()};
  // The scan saves its log through DOS: the log's folder becomes a drive
  // of its own, so a path anywhere on the host lands where it was given.
  std::string logDrive;
  if (!o.autoSavePath.empty()) {
    // A bare "a.log" has no parent folder until it is made absolute. In /tmp/run it gives the
    // drive "L=/tmp/run" and the path "L:\a.log".
    const std::filesystem::path log = std::filesystem::absolute(o.autoSavePath);
    logDrive = std::string(1, kLogDriveLetter) + "=" + log.parent_path().string();
    words.insert(words.end(), {"--drive", logDrive.c_str()});
    o.autoSavePath = std::string(1, kLogDriveLetter) + ":\\" + log.filename().string();
  }
  MachineOptions options;
  if (!ParseMachineOptions(int(words.size()), words.data(), options, error)) return Say(err, error, kFsDumpUsage);
  Machine machine(std::move(options));
  if (!machine.attachDisks(error)) return Say(err, error, kFsDumpUsage);
  DpmiUnitInit();
  ConvBuffersCreate();
  DevLayerInit();
  // The questions on stderr in the program's own words.
  LoadBuiltinLanguage();
  SetMessageTextCallback(LookupMsgText);
  // Named so that it lives through the whole of Dump; an unnamed temporary would be gone at the
  // end of its own statement.
  const DefaultAnswers answers(err);
  // Dump has closed its device by the time it returns, so the device layer can be taken down next.
  const int code = Dump(o, out, err);
  DevLayerDone();
  ConvBuffersFree();
  return code;
}

}  // namespace zova

// fsdump scan: the full scan without a window, as the Full Scan window runs
// it with its default settings, and the merged results it finds.
#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "app/language.h"
#include "base/mem.h"
#include "base/message_ids.h"
#include "base/utf.h"
#include "device/transfer_size.h"
#include "fs/ext/ext_facts.h"
#include "fs/ext/ext_found_fields.h"
#include "scan/full_scan_loop.h"
#include "scan/merged_results.h"
#include "scan/scan_controller.h"
#include "scan/scan_entry.h"
#include "scan/scan_module.h"
#include "scan/scan_params.h"
#include "scan/scan_results_bridge.h"
#include "scan/scan_settings.h"
#include "scan/ui/scan_results_list.h"
#include "tools/fsdump/fsdump.h"
#include "volume/fs_module.h"
#include "volume/sector_range_reader.h"

namespace zova {
namespace {

// Capacity, in UTF-16 units, of the label and column buffers below. Message gives its UTF-8 buffer
// three bytes for each, the most that one UTF-16 unit can take.
constexpr int32_t kTextUnits = 256;
// Qualities up to 1000 are printed as numbers, and this value and above as "-". FsDumpResultLine
// reads the quality as an unsigned 16-bit number, so a stored -1 becomes 65535 and lands here too.
constexpr uint16_t kNoQuality = 1001;

int Say(std::FILE* err, const std::string& message, int code) {
  std::fprintf(err, "fsdump: %s\n", message.c_str());
  return code;
}

// Three bytes a unit hold the longest UTF-8 form of the text, and one more is kept out of the
// capacity passed on. A negative count from the conversion gives an empty string.
std::string Narrow(const char16_t* text, int32_t length) {
  std::string out(size_t(length) * 3 + 1, '\0');
  const int n = WideToUtf8(text, out.data(), length, int(out.size()) - 1);
  out.resize(size_t(std::max(n, 0)));
  return out;
}

// Line breaks in the message become spaces, because each question must stay on a single line of
// err.
std::string Message(uint16_t id) {
  char text[kTextUnits * 3] = {};
  GetMsgTextUtf8(text, id, int(sizeof text) - 1);
  std::string s = text;
  std::replace(s.begin(), s.end(), '\n', ' ');
  return s;
}

// The Scan Parameters and the raw-search question take their defaults
// (the given kinds replace the chosen ones), each said on err.
class HeadlessScanUi : public ScanControllerUi {
 public:
  HeadlessScanUi(std::FILE* err, uint32_t kinds, const std::string& autoSave)
      : err_(err), kinds_(kinds), autoSave_(autoSave) {
    // Registered for as long as the object lives. The destructor sets the pointer to null and does
    // not bring back an earlier one, so two of these must not overlap.
    SetScanControllerUi(this);
  }
  ~HeadlessScanUi() override { SetScanControllerUi(nullptr); }
  HeadlessScanUi(const HeadlessScanUi&) = delete;
  HeadlessScanUi& operator=(const HeadlessScanUi&) = delete;
  bool ParamsDialog(View*, DeviceScanState& state, View*, FullScanRequest& request) override {
    // A mask with one bit per scanner kind; 0 keeps the modules the request already has.
    if (kinds_) request.selectedModules = kinds_;
    if (!autoSave_.empty()) AutoSaveMostOften(state, request);
    std::fprintf(err_, "question: %s -> %s\n", Message(kMsgScanParamsTitle).c_str(), Message(kMsgScanButton).c_str());
    return true;
  }
  void Refused(View*, ScanRefusal why) override {
    std::fprintf(err_, "fsdump: %s\n",
                 Message(why == ScanRefusal::kOtherVolume ? kMsgScanOfOtherVolume : kMsgRaidCalcUnavailable).c_str());
  }

 private:
  // As the dialog's most frequent choice sets it.
  void AutoSaveMostOften(const DeviceScanState& state, FullScanRequest& request) const {
    Utf8ToWideN(autoSave_.c_str(), request.autoSavePath, -1, kScanRequestPathUnits - 1);
    const int64_t sb = state.sectorBytes ? state.sectorBytes : kScanDefaultSectorBytes;
    // The interval is in bytes. The integer division gives 0 when the range has fewer sectors than
    // the frequency count, and the lower bound then raises it to one sector.
    request.autoSaveInterval =
        std::max<int64_t>((request.lastSector - request.firstSector) / AutosaveFrequencyCount(0) * sb, sb);
  }

  std::FILE* err_;
  uint32_t kinds_;
  std::string autoSave_;
};

// Allocates the two buffers of the run. When this returns false one of them may already exist, so
// the caller must still release the scan state.
bool GiveBuffers(DeviceScanState& s) {
  const uint32_t chunk = s.scanDevice && s.scanDevice->blockSize
                             ? DevTransferChunkBytes(*s.scanDevice, s.sectorBytes)
                             : kScanBufferMinBytes;
  // The second buffer holds at least one device transfer and is never smaller than the scan
  // buffer. Without a device or a block size, the minimum size stands in for the transfer.
  s.run.auxBufferSize = std::max(chunk, s.run.scanBufferSize);
  s.run.scanBuffer = static_cast<uint8_t*>(MemAllocPages(s.run.scanBufferSize));
  s.run.auxBuffer = static_cast<uint8_t*>(MemAlloc(s.run.auxBufferSize));
  s.run.bufferFilled = 0;
  return s.run.scanBuffer && s.run.auxBuffer;
}

// Reads the range to its end; the memory question is answered Yes, one
// limit step at a time.
void RunToEnd(DeviceScanState& s, std::FILE* err) {
  s.run.readEnabled = true;
  for (;;) {
    // Set again on each pass, since the inner loop ends when a step takes the state out of
    // running.
    s.run.runState = ScanRunState::kRunning;
    while (s.run.runState == ScanRunState::kRunning) FullScanStep(s);
    const int64_t limit = ScanMemoryLimit();
    // Tells a memory stop from the end of the scan: it goes on only if a stop was noted, a limit
    // is set and the measured memory has reached it. A limit of 0 therefore never asks.
    if (!s.modules.memoryStopDone || limit == 0 || s.modules.measuredMemory < limit) break;
    std::fprintf(err, "question: %s -> Yes\n", Message(kMsgScanMemoryShort).c_str());
    // Raised from the larger of the two values, so that the measured memory lies below the new
    // limit. With a limit of 100, 130 measured and a step of 50, the new limit is 180. The stop
    // mark is then cleared, or the next end of the inner loop could be taken for another stop.
    ScanMemoryLimit() = std::max(limit, s.modules.measuredMemory) + kScanMemoryLimit;
    s.modules.memoryStopDone = false;
  }
  s.run.runState = ScanRunState::kIdle;
  FullScanRefreshModules(s, true, nullptr);
  // Slots can be empty or hold an inactive module; both are passed over. This comes before the
  // publishing and the row rebuild, which must be last because FsDumpResultRows reads the rows it
  // leaves.
  for (int32_t i = 0; i < s.modules.moduleSlotCount; ++i)
    if (ScanModuleBase* m = s.modules.moduleSlots[size_t(i)]; m && m->active) m->ClearChanged();
  ScanStatePublishResults(s);
  ScanRowsRebuild(s, true);
}

// ext's column holds block and inode sizes; its variant is what the
// item's superblocks make it.
const char* ExtKindOf(const ScanModuleBase& m, const ScanResultItem& item) {
  switch (ExtVariant(m.ItemField(item.itemNumber, kExtFoundVariant))) {
    case ExtVariant::kExt2:
      return "ext2";
    case ExtVariant::kExt3:
      return "ext3";
    case ExtVariant::kExt4:
      return "ext4";
    case ExtVariant::kUnknown:
      break;
  }
  // Reached for the unknown variant and for a stored number that matches none of the cases.
  return kExtFacts.scanName;
}

// The kind a scanner names in its file-system column ("1k:fat16": the last
// part), when it is one of the kinds fsdump prints; else the scanner's kind.
std::string KindOf(const ScanModuleBase& m, const ScanResultItem& item) {
  if (m.kind == kExtFacts.scanKind) return ExtKindOf(m, item);
  static constexpr const char* kNamed[] = {"raw",  "ntfs", "fat12", "fat16", "fat32", "exfat", "ext2",
                                           "ext3", "ext4", "hfs",   "refs",  "apfs",  "btrfs", "raid"};
  char16_t text[kTextUnits] = {};
  const int32_t n = m.FormatColumn(item, kScanColFileSystem, text, kTextUnits);
  std::string named = n > 0 ? Narrow(text, n) : std::string();
  // In "1k:fat16" the last colon is at 2, so the text from 3 on, "fat16", is kept. Text without a
  // colon is kept whole.
  named = named.substr(named.rfind(':') == std::string::npos ? 0 : named.rfind(':') + 1);
  // The names are compared in lower case. The unsigned char parameter matters, as tolower is
  // undefined for negative values other than EOF.
  std::transform(named.begin(), named.end(), named.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  for (const char* k : kNamed)
    if (named == k) return named;
  return ScanKindName(m.kind);
}

}  // namespace

// The owner must not be null and sectorBytes must not be 0; FsDumpResultRows drops rows without an
// owner.
std::string FsDumpResultLine(const ScanResultItem& item, uint32_t sectorBytes) {
  const ScanModuleBase& m = *item.owner;
  char16_t label[kTextUnits] = {};
  const int32_t n = m.FormatItemName(item.itemNumber, label, false, kTextUnits);
  const uint16_t quality = item.quality[0];
  // A start the scan could not tell is shown as unknown, not as sector 0.
  const std::string start = item.start < 0 ? std::string("-") : std::to_string(item.start / sectorBytes);
  // The size is rounded up to whole sectors while the start is rounded down: 1025 bytes at 512 a
  // sector give (1025 + 511) / 512 = 3.
  return KindOf(m, item) + "\t" + start + "\t" +
         std::to_string((item.size + sectorBytes - 1) / sectorBytes) + "\t" +
         (quality >= kNoQuality ? std::string("-") : std::to_string(quality)) + "\t" + Narrow(label, std::max(n, 0));
}

namespace {

// The raw result as the shell opens it: the device's raw pseudo-volume over
// a reader of the whole device, assembled from the scan.
int OpenRawResult(const FsDumpOptions& o, DeviceObject& device, std::FILE* out, std::FILE* err) {
  InstallDeviceScanResults();
  DumpVolume volume;
  volume.device = &device;
  volume.reader = std::make_unique<SectorRangeReader>(&device);
  // The fixed true stands where OpenResult passes o.all, so --all makes no difference to a raw
  // result.
  const int code = DumpOpenedVolume(volume, o.openCommand, true, o.path, out, err);
  // The volume and its reader go before the scan results are removed. Left to the end of the
  // scope, they would outlive the results they were opened with.
  volume.volume.reset();
  volume.reader.reset();
  RemoveDeviceScanResults();
  return code;
}

// Result N as the window's Open opens it.
int OpenResult(const FsDumpOptions& o, DeviceObject& device, ScanResultItem& item, std::FILE* out, std::FILE* err) {
  ScanModuleBase& m = *item.owner;
  bool incomplete = false;
  if (!m.OpenResult(item.itemNumber, false, incomplete))
    return Say(err, "result " + std::to_string(o.openResult) + " cannot be opened", kFsDumpFailed);
  // Leaves before the module lookup, which a raw result does not need. The item number is not
  // handed on, so the raw volume is the same whichever raw line was chosen.
  if (m.kind == kScanKindRaw) return OpenRawResult(o, device, out, err);
  FsModule* fs = FsModuleOf(FsTypeCode(m.fsType));
  bool changed = false;
  if (!fs || !FsModuleOpenScanResult(*fs, device, &m, false, item.itemNumber, false, changed))
    return Say(err, "no file-system module opens result " + std::to_string(o.openResult), kFsDumpFailed);
  DumpVolume volume;
  volume.device = &device;
  volume.module = fs;
  volume.resultIndex = item.itemNumber;
  // The call above fills the module's own parameter record. The volume gets a copy of those bytes,
  // and the reader is made from that copy, or from null when there are none.
  const auto* record = static_cast<const uint8_t*>(fs->params);
  if (record) volume.params.assign(record, record + fs->paramsSize);
  volume.reader = FsModuleCreateReader(*fs, device, volume.params.empty() ? nullptr : volume.params.data());
  // Returns before the scan results are installed, so there is nothing to remove on this path.
  if (!volume.reader) return Say(err, "the file system's module could not open the volume", kFsDumpFailed);
  // As in the program, the volume sees the device's scan (its found pages).
  InstallDeviceScanResults();
  const int code = DumpOpenedVolume(volume, o.openCommand, o.all, o.path, out, err);
  volume.volume.reset();
  volume.reader.reset();
  RemoveDeviceScanResults();
  return code;
}

constexpr uint16_t kAllResultPages = 0x7;  // main, additional and rest results

}  // namespace

// On success the scan state stays with the device, and the caller must end it with
// DevScanReleaseResults once done with the rows. Null means that the reason was already written to
// err and nothing is left to release.
DeviceScanState* FsDumpRunScan(const FsDumpOptions& o, DeviceObject& device, std::FILE* err) {
  // Must exist before the preparation starts, as that is what asks for the parameters.
  HeadlessScanUi ui(err, o.scanKinds, o.autoSavePath);
  ScanSettingsInForce().scanThreads = o.scanThreads;
  if (!DevScanPrepare(nullptr, device, nullptr, o.startSector, -1, 0, 0)) {
    Say(err, "the scan could not be prepared", kFsDumpFailed);
    return nullptr;
  }
  DeviceScanState* s = DeviceScanStateOf(device);
  if (!s || !GiveBuffers(*s)) {
    DevScanReleaseResults(device);
    Say(err, "no memory for the scan", kFsDumpFailed);
    return nullptr;
  }
  RunToEnd(*s, err);
  if (o.foldedPages) {
    // As a user who unfolds the additional and rest results sees them.
    for (int32_t i = 0; i < s->modules.moduleSlotCount; ++i)
      if (ScanModuleBase* m = s->modules.moduleSlots[size_t(i)]) m->openPages = kAllResultPages;
    // RunToEnd built the rows with the pages as they were then; the newly opened ones show up only
    // after another rebuild.
    ScanRowsRebuild(*s, true);
  }
  return s;
}

// The position in this list, counted from 1, is the number --open takes, so listing and opening
// must both use it. Header rows and rows without an owner get no number.
std::vector<ScanResultItem*> FsDumpResultRows(DeviceScanState& s) {
  std::vector<ScanResultItem*> results;
  for (int32_t row = 0; row < s.results.resultRowCount; ++row)
    if (ScanResultItem* item = ScanRowItem(s, row); item && !item->header && item->owner) results.push_back(item);
  return results;
}

int FsDumpScan(const FsDumpOptions& o, DeviceObject& device, std::FILE* out, std::FILE* err) {
  DeviceScanState* s = FsDumpRunScan(o, device, err);
  if (!s) return kFsDumpFailed;
  const std::vector<ScanResultItem*> results = FsDumpResultRows(*s);
  int code = kFsDumpOk;
  // 0 means list the results. A negative number turns into a huge size_t in the next test and is
  // refused like one beyond the end.
  if (o.openResult == 0) {
    for (const ScanResultItem* item : results)
      std::fprintf(out, "%s\n", FsDumpResultLine(*item, s->sectorBytes).c_str());
  } else if (size_t(o.openResult) > results.size()) {
    code = Say(err, "no result " + std::to_string(o.openResult) + " (the scan found " +
                        std::to_string(results.size()) + ")",
               kFsDumpFailed);
  } else {
    code = OpenResult(o, device, *results[size_t(o.openResult - 1)], out, err);
  }
  // Reached after a failed open as well. It has to follow the last use of the result pointers,
  // which refer to items of this scan.
  DevScanReleaseResults(device);
  return code;
}

}  // namespace zova

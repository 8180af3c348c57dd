#pragma once
// The track records that travel with scan results: which versions and build
// wrote them, how much was found, the parameters the scan started with, the
// flags of everything unusual that happened to them, and a salted digest
// that reveals a log edited by hand. Also the schedule of the scanners'
// volume calculations while the scan runs.
#include <array>
#include <cstddef>
#include <cstdint>

namespace zova {

class DeviceScanState;
class ScanModuleBase;
struct ScanTable;

// The flag bits of the tracks and their pending words.
constexpr uint32_t kTrackNoTrack = 0x01;          // the loaded log had no track
constexpr uint32_t kTrackDigestMismatch = 0x02;   // edited or damaged
constexpr uint32_t kTrackFoundDiffers = 0x04;
constexpr uint32_t kTrackParamsMismatch = 0x08;
constexpr uint32_t kTrackOtherDevice = 0x10;
constexpr uint32_t kTrackNewScan = 0x20;
constexpr uint32_t kTrackLoaded = 0x40;
constexpr uint32_t kTrackNewerVersion = 0x80;
constexpr uint32_t kTrackOlderVersion = 0x100;
constexpr uint32_t kTrackOtherBuild = 0x200;

constexpr uint32_t kTrackVersion = 0x10001;  // 1.1

using TrackDigest = std::array<uint8_t, 8>;

// 80 bytes as the digest sees them (little-endian, in this order).
struct DeviceScanTrack {
  uint32_t version = 0;
  uint32_t accumulatedFlags = 0;
  uint32_t secondVersion = 0;
  uint32_t buildStamp = 0;
  int64_t foundTotal = 0;
  uint32_t startPartVersion = 0;
  uint32_t startPartWord = 0;
  uint32_t startSelection = 0;
  uint32_t startFlags = 0;
  int64_t startRangeStart = 0;
  int64_t startRangeEnd = 0;
  int64_t startBlock = 0;
  int64_t stepBytes = 0;
  int64_t positionBytes = 0;
};
constexpr size_t kDeviceScanTrackBytes = 80;

// The digest covers the 40 bytes before the digest field.
struct ScanModuleTrack {
  uint32_t dataVersion = 0;
  uint32_t accumulatedFlags = 0;
  uint32_t sectionVersion = 0;
  uint32_t buildStamp = 0;
  int64_t foundCount = 0;
  uint32_t startPartVersion = 0;
  uint32_t startPartBuild = 0;  // 0: start part not filled
  uint32_t startPartWord = 0;
  uint32_t reserved = 0;
  TrackDigest digest = {};
};
constexpr size_t kScanModuleTrackDigestedBytes = 40;

// The running program's build; any number that changes between builds.
uint32_t ScanBuildStamp();

TrackDigest ScanTrackDigest(const DeviceScanTrack& track);
TrackDigest ScanTrackDigestShort(const ScanModuleTrack& track);

// Folds the module's pending flags into its track; renews the track when
// anything changed.
void ScanTrackUpdate(ScanModuleBase& module);
// The same for the state's track, after every module's.
void ScanStateTrackUpdate(DeviceScanState& state);
// After a load: marks the module's track absent, foreign or out of step;
// ORs 1 (older section) or 2 (newer) into the loader's word.
void ScanModuleTrackCheck(ScanModuleBase& module, uint32_t& loadWord);

// The track lines of a module section; false as soon as one line fails.
bool ScanLogWriteModuleTrack(uint16_t handle, const ScanModuleTrack& track);
// True when the whole line was a "scan_modltrack=" or "scan_modltrackorg="
// line; its fields are then stored.
bool ScanLogReadModuleTrack(const char* line, ScanModuleTrack& track);

// Calculation modes and option bits handed to a calculation pass.
constexpr int32_t kCalcModePartial = 1;
constexpr int32_t kCalcModeComplete = 3;
constexpr uint32_t kCalcOptFsStructures = 0x02;
constexpr uint32_t kCalcOptRawSignatures = 0x04;
constexpr uint32_t kCalcOptMilestone = 0x20;  // a span multiple worth a thorough pass
constexpr uint32_t kCalcOptDuringScan = 0x40;

// The calculation span of the state's range; -1 ("no span") for an empty
// range. doubled: the span was doubled at least once.
int64_t ScanCalcSpan(const DeviceScanState& state, bool& doubled);
// True when the module should calculate now, with the mode and options for
// its pass. table may be null; foundCount -1 is none.
bool ScanModuleCheckCalcDue(ScanModuleBase& module, const ScanTable* table, int32_t& mode, uint32_t& options,
                            int64_t foundCount);
// A complete calculation with nothing to calculate: the scanned part counts
// as calculated.
void ScanModuleTakeRange(ScanModuleBase& module, int32_t mode);

}  // namespace zova

#pragma once
// What the FAT engine asks the user while it checks the parameters of a
// volume and chooses its FAT copy. The boxes are the ui part's, installed at
// start-up; without them every question is declined, which leaves the
// record as it was.
#include <cstdint>

#include "fs/fat/fat_params.h"
#include "volume/params_answers.h"

namespace zova {

class View;

// The values the parameters dialog edits.
struct FatParamsDialogData {
  uint32_t fileSystem = 0;  // "FAT12", "FAT16", "FAT32", "ExFAT"
  uint16_t bytesPerSector = 0;
  uint16_t sectorsPerCluster = 0;
  uint32_t rootEntries = 0;
  int64_t totalSectors = 0;
  uint32_t firstDataSector = 0;
  uint32_t rootCluster = 0;
  int64_t startOffset = 0;
  uint32_t startUnit = 0;  // 0 device blocks (LBA), 1 bytes
  uint32_t fatTables = 0;  // the FAT use mode
  uint32_t reservedSectors = 0;
  uint16_t fatCount = 0;
  uint32_t sectorsPerFat = 0;
};

constexpr uint32_t kFatStartInBlocks = 0;
constexpr uint32_t kFatStartInBytes = 1;

// What the "FAT Tables Use Settings" dialog shows, and what the user chose.
struct FatTablesChoice {
  uint32_t tableBytes = 0;
  uint32_t tableCount = 0;  // at most 2
  const FatTableTestStats* stats = nullptr;
  bool checkEnabled = false;  // FAT16 and FAT32
  uint32_t selected = 0;      // in/out: a table, or tableCount for none
  bool check = false;         // in/out: "check (do not use bad sectors)"
};

// The choices of the virtual-FS assembly question, in the order shown (the
// value is the row); kCancel and kAdvanced are the box's other answers:
// with kAdvanced the FAT copy that chains are read from is chosen first,
// then the question comes again.
enum class FatAssemblyChoice { kContinue = 0, kRescan = 1, kQuick = 2, kFullScan = 3, kCancel = 4, kAdvanced = 5 };
constexpr int32_t kFatAssemblyRows = 4;
// The caption of the full-scan row, from what the device scan holds.
enum class FatFullScanText { kFullVolumeScan, kContinueScan, kOtherResults };
struct FatAssemblyChoices {
  bool enabled[kFatAssemblyRows] = {};  // continue, rescan, quick, full scan
  FatAssemblyChoice preset = FatAssemblyChoice::kQuick;
  // A scan found directories of the volume: the quick choice takes them in
  // ("Default virtual FS (include found results)").
  bool foundResults = false;
  FatFullScanText fullScanText = FatFullScanText::kFullVolumeScan;
};

class FatQuestions {
 public:
  virtual ~FatQuestions() = default;
  // True on OK with data changed as the user left it.
  virtual bool ParamsDialog(View* owner, FatParamsDialogData& data) = 0;
  // A message with OK; argument for the messages that format one.
  virtual void Notice(View* owner, uint16_t message, int64_t argument) = 0;
  // "Volume does not fit into device."
  virtual FitAnswer VolumeDoesNotFit(View* owner) = 0;
  // A problem with the parameters. offerDetection: the choice between "Auto
  // detect FS parameters" and "Continue with these parameters",
  // preselected on Continue with preferContinue; else the text with "Do you
  // wish to continue anyway?" when continuing is allowed, or OK alone.
  virtual ParamsAnswer Problem(View* owner, uint16_t message, bool offerDetection, bool preferContinue,
                               bool allowContinue) = 0;
  virtual bool TablesDialog(View* owner, FatTablesChoice& choice) = 0;
  // "Assemble Virtual FS" with OK, Advanced and Cancel; without a box the
  // preset choice is taken.
  virtual FatAssemblyChoice AssemblyQuestion(View* /*owner*/, const FatAssemblyChoices& choices) {
    return choices.preset;
  }
};

// null: the default that declines everything.
void SetFatQuestions(FatQuestions* questions);
FatQuestions& FatAsk();

}  // namespace zova

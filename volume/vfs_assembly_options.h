#pragma once
// How a volume assembles its virtual file system: the options record the
// volume fills (VolumeGetVfsOptions) before an assembly and the open-volume
// mode question edits, and the state a volume keeps between assemblies.
#include <cstdint>
#include <memory>

#include "base/msgtext.h"

namespace zova {

class FsFragmentSelection;
class ScanModule;
class VolumePanel;

// Where a volume keeps its fragment selection; empty when it holds none.
using FragmentSelectionSlot = std::unique_ptr<FsFragmentSelection>;

// The found-results level when the options give none.
constexpr int32_t kVfsDefaultFoundLevel = 556;

// Flags of the open-volume mode question.
constexpr uint32_t kOpenModeQuick = 0x1;     // no dialog
constexpr uint32_t kOpenModePureOnly = 0x2;  // the file system's own results only
constexpr uint32_t kOpenModeOfferScan = 0x4;

// The open-volume modes.
enum class VfsOpenMode : int32_t {
  PureResults = 0,  // no found results; the fragment selection is dropped
  Default = 1,      // found results at the default level
  Custom = 2,       // the fragments chosen in the fragments dialog
  Scan = 3,         // no assembly: a device scan instead
};

struct VfsAssemblyState {
  uint8_t resultsPresent = 0;
  uint8_t wholeDeviceCovered = 0;
  int32_t foundLevel = 0;
  int32_t levelMask = 0;
  int32_t chosenMode = 0;
  uint8_t optionBit = 0;
  uint8_t fragmentsChosen = 0;
};

struct VfsAssemblyOptions {
  VolumePanel* volume = nullptr;
  uint8_t pureResultsAvailable = 0;  // the file system's own metadata can be read
  const TextArg* extraCaptions = nullptr;
  int32_t extraCount = 0;
  const TextArg* checkBoxCaptions = nullptr;
  int32_t checkBoxCount = 0;
  uint8_t checkBoxesWithPureResults = 0;
  const void* params = nullptr;  // the scan-result key
  int64_t firstKey = 0;          // the volume's start (byte position)
  int64_t secondKey = 0;
  ScanModule* scanModule = nullptr;  // null without usable results
  const void* fragmentTable = nullptr;  // that module's found fragments
  int32_t scanKind = 0;
  FragmentSelectionSlot* selection = nullptr;  // the volume's, or null when it keeps none
  VfsAssemblyState* state = nullptr;
  int32_t defaultLevel = 0;  // 0: kVfsDefaultFoundLevel
  int32_t foundViewMode = 0;
  int32_t selectionWord1 = 0;
  int32_t selectionWord2 = 0;
  uint8_t fragmentTree = 0;
  int32_t chosenExtra = 0;
  int32_t chosenCheckBoxes = 0;
  uint8_t quickAssembly = 0;
};

}  // namespace zova

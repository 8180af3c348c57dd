#pragma once
// The fragment-class controls of the open-volume mode dialog: a one-line
// gauge of how much of the found fragments the chosen classes take in, with
// "--" and "++" buttons that step the chosen classes down and up a fixed
// ladder (the best, correct, related, unknown, extraneous). The chosen
// classes become the class mask of the fragment selection the volume builds.
#include <cstdint>

#include "ui/item_dialog.h"

namespace zova {

class Button;
class SegmentBar;

// Modes of the question, as bits of the enabled-modes mask.
constexpr int32_t kClassModeQuick = 0;
constexpr int32_t kClassModeDefault = 1;
constexpr int32_t kClassModeCustom = 2;
constexpr int32_t kClassModeScan = 3;

// What the volume knows of its fragments.
struct FsFragmentUse {
  bool hasResults = false;
  uint32_t available = 0;  // the classes that exist; 0: all
};

struct FsFragmentClassState {
  ItemRecord* items = nullptr;
  const FsFragmentUse* use = nullptr;
  Button* down = nullptr;
  Button* up = nullptr;
  uint32_t defaultClasses = 0x22C;
  uint32_t enabledModes = 0;
  int32_t mode = 0;
  uint32_t chosen = 0;
  int32_t gauge[3] = {};  // first, second, third, 0-100
  bool canStepDown = false;
  bool canStepUp = false;
  bool changed = false;
  int32_t gaugeOwnerItem = -1;  // the page item that holds the gauge; -1 the dialog
  int32_t modeItem = -1;        // the mode cluster's item; -1 none
  int32_t gaugeItem = 0;        // the custom area's item; <= 0 none
  ItemHook chained = nullptr;   // called first, with its own data word
  uintptr_t chainedData = 0;
  SegmentBar* bar = nullptr;
};

// Recomputes the gauge values and the two step flags.
void FsFragmentClassGauge(FsFragmentClassState& state);
// "--" and "++" on the state's chosen classes and mode (no controls).
void FsFragmentClassStepDown(FsFragmentClassState& state);
void FsFragmentClassStepUp(FsFragmentClassState& state);
// The mode cluster chose v; true when the dialog is to end at once (scan).
bool FsFragmentClassModeChosen(FsFragmentClassState& state, int32_t v);

// The item-dialog hook, with the state's address as the header's hook data.
void FsFragmentClassControlsEvent(Dialog* dialog, UiEvent& event, ItemRecord* items);
// Creates the gauge and the buttons for the custom-area request of the gauge item.
void FsFragmentClassControlsCreate(Dialog* dialog, FsFragmentClassState& state, const UiEvent& event);
// Brings the controls in line with the state.
void FsFragmentsDialogSync(Dialog* dialog, FsFragmentClassState& state);

}  // namespace zova

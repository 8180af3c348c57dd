#pragma once
// The Copy Sectors dialog: what is copied from where to where, the range,
// and on its second page the copy log, its use, the source device's I/O
// parameters, the direction and the continue offset. It edits the bound
// record in place and opens the chosen devices, files and objects into it.
#include <cstdint>

#include "base/command_ids.h"
#include "copy/copy_params.h"
#include "ui/dialog.h"

namespace zova {

class Button;
class Cluster;
class InputLine;
class StaticText;
class TabBar;
struct CopyParamsFileValues;

constexpr int32_t kCopyPageSides = 0;
constexpr int32_t kCopyPageParameters = 1;

class CopySectorsDialog : public Dialog {
 public:
  CopySectorsDialog();

  void OnEvent(UiEvent& event) override;
  bool CommandAllowed(uint16_t command) override;
  // The record the dialog edits; its controls are filled from it.
  void Bind(CopyParams& p);

  // The checks before OK; complete adds the questions right before a copy,
  // apply takes the second page and the destination start into the record.
  bool CopyDialogValidate(bool complete, bool apply);
  bool CopyDialogValidateSource();
  bool CopyDialogPrepareLog();
  bool CopyDialogUseLog(bool showStatistics);
  bool CopyDialogApplyLogChoice(bool autoStart);
  void CopyDialogUpdateContinue(bool force);
  void ShowPage(int32_t page);
  // Loads the copy parameters file named at start-up; true when the copy is
  // to start at once, without the dialog.
  bool LoadPreset(const char* presetfile);
  bool LoadParamsFile(const char16_t* path);

  CopyParams* record = nullptr;
  TabBar* pages = nullptr;
  StaticText* sourceName = nullptr;
  StaticText* startLabel = nullptr;
  StaticText* countLabel = nullptr;
  StaticText* endLabel = nullptr;
  InputLine* startField = nullptr;
  InputLine* countField = nullptr;
  InputLine* endField = nullptr;
  StaticText* sizeText = nullptr;
  Button* editorButton = nullptr;
  Button* selectionButton = nullptr;
  StaticText* destName = nullptr;
  StaticText* destStartLabel = nullptr;
  InputLine* destStartField = nullptr;
  Button* splitButton = nullptr;
  Cluster* logBox = nullptr;
  InputLine* logName = nullptr;
  InputLine* intervalField = nullptr;
  Cluster* logUse = nullptr;
  Button* parametersButton = nullptr;
  Cluster* reverseBox = nullptr;
  StaticText* continueLabel = nullptr;
  InputLine* continueField = nullptr;
  bool logLoaded = false;
  bool destFileContinues = false;  // the user chose to continue an existing destination file or split image
  FileRef scratch;
  char16_t sourcePlainName[kCopyTextUnits] = {};  // of a source that is a file of a volume

 private:
  void BuildSidesPage(Dialog* page);
  void BuildParametersPage(Dialog* page);
  bool OnCommand(uint16_t command);
  void OnValueChanged(const View* from);
  void OnTextChanged(const View* from);
  // Units of the source fields, the destination start and the continue field.
  uint32_t SourceUnit() const;
  uint32_t DestUnit() const;
  uint32_t ContinueUnit() const;
  void ShowSourceRange();
  void ShowSizeText();
  void TakeRangeFields();
  void ShowDestination();
  void ShowLogControls();
  void LogControlsUpdate();
  void DropLog(bool clearBoxes);
  void SetDevice(bool source, DeviceObject* device, bool whole);
  void SetObject(bool source, bool keepSelection, FileRef& object);
  void ClearSide(bool source);
  void SourceChanged();
  void ChooseDevice(bool source);
  void ChoosePartition(bool source);
  void ChooseSourceFile();
  bool OpenSourceFile(const char16_t* path);
  void WriteToFile();
  // askContinue: whether an existing file may be continued where it ends.
  bool OpenDestFile(const char16_t* path, bool askContinue = true);
  void SplitImageCreate();
  // The split image's definition file, before the first copy into it.
  bool WriteSplitDefinition();
  void ProposeDestination();
  void MinMax(bool max);
  void Menu();
  void Export(uint16_t command);
  void LogStatistics();
  void BrowseLog();
  void LoadParamsDialog();
  void SaveParamsDialog();
  bool ApplyParams(const CopyParamsFileValues& values, IoParams& io, const char16_t* path);
  bool UnattendedStartAllowed(const CopyParamsFileValues& values);

  char16_t sizeText_[64] = {};
  bool autoStart_ = false;
  char16_t sourceText_[kCopyTextUnits] = {};
  char16_t destText_[kCopyTextUnits] = {};
  bool showing_ = false;
};

// The name "Write to File" proposes for the source: a source file's own
// name, the plain name of a whole volume file, "<disk>_lba<first>_<count>.bin"
// for a range of sectors, else "object.bin".
void CopyDefaultFileName(CopyParams& p, const char16_t* plainName, char16_t* name, int units);

// Closes what the dialog opened into the record (never the caller's device
// or object) and the log.
void CopyParamsRelease(CopyParams& p);
void CopyParamsCloseLog(CopyParams& p);
// Shows the log's totals; the record's log must be loaded.
void CopyLogStatisticsShow(View* owner, CopyParams& p);
// Reads the record's log into its ranges (once).
bool CopyLogLoad(View* owner, CopyParams& p, bool showStatistics);

}  // namespace zova

#pragma once
// Running a section of a compiled template over one record: the nodes are
// visited along the section's statement chain; display items come out one
// by one, grouped in rows. Fields are placed inside the record and hidden
// when they fall outside it. A run is bounded: a loop makes at most four
// backward jumps per record byte.
#include <cstdint>
#include <vector>

#include "editor/editor_field.h"
#include "editor/template_program.h"

namespace zova {

constexpr int kTemplateParamBytes = 32;
constexpr int32_t kTemplateRecordMax = 0x10000;

// What a run asks of the view that shows the record.
class TemplateRunHost {
 public:
  virtual ~TemplateRunHost() = default;
  virtual bool ToggleOpen(int64_t identity);
  virtual int64_t RecordDeviceOffset();
  virtual int64_t RecordObjectOffset();
  virtual int64_t VolumeDataOffset();
  // A field copy of LOAD and FLUSH: value (the target's size, at most
  // kEditorValueMax bytes) into the target field of the record.
  virtual bool SetFieldValue(const EditorField& field, const uint8_t* value);
};

// The record a run lays out.
struct TemplateRunInput {
  const TemplateRecord* tmpl = nullptr;
  int32_t templateOffset = 0;  // fields start here when the template has "o"
  const uint8_t* data = nullptr;
  int32_t length = 0;
  uint8_t params[kTemplateParamBytes] = {};  // $1..$4
  uint8_t blockParams[kTemplateParamBytes] = {};  // $61..$64
  TemplateRunHost* host = nullptr;
};

// The state a row starts from; enough to resume a run at that row.
struct TemplateRunResume {
  int32_t row = 0;
  uint32_t node = 0;
  uint32_t nextNode = 0;
  int32_t repetition = 0;
  bool repeat = false;
  int64_t backJumps = 0;
  int64_t xOffset = 0;
  int64_t offset = 0;
  int64_t nextOffset = 0;
  std::vector<int64_t> values;
};

struct TemplateRun {
  TemplateRunInput in;
  int section = kSectionDisplay;
  bool stopAtEveryItem = false;
  bool positioned = false;  // the run ends when its row is complete
  uint32_t start = 0;
  uint32_t end = 0;
  int32_t recordSize = 0;
  int64_t recSizeValue = 0;  // what $RECSIZE reads and CALCSIZE sets
  int64_t toggleIdentity = -1;
  int32_t row = 0;
  uint32_t node = 0;  // the node just visited
  int32_t repetition = 0;
  uint32_t nextNode = 0;
  bool repeat = false;
  int64_t backJumps = 0;
  int64_t xOffset = 0;
  int64_t offset = 0;
  int64_t nextOffset = 0;
  bool rowComplete = false;
  bool completeAfterItem = false;
  bool rowHasItems = false;
  bool isItem = false;
  EditorField item;  // the display item just visited
  std::vector<int64_t> values;  // variables from kVarFirstStored on
};

// False when the template has no such section.
bool TemplateRunInit(TemplateRun& run, const TemplateRunInput& in, int section, bool presets);
// One more item, row end or (stopAtEveryItem) node; false at the end.
bool TemplateRunStep(TemplateRun& run);
// The field of a node of the run's section; false when it is none.
bool TemplateFieldAt(TemplateRun& run, uint32_t node, bool withAttributes, EditorField& out);
int64_t TemplateNodeValue(TemplateRun& run, uint32_t node);
// A whole section; recordSize in: the proposed $RECSIZE, out: its final value.
bool TemplateRunSection(const TemplateRunInput& in, int section, int32_t* recordSize);

TemplateRunResume TemplateRunSave(const TemplateRun& run);
void TemplateRunRestore(TemplateRun& run, const TemplateRunResume& resume);

// The text of a program offset, null for none.
const char* TemplateText(const TemplateRecord& tmpl, uint32_t offset);

}  // namespace zova

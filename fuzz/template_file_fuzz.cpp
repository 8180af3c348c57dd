// Template files of any content: each compiled template is run, every
// section over one record, the way the template view lays out, sizes,
// loads and flushes a block. Macro bombs must end at the expansion budget,
// fields outside the record are clipped or hidden, and every arithmetic
// result is defined.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "editor/editor_field.h"
#include "editor/template_compile.h"
#include "editor/template_rows.h"
#include "editor/template_run.h"

namespace {

using namespace zova;

constexpr int32_t kRecordBytes = 512;

class WritingHost : public TemplateRunHost {
 public:
  explicit WritingHost(std::vector<uint8_t>& data) : data_(data) {}
  bool ToggleOpen(int64_t identity) override { return (identity & 1) != 0; }
  bool SetFieldValue(const EditorField& f, const uint8_t* value) override {
    return EditorFieldWriteValue(data_.data(), int32_t(data_.size()), f, value);
  }

 private:
  std::vector<uint8_t>& data_;
};

void RunAll(const TemplateRecord& t) {
  std::vector<uint8_t> record(kRecordBytes);
  for (int32_t i = 0; i < kRecordBytes; ++i) record[size_t(i)] = uint8_t(i * 7);
  WritingHost host(record);
  TemplateRunInput in;
  in.tmpl = &t;
  in.data = record.data();
  in.length = kRecordBytes;
  in.host = &host;
  int32_t size = kRecordBytes;
  TemplateRunSection(in, kSectionCalcSize, &size);
  TemplateRunSection(in, kSectionLoad, nullptr);
  TemplateRunSection(in, kSectionFlush, nullptr);
  const TemplateRows rows = TemplateBuildRows(in);
  for (int32_t r = 0; r < rows.rowCount; ++r) {
    for (const EditorField& f : TemplateRowItems(rows, in, r)) {
      uint8_t value[kEditorValueMax] = {};
      EditorFieldReadValue(record.data(), kRecordBytes, f, value);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TemplateTextSource source(data, size);
  TemplateDefineTable defines;
  TemplateParseState state;
  state.source = &source;
  state.defines = &defines;
  bool more = true;
  while (more) {
    TemplateRecord record;
    more = TemplateParseText(state, record);
    if (record.hasProgram) RunAll(record);
  }
  return 0;
}

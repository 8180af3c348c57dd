/*
 * Turns template text into compiled records and lays them out over a byte vector. CompileInto
 * fills a CompiledTemplates, InputFor points a run at one of its records, and Rows and FieldNumber
 * read back what is shown. Inputs borrow both the record and the bytes, so these must stay alive
 * while a run uses them.
 */
#pragma once
// Compiling template texts and running them over byte records in tests.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/endian.h"
#include "editor/template_compile.h"
#include "editor/template_rows.h"
#include "editor/template_run.h"

namespace zova::test {

struct CompiledTemplates {
  // Shared by successive CompileInto calls on the same object.
  TemplateDefineTable defines;
  std::vector<std::unique_ptr<TemplateRecord>> templates;
  bool budgetExceeded = false;
};

inline void CompileInto(CompiledTemplates& out, const std::string& text) {
  TemplateTextSource source(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  TemplateParseState state;
  state.source = &source;
  state.defines = &out.defines;
  bool more = true;
  while (more) {
    auto record = std::make_unique<TemplateRecord>();
    more = TemplateParseText(state, *record);
    // A parse step may yield a record without a program; it is dropped, so templates can hold
    // fewer entries than there were steps.
    if (record->hasProgram) out.templates.push_back(std::move(record));
  }
  // Once set, the mark stays set through later texts.
  out.budgetExceeded = out.budgetExceeded || state.budgetExceeded;
}

inline CompiledTemplates Compile(const std::string& text) {
  CompiledTemplates out;
  CompileInto(out, text);
  return out;
}

inline TemplateRunInput InputFor(const TemplateRecord& t, const std::vector<uint8_t>& data) {
  TemplateRunInput in;
  in.tmpl = &t;
  in.data = data.data();
  in.length = int32_t(data.size());
  return in;
}

// Every display item of the record, row by row.
inline std::vector<std::vector<EditorField>> Rows(const TemplateRecord& t, const std::vector<uint8_t>& data) {
  const TemplateRunInput in = InputFor(t, data);
  const TemplateRows rows = TemplateBuildRows(in);
  std::vector<std::vector<EditorField>> out;
  for (int32_t r = 0; r < rows.rowCount; ++r) out.push_back(TemplateRowItems(rows, in, r));
  return out;
}

// The number a field shows: its held value or its bytes in the record.
inline int64_t FieldNumber(const EditorField& f, const std::vector<uint8_t>& data) {
  // Cleared first, so that a field shorter than eight bytes has zero high bytes. A failed read
  // also returns 0, the same as a field holding zero.
  uint8_t value[kEditorValueMax] = {};
  if (!EditorFieldReadValue(data.data(), int32_t(data.size()), f, value)) return 0;
  return int64_t(LoadLe64(value));
}

}  // namespace zova::test

// The template runtime over records of any content: a fixed set of
// templates whose fields, slices, windows, loops and copies take their
// offsets and sizes from the record's own bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "editor/editor_field.h"
#include "editor/template_compile.h"
#include "editor/template_rows.h"
#include "editor/template_run.h"

namespace {

using namespace zova;

constexpr size_t kRecordBytesMax = 4096;
constexpr int32_t kRowsVisited = 64;

constexpr char kTemplates[] =
    "[fields]\n"
    "$n = {0,1}\n$o = {1,2}\n$s = {3,2}\n"
    "{$o,$s} x:0 f:%X\n=\n{$o,4} x:0 f:%u\n=\n{$n:3,$s} x:0 f:%X\n=\n"
    "{$o,1;$n:1,$s;0,2} x:0 f:%d\n=\n{$o,$s} x:0 w:$n CXm($s)\n=\n"
    "{2} x:0\n{$n} x:10\n{$s} x:20 f:C\n=\n"
    "$OFFSET = $o\n{0,8} x:0 f:%I\n$NEXTOFS = $s\n{4} x:$n f:U\n=\n"
    "[arithmetic]\n"
    "$a = {0,8}\n$b = {8,8}\n"
    "$a / $b x:0\n$a % $b x:10\n$a << $b x:20\n$a >> $b x:30\n-$a x:40\n$a * $b - $a x:50\n=\n"
    "[loops]\n"
    "CALCSIZESTART\n$RECSIZE = {0,4}\nCALCSIZEEND\n"
    "LOADSTART\n{{4,1},{5,1}} := {{6,1},{7,1}}\nLOADEND\n"
    "FLUSHSTART\n{{8,2},4} := {0,4}\nFLUSHEND\n"
    "$i = 0\nWHILE $i < {0,2}\n{$i,1} x:$i f:%X\n$t = TOGGLE:$i\nIF $t\nEOL\nENDIF\n$i = $i + {2,1}\nENDWHILE\n";

class WritingHost : public TemplateRunHost {
 public:
  explicit WritingHost(std::vector<uint8_t>& data) : data_(data) {}
  bool ToggleOpen(int64_t identity) override { return (identity % 3) == 0; }
  bool SetFieldValue(const EditorField& f, const uint8_t* value) override {
    return EditorFieldWriteValue(data_.data(), int32_t(data_.size()), f, value);
  }

 private:
  std::vector<uint8_t>& data_;
};

struct Compiled {
  TemplateDefineTable defines;
  std::vector<std::unique_ptr<TemplateRecord>> templates;
  Compiled() {
    const std::string text = kTemplates;
    TemplateTextSource source(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    TemplateParseState state;
    state.source = &source;
    state.defines = &defines;
    bool more = true;
    while (more) {
      auto record = std::make_unique<TemplateRecord>();
      more = TemplateParseText(state, *record);
      if (record->hasProgram) templates.push_back(std::move(record));
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Compiled compiled;
  // Loops may make four backward jumps per record byte; small records keep
  // the fuzzer fast without losing a path.
  size = std::min(size, kRecordBytesMax);
  for (const auto& t : compiled.templates) {
    std::vector<uint8_t> record(data, data + size);
    WritingHost host(record);
    TemplateRunInput in;
    in.tmpl = t.get();
    in.data = record.data();
    in.length = int32_t(std::min<size_t>(size, kTemplateRecordMax));
    in.host = &host;
    int32_t recordSize = in.length;
    TemplateRunSection(in, kSectionCalcSize, &recordSize);
    TemplateRunSection(in, kSectionLoad, nullptr);
    TemplateRunSection(in, kSectionFlush, nullptr);
    const TemplateRows rows = TemplateBuildRows(in);
    // Each row is sought from its checkpoint: the first rows and the last
    // one take every path; the rows between only repeat them.
    for (int32_t r = 0; r < rows.rowCount; ++r) {
      if (r == kRowsVisited && r < rows.rowCount - 1) r = rows.rowCount - 1;
      for (const EditorField& f : TemplateRowItems(rows, in, r)) {
        uint8_t value[kEditorValueMax] = {};
        EditorFieldReadValue(record.data(), in.length, f, value);
      }
    }
  }
  return 0;
}

#pragma once
// The template compiler: turns the next "[name]" block of a template file
// into a TemplateRecord. It reports nothing: a line it cannot understand
// compiles to what it understood of it. Lines come from a line source, so
// that a file, a text in memory and the fuzzer read alike.
#include <cstdint>
#include <string>
#include <vector>

#include "editor/template_program.h"

namespace zova {

constexpr int kTemplateLineBytes = 2048;

class TemplateLineSource {
 public:
  virtual ~TemplateLineSource() = default;
  // The next line into line (kTemplateLineBytes + 1 bytes, terminated);
  // false at the end of the text.
  virtual bool ReadLine(char* line) = 0;
};

// Lines of a text in memory, cut as the DOS line reader cuts a file: CR, LF,
// CR LF or NUL end a line, 1Ah ends the text, a longer line goes on as the
// next line.
class TemplateTextSource : public TemplateLineSource {
 public:
  TemplateTextSource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool ReadLine(char* line) override;

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
  bool ended_ = false;
};

// Lines of an open DOS file.
class TemplateFileSource : public TemplateLineSource {
 public:
  explicit TemplateFileSource(uint16_t handle) : handle_(handle) {}
  bool ReadLine(char* line) override;

 private:
  uint16_t handle_;
  uint32_t unconsumed_ = 0;
  char buffer_[kTemplateLineBytes] = {};
};

// One text macro.
struct TemplateDefine {
  std::string name;
  std::vector<std::string> params;
  std::vector<std::string> body;
  int32_t line = 0;
};

// The macros of one load, shared by all its templates.
struct TemplateDefineTable {
  std::vector<TemplateDefine> defines;
};

// Macro lines one template may expand in all; nested macros would otherwise
// grow exponentially and hang the load.
constexpr int64_t kTemplateExpansionBudget = 1 << 18;
// The program of one template holds at most this many nodes.
constexpr uint32_t kTemplateNodeMax = 1u << 18;

// What persists between the calls on one file.
struct TemplateParseState {
  TemplateLineSource* source = nullptr;
  TemplateDefineTable* defines = nullptr;
  char line[kTemplateLineBytes + 1] = {};
  bool pending = false;  // line holds the "[" line that ended the last call
  int32_t lineNumber = 0;
  bool budgetExceeded = false;  // a template was dropped for its macro expansions
};

// Compiles the next template into record (reset first). True when it
// stopped at a "[" line (another template follows), false at the end.
bool TemplateParseText(TemplateParseState& state, TemplateRecord& record);

}  // namespace zova

// Device-I/O handler scripts: every line is checked and evaluated with a set
// of variables, text arguments are expanded, and the script is stepped from
// its first line for a bounded number of steps (GOTO loops included). No
// statement is carried out: nothing runs, waits or writes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "device/script.h"
#include "device/script_parse.h"
#include "device/script_run.h"

namespace {

constexpr int kMaxSteps = 4096;

zova::DevIoScript Split(const uint8_t* data, size_t size) {
  zova::DevIoScript script;
  std::string line;
  for (size_t i = 0; i <= size && script.LineCount() < zova::kScriptMaxLines; ++i) {
    if (i == size || data[i] == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.size() > size_t(zova::kScriptLineBytes)) line.resize(size_t(zova::kScriptLineBytes));
      script.lines.push_back(line);
      line.clear();
    } else if (data[i] != 0) {
      line.push_back(char(data[i]));
    }
  }
  return script;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zova::DevIoScript script = Split(data, size);
  zova::ScriptVariables vars;
  vars[zova::ScriptVar::Confirm] = 1;
  vars[zova::ScriptVar::TryNum] = 4;
  vars[zova::ScriptVar::Lba] = 3000;
  vars[zova::ScriptVar::Error] = 16;
  zova::ScriptStatement st;
  for (int32_t i = 0; i < script.LineCount(); ++i) {
    zova::DevIoScriptParseLine(script, i, nullptr, st);
    zova::DevIoScriptParseLine(script, i, &vars, st);
    if (std::strlen(st.text) >= sizeof st.text || std::strlen(st.second) >= sizeof st.second) std::abort();
    char out[zova::kScriptTextBytes];
    zova::DevIoScriptExpand(script.lines[size_t(i)].c_str(), out, sizeof out, &vars);
  }
  int32_t position = -1;
  for (int steps = 0; steps < kMaxSteps; ++steps) {
    const zova::ScriptCode code = zova::DevIoScriptStepAt(script, position, true, vars, st);
    if (position < -1 || position >= script.LineCount()) std::abort();
    if (code == zova::ScriptCode::Return && position == -1) break;
  }
  return 0;
}

#include "device/script.h"

#include <algorithm>
#include <cstring>

#include "base/dos_call.h"
#include "base/dos_file.h"
#include "base/dos_line.h"
#include "base/dos_open.h"
#include "base/dos_wide.h"
#include "base/strings.h"
#include "base/utf.h"
#include "device/change_questions.h"
#include "device/error_questions.h"
#include "device/io_hooks.h"
#include "device/io_params_file.h"
#include "device/notice.h"

namespace zova {
namespace {

constexpr const char* kMsgNotSaved =
    "Device I/O handler script was not saved.\nAre you sure you wish to continue?";
constexpr const char* kTextErrorReading = "Error reading file";
constexpr char kLabelMark = ':';

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A label's name runs over the characters from '0' to 'z'.
size_t LabelLength(const char* s) {
  size_t n = 0;
  while (s[n] >= '0' && s[n] <= 'z') ++n;
  return n;
}

bool IsLabelLine(const std::string& line, const char*& name) {
  const char* p = line.c_str();
  while (IsBlank(*p)) ++p;
  if (*p != kLabelMark) return false;
  name = p + 1;
  return true;
}

bool LabelMatches(const std::string& line, const char* name, size_t length) {
  const char* own = nullptr;
  if (!IsLabelLine(line, own)) return false;
  return LabelLength(own) == length && std::memcmp(own, name, length) == 0;
}

void ApplyScriptFile(void* owner, IoParams& params, const char16_t* path) {
  DevIoScript loaded;
  if (path[0] != 0 && (!DevIoScriptLoadFile(path, loaded) || loaded.lines.empty()) && owner) {
    char shown[kDevPathUnits * 3];
    WideToUtf8(path, shown, -1, int(sizeof shown) - 1);
    DevNotice(TextPtr(kTextErrorReading), shown);
  }
  DevSetScript(nullptr, nullptr, &params, false, &loaded);
}

const char16_t* ScriptPath(const DevIoScript* script) {
  return script && !script->lines.empty() && script->path[0] ? script->path : nullptr;
}

const IoScriptHooks kScriptHooks = {ApplyScriptFile, ScriptPath};

}  // namespace

bool DevIoScriptLoadFile(const char16_t* path, DevIoScript& script) {
  script = DevIoScript{};
  WStrLCopy(script.path, path, kDevPathUnits - 1);
  script.programsAllowed = false;
  const int handle = DosOpenWide(path, kDosModeRead);
  if (handle == kDosNoHandle) return false;
  char buffer[kScriptLineBytes];
  char line[kScriptLineBytes + 1];
  uint32_t unconsumed = 0;
  while (script.LineCount() < kScriptMaxLines &&
         DosReadLineRaw(uint16_t(handle), line, kScriptLineBytes, &unconsumed, buffer))
    script.lines.emplace_back(line);
  DosCloseHandle(uint16_t(handle));
  return true;
}

ScriptSaveError DevIoScriptSaveFile(const char16_t* path, DevIoScript& script) {
  const int handle = DosCreateWide(path, 0);
  if (handle == kDosNoHandle) return ScriptSaveError::Create;
  bool ok = true;
  for (const std::string& line : script.lines)
    if (!(ok = DosWriteLine(uint16_t(handle), line.c_str(), int(line.size())))) break;
  DosCloseHandle(uint16_t(handle));
  if (!ok) return ScriptSaveError::Write;
  script.modified = false;
  WStrLCopy(script.path, path, kDevPathUnits - 1);
  return ScriptSaveError::None;
}

std::unique_ptr<DevIoScript> DevIoScriptCopy(const DevIoScript& script) {
  return std::make_unique<DevIoScript>(script);
}

void DevIoScriptMarkModified(DevIoScript& script) {
  script.modified = true;
  script.labelLines.clear();
  script.lastScanned = -1;
}

int32_t DevIoScriptFindLabel(DevIoScript& script, const char* name, size_t length) {
  for (const int32_t i : script.labelLines)
    if (LabelMatches(script.lines[size_t(i)], name, length)) return i;
  const char* own = nullptr;
  while (script.lastScanned + 1 < script.LineCount()) {
    const int32_t i = ++script.lastScanned;
    if (!IsLabelLine(script.lines[size_t(i)], own)) continue;
    if (script.labelLines.size() < size_t(kScriptMaxLines)) script.labelLines.push_back(i);
    if (LabelMatches(script.lines[size_t(i)], name, length)) return i;
  }
  return -1;
}

DevIoScript* IoParamsScript(const IoParams& params) { return params.script; }

void IoParamsFreeScript(IoParams& params) {
  delete params.script;
  params.script = nullptr;
}

void DevSetScript(DeviceObject* device, DeviceDescriptor* descriptor, IoParams* params, bool restart,
                  const DevIoScript* script) {
  if (!params) params = descriptor ? &descriptor->ioParams : device ? &device->descriptor.ioParams : nullptr;
  if (!params) return;
  IoParamsFreeScript(*params);
  if (script && !script->lines.empty()) params->script = DevIoScriptCopy(*script).release();
  if (!device || !restart) return;
  device->scriptLine = -1;
  DevRefreshErrorDialog(*device);
  DevSetPendingActionSimple(*device, kActionScriptReplaced, false);
}

bool IoParamsConfirmScript(const IoParams& params) {
  if (!params.script || !params.script->modified) return true;
  DevQuestion q;
  q.messageText = TextPtr(kMsgNotSaved);
  return DevAsk(q) == kAnswerYes;
}

void InstallIoScriptHooks() { SetIoScriptHooks(&kScriptHooks); }

}  // namespace zova

#pragma once
// The device-I/O handler script: a small line program that the I/O engine
// runs when a request fails. This is the record with its file form (one
// script line per text line), the label cache, and how a script is attached
// to a device's I/O parameters.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "device/descriptor.h"
#include "device/device.h"

namespace zova {

constexpr int32_t kScriptMaxLines = 1024;
constexpr int32_t kScriptLineBytes = 1023;
constexpr const char* kScriptDefaultName = "deviohsc.txt";

struct DevIoScript {
  std::vector<std::string> lines;  // at most kScriptMaxLines, each at most kScriptLineBytes
  // Label lines met so far, and the last line scanned for them.
  std::vector<int32_t> labelLines;
  int32_t lastScanned = -1;
  char16_t path[kDevPathUnits] = {};
  bool modified = false;
  // A script read from a file runs programs only after the user has seen it
  // and agreed; one typed in the editor is the user's own.
  bool programsAllowed = true;
  bool programsAsked = false;  // the user was asked (and said no when not allowed)

  int32_t LineCount() const { return int32_t(lines.size()); }
};

// Reads up to 1024 lines of up to 1023 bytes; the rest of the file is
// ignored. False when the file cannot be opened. The script then holds only
// what was read, and needs the user's consent before it runs programs.
bool DevIoScriptLoadFile(const char16_t* path, DevIoScript& script);
// Every line and CR LF into a new file. Success clears the modified flag
// and remembers the path; a failure leaves the script as it was.
enum class ScriptSaveError { None, Create, Write };
ScriptSaveError DevIoScriptSaveFile(const char16_t* path, DevIoScript& script);
std::unique_ptr<DevIoScript> DevIoScriptCopy(const DevIoScript& script);
void DevIoScriptMarkModified(DevIoScript& script);
// The line of ":name", or -1; each line is scanned once until the script
// changes.
int32_t DevIoScriptFindLabel(DevIoScript& script, const char* name, size_t length);

// The handler script of a record, if any, or null.
DevIoScript* IoParamsScript(const IoParams& params);
// Installs a copy of script (null or an empty one removes the held one)
// into params, else into the descriptor's, else into the device's. A live
// device with restart starts the script again from its first line.
void DevSetScript(DeviceObject* device, DeviceDescriptor* descriptor, IoParams* params, bool restart,
                  const DevIoScript* script);
// A changed script that was not saved: true only when the user agrees to go
// on without it.
bool IoParamsConfirmScript(const IoParams& params);

// The loader of "deviohandler=" lines in I/O parameter files; installed at
// the layer's start.
void InstallIoScriptHooks();

}  // namespace zova

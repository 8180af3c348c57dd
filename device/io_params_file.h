#pragma once
// The "[ioparams]" lines: key=value lines of an I/O parameter file (by
// default "ioparams.ini"), the same lines that copy parameters keep.
#include <cstdint>

#include "device/io_params.h"

namespace zova {

struct TextReader;

constexpr const char* kIoParamsSection = "[ioparams]";
constexpr int kScriptPathUnits = 259;

// The handler script has a layer of its own, which installs these. apply
// loads the file into the record's script (an empty path removes it) and
// tells owner when the file cannot be read; path gives the file of a script
// that has lines, else null.
struct IoScriptHooks {
  void (*apply)(void* owner, IoParams& params, const char16_t* path);
  const char16_t* (*path)(const DevIoScript* script);
};
void SetIoScriptHooks(const IoScriptHooks* hooks);

// Reads the section's lines up to the next section into the record; unknown
// keys are ignored, out-of-range values clamped. The line buffer holds the
// reader's line limit + 1 bytes.
void IoParamsParse(void* owner, IoParams& params, TextReader* reader, char* line);
// Writes the key lines; stops at the first line that fails.
bool IoParamsWrite(const IoParams& params, uint16_t handle);

}  // namespace zova

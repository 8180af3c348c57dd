#include "device/io_params_file.h"

#include <algorithm>
#include <cstring>

#include "base/endian.h"
#include "base/format.h"
#include "base/parse.h"
#include "base/text_reader.h"
#include "device/device_units.h"

namespace zova {
namespace {

constexpr int kLineBytes = 600;
constexpr const char* kBadFillerKey = "deviobadfiller=";

const IoScriptHooks* g_scriptHooks = nullptr;

// The key's one number when the pattern matches the whole line.
bool Number(const char* line, const char* pattern, int32_t* value) {
  ArgRecord args;
  args.i32(0);
  if (ParseFormatted(line, pattern, args, false) != 0) return false;
  *value = int32_t(LoadLe32(args.data()));
  return true;
}

int32_t Clamp(int32_t v, int32_t low, int32_t high) { return v < low ? low : v > high ? high : v; }

struct NumberKey {
  const char* pattern;
  void (*apply)(IoParams& p, int32_t v);
};

// Retry counts are read whole and clamped, so that a large or negative value
// cannot wrap into another count.
constexpr NumberKey kNumberKeys[] = {
    {"queryioerrors=%l", [](IoParams& p, int32_t v) { p.queryIoErrorsCfg = v != 0; }},
    {"querydrivenotready=%l", [](IoParams& p, int32_t v) { p.queryNotReadyCfg = v != 0; }},
    {"retries=%l", [](IoParams& p, int32_t v) { p.retries = Clamp(v, 0, kMaxRetries); }},
    {"seekretries=%l", [](IoParams& p, int32_t v) { p.seekRetries = Clamp(v, 0, kMaxRetries); }},
    {"buffer=%l", [](IoParams& p, int32_t v) { p.bufferBytes = Clamp(v, 0, kMaxIoBufferBytes); }},
    {"deviojump=%l", [](IoParams& p, int32_t v) { p.jumpSectors = v; }},
    {"deviojumpreturn=%l", [](IoParams& p, int32_t v) { p.jumpReturn = v != 0; }},
    {"devioskipfiller=%l", [](IoParams& p, int32_t v) { p.skipFiller = uint32_t(v); }},
    {"scsitimeout=%l", [](IoParams& p, int32_t v) { p.scsiTimeout = v; }},
    {"autoresume=%l", [](IoParams& p, int32_t v) { p.autoResume = v != 0; }},
    {"autoresumedelay=%l",
     [](IoParams& p, int32_t v) { p.autoResumeDelay = v < 1 ? 0 : std::max(v, kMinAutoResumeDelayMs); }},
    {"checkhandledelay=%l", [](IoParams& p, int32_t v) { p.checkHandleDelay = v < 1 ? 0 : v; }},
    {"atatimeout=%l", [](IoParams& p, int32_t v) { p.ataTimeout = MsToTimeoutUnits(v); }},
    {"atapitimeout=%l", [](IoParams& p, int32_t v) { p.atapiTimeout = MsToTimeoutUnits(v); }},
    {"ataresetifbusy=%l", [](IoParams& p, int32_t v) { p.ataResetIfBusy = v != 0; }},
    {"ataresettimeout=%l", [](IoParams& p, int32_t v) { p.ataResetTimeout = MsToTimeoutUnits(v); }},
};

bool ParseNumberKey(const char* line, IoParams& p) {
  int32_t v;
  for (const NumberKey& key : kNumberKeys)
    if (Number(line, key.pattern, &v)) {
      key.apply(p, v);
      return true;
    }
  return false;
}

// A number turns the bad filler on; nothing, or no number, turns it off.
bool ParseBadFiller(const char* line, IoParams& p) {
  if (std::strncmp(line, kBadFillerKey, std::strlen(kBadFillerKey)) != 0) return false;
  int32_t v;
  p.badFillerOn = Number(line, "deviobadfiller=%l", &v);
  if (p.badFillerOn) p.badFiller = uint32_t(v);
  return true;
}

void ParseScript(void* owner, const char* line, IoParams& p) {
  char16_t path[kScriptPathUnits + 1] = {};
  ArgRecord args;
  args.ptr(path);
  if (g_scriptHooks == nullptr || ParseFormatted(line, "deviohandler=%\"259W", args, false) != 0) return;
  g_scriptHooks->apply(owner, p, path);
}

class LineWriter {
 public:
  explicit LineWriter(uint16_t handle) : handle_(handle) {}
  bool ok() const { return ok_; }

  void Write(const char* format, const ArgRecord& args) {
    if (ok_) ok_ = DosWriteFormattedLine(handle_, format, args, kLineBytes, buffer_);
  }
  void Number(const char* format, int32_t value) {
    ArgRecord args;
    args.i32(value);
    Write(format, args);
  }
  void Number16(const char* format, int32_t value) {
    ArgRecord args;
    args.u16(uint16_t(value));
    Write(format, args);
  }

 private:
  uint16_t handle_;
  char buffer_[kLineBytes];
  bool ok_ = true;
};

}  // namespace

void SetIoScriptHooks(const IoScriptHooks* hooks) { g_scriptHooks = hooks; }

void IoParamsParse(void* owner, IoParams& params, TextReader* reader, char* line) {
  while (TextReaderReadLine(reader, line)) {
    if (!ParseNumberKey(line, params) && !ParseBadFiller(line, params)) ParseScript(owner, line, params);
  }
  params.queryIoErrors = params.queryIoErrorsCfg;
  params.queryNotReady = params.queryNotReadyCfg;
}

bool IoParamsWrite(const IoParams& p, uint16_t handle) {
  LineWriter w(handle);
  w.Number16("queryioerrors=%h", p.queryIoErrorsCfg);
  w.Number16("querydrivenotready=%h", p.queryNotReadyCfg);
  w.Number16("retries=%h", p.retries);
  w.Number16("seekretries=%h", p.seekRetries);
  w.Number("buffer=%l", p.bufferBytes);
  w.Number("deviojump=%l", p.jumpSectors);
  w.Number("deviojumpreturn=%l", p.jumpReturn);
  w.Number("devioskipfiller=0x%lX", int32_t(p.skipFiller));
  if (p.badFillerOn)
    w.Number("deviobadfiller=0x%lX", int32_t(p.badFiller));
  else
    w.Write(kBadFillerKey, ArgRecord{});
  w.Number("scsitimeout=%l", p.scsiTimeout);
  w.Number("autoresume=%l", p.autoResume);
  w.Number("autoresumedelay=%l", p.autoResumeDelay);
  w.Number("checkhandledelay=%l", p.checkHandleDelay);
  w.Number("atatimeout=%l", TimeoutUnitsToMs(p.ataTimeout));
  w.Number("atapitimeout=%l", TimeoutUnitsToMs(p.atapiTimeout));
  w.Number("ataresetifbusy=%l", p.ataResetIfBusy);
  w.Number("ataresettimeout=%l", TimeoutUnitsToMs(p.ataResetTimeout));
  const char16_t* script = g_scriptHooks != nullptr && p.script != nullptr ? g_scriptHooks->path(p.script) : nullptr;
  if (script != nullptr && script[0] != 0) {
    ArgRecord args;
    args.ptr(script);
    w.Write("deviohandler=\"%W\"", args);
  }
  return w.ok();
}

}  // namespace zova

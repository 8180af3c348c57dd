#include "base/dos_exec.h"

#include <cstring>
#include <initializer_list>

#include "base/dos_call.h"
#include "base/endian.h"
#include "base/startup_env.h"

namespace zova {
namespace {

constexpr uint16_t kParseFileName = 0x2901;  // AL bit 0: skip leading separators
constexpr uint16_t kExec = 0x4B00;
constexpr uint8_t kGetReturnCode = 0x4D;
constexpr uint8_t kTailEnd = 0x0D;
constexpr uint32_t kFcbBytes = 40;
constexpr uint32_t kParamBlockBytes = 14;
constexpr uint32_t kParagraph = 16;

void (*g_hookInstall)() = nullptr;
void (*g_hookRemove)() = nullptr;
bool g_hooksInstalled = false;

// Offsets of the parts in the transfer buffer, each right behind the last.
struct ExecLayout {
  uint32_t path = 0;
  uint32_t tail = 0;
  uint32_t fcb1 = 0;
  uint32_t fcb2 = 0;
  uint32_t params = 0;
  uint32_t environment = 0;
  uint32_t end = 0;
};

uint32_t EnvironmentBytes() {
  uint64_t n = 1;  // the closing empty string
  for (const char* const* e = EnvironmentEntries(); *e; ++e) n += std::strlen(*e) + 1;
  return n > UINT32_MAX ? UINT32_MAX : uint32_t(n);
}

ExecLayout LayOut(const DosTransfer& buffer, uint32_t pathBytes, uint32_t tailCount) {
  ExecLayout l;
  l.tail = l.path + pathBytes;
  l.fcb1 = l.tail + tailCount + 2;
  l.fcb2 = l.fcb1 + kFcbBytes;
  l.params = l.fcb2 + kFcbBytes;
  const uint32_t afterParams = l.params + kParamBlockBytes;
  // The environment must start on a paragraph of its own.
  const uint32_t misalign = buffer.linearOf(afterParams) % kParagraph;
  l.environment = afterParams + (misalign ? kParagraph - misalign : 0);
  const uint64_t end = uint64_t(l.environment) + EnvironmentBytes();
  l.end = end > UINT32_MAX ? UINT32_MAX : uint32_t(end);
  return l;
}

bool WriteTail(const DosTransfer& buffer, const ExecLayout& l, const char* arguments, uint32_t count) {
  uint8_t tail[kCommandTailMax + 2];
  tail[0] = uint8_t(count);
  std::memcpy(tail + 1, arguments, count);
  tail[count + 1] = kTailEnd;
  return buffer.write(l.tail, tail, count + 2);
}

// Each parse leaves DS:SI behind the name it took, where the next starts.
bool FillFcbs(const DosTransfer& buffer, const ExecLayout& l, bool parseNames) {
  const uint8_t zeros[kFcbBytes] = {};
  if (!buffer.write(l.fcb1, zeros, kFcbBytes) || !buffer.write(l.fcb2, zeros, kFcbBytes)) return false;
  if (!parseNames) return true;
  RealModeRegs r{};
  buffer.pointDsSi(r, l.tail + 1);
  for (const uint32_t fcb : {l.fcb1, l.fcb2}) {
    r.setAx(kParseFileName);
    buffer.pointEsDi(r, fcb);
    DosCall(r);  // AL reports wildcards or a bad drive; the FCB is filled either way
  }
  return true;
}

bool WriteEnvironment(const DosTransfer& buffer, const ExecLayout& l) {
  uint32_t at = l.environment;
  for (const char* const* e = EnvironmentEntries(); *e; ++e) {
    const size_t n = std::strlen(*e) + 1;
    if (!buffer.write(at, *e, n)) return false;
    at += uint32_t(n);
  }
  const uint8_t end = 0;
  return buffer.write(at, &end, 1);
}

bool WriteParams(const DosTransfer& buffer, const ExecLayout& l) {
  uint8_t block[kParamBlockBytes];
  StoreLe16(block + 0, buffer.segmentOf(l.environment));
  StoreLe16(block + 2, buffer.offsetOf(l.tail));
  StoreLe16(block + 4, buffer.segmentOf(l.tail));
  StoreLe16(block + 6, buffer.offsetOf(l.fcb1));
  StoreLe16(block + 8, buffer.segmentOf(l.fcb1));
  StoreLe16(block + 10, buffer.offsetOf(l.fcb2));
  StoreLe16(block + 12, buffer.segmentOf(l.fcb2));
  return buffer.write(l.params, block, kParamBlockBytes);
}

}  // namespace

int DosExecProgram(const char* programPath, const char* arguments, bool parseNames) {
  if (!programPath) return -1;
  if (!arguments) arguments = "";
  const void* end = std::memchr(arguments, 0, kCommandTailMax);
  const uint32_t count = end ? uint32_t(static_cast<const char*>(end) - arguments) : kCommandTailMax;
  DosTransfer buffer;
  if (!buffer.held()) return -1;
  const ExecLayout l = LayOut(buffer, uint32_t(std::strlen(programPath)) + 1, count);
  if (!buffer.fits(0, l.end)) return -1;
  if (!buffer.write(l.path, programPath, l.tail - l.path) || !WriteTail(buffer, l, arguments, count) ||
      !FillFcbs(buffer, l, parseNames) || !WriteEnvironment(buffer, l) || !WriteParams(buffer, l))
    return -1;
  RealModeRegs r{};
  r.setAx(kExec);
  buffer.pointDsDx(r, l.path);
  r.es = buffer.segmentOf(l.params);
  r.setBx(buffer.offsetOf(l.params));
  if (!DosCall(r)) return -1;
  r = {};
  r.setAh(kGetReturnCode);
  if (!DosCall(r)) return -1;
  return r.al();
}

int RunDosProgram(const char* programPath, const char* arguments, bool parseNames) {
  ExceptHookToggle();
  const int code = DosExecProgram(programPath, arguments, parseNames);
  ExceptHookToggle();
  return code;
}

void ExceptHooksRegister(void (*install)(), void (*remove)()) {
  g_hookInstall = install;
  g_hookRemove = remove;
  g_hooksInstalled = install && remove;
}

void ExceptHookToggle() {
  if (!g_hookInstall || !g_hookRemove) return;
  if (g_hooksInstalled) {
    g_hookRemove();
  } else {
    g_hookInstall();
  }
  g_hooksInstalled = !g_hooksInstalled;
}

}  // namespace zova

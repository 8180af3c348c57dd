/*
 * Turns a raised exception into a text report, shows it and either lets the program go on or ends
 * it. The report is built in one static buffer in a fixed order: first line, message, operation
 * trace, call frames. A running count numbers the reports, and the first line of report 1 is kept
 * apart. While a report is on show, a busy flag keeps a second failure from overwriting the
 * buffer.
 */
#include "app/crash_report.h"

#include <cxxabi.h>

#include <cstdlib>
#include <cstring>
#include <typeinfo>

#include "app/language.h"
#include "base/format.h"
#include "base/message_ids.h"
#include "base/msgtext.h"
#include "base/strings.h"
#include "base/utf.h"
#include "ui/message_box.h"
#include "ui/op_stack.h"

namespace zova {
namespace {

constexpr int kKindUnits = 255;
// A position in the report, not a message length: whatever the first line takes is lost to the
// message, which leaves room for the trace after it.
constexpr int kMessageEnd = 1023;
constexpr int kTraceEntries = 10;
constexpr int kTraceTextLimit = 1000;
constexpr int kCallFrames = 10;
constexpr int32_t kAnswerHalt = 7;
constexpr char kTitle[] = "ZOVA 4.1 for DOS";
// Captions are separated by a zero; the written last one and the literal's own terminator end the
// list with two.
constexpr char kEnglishCaptions[] = "&Continue\0&Halt\0";

char16_t g_firstLine[kCrashFirstLineUnits] = {};
char16_t g_report[kCrashReportUnits] = {};
uint32_t g_count = 0;
bool g_busy = false;

int32_t ShowInMessageBox(const char16_t* report) {
  MsgBoxRequest request;
  request.title = TextPtr(kTitle);
  request.message = TextPtr(report);
  request.description = kMsgCrashAdvice;
  request.flags = kDlgYes | kDlgNo | kDlgMessageWide;
  request.buttonCaptions = LanguageCount() > 0 ? TextArg(kMsgCrashReportContinue) : TextPtr(kEnglishCaptions);
  int32_t value = 0;
  return MsgBoxRun(nullptr, request, &value);
}

CrashReportShowFn g_show = ShowInMessageBox;

// Appends a UTF-8 text, cut at the capacity; the new length.
int Append(char16_t* out, int length, int capacity, const char* text) {
  return length + Utf8ToWideN(text, out + length, -1, capacity - length);
}

// The raised object's class name and, for the run-time's exception class,
// its message; isException false for any other object.
void Describe(std::exception_ptr failure, char* kind, int kindBytes, const char** message, bool* isException) {
  *message = "";
  *isException = false;
  const std::type_info* type = abi::__cxa_current_exception_type();
  try {
    // Rethrowing is how the object behind the pointer gets a type. The message pointer stays valid
    // after the handler because the caller's exception_ptr keeps the object alive.
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    type = &typeid(e);
    *message = e.what();
    *isException = true;
  } catch (...) {
    type = abi::__cxa_current_exception_type();
  }
  int status = 0;
  // The demangled name is allocated with malloc, hence the free below, which also accepts null.
  // Without one the raw type name is used, then "?".
  char* name = type ? abi::__cxa_demangle(type->name(), nullptr, nullptr, &status) : nullptr;
  StrLCopyCount(kind, name ? name : type ? type->name() : "?", kindBytes);
  std::free(name);
}

int AppendTrace(char16_t* out, int length, int capacity) {
  OpStackEntry entries[kTraceEntries];
  const int n = OpStackSnapshot(entries, kTraceEntries);
  for (int i = 0; i < n; ++i) {
    // Checked before each entry, so one that starts at 999 is still written whole if the capacity
    // allows, while at 1000 the dots end the list.
    if (length >= kTraceTextLimit) {
      length = Append(out, length, capacity, "\r...");
      break;
    }
    ArgRecord args;
    args.u64(0).u64(entries[i].id).u64(entries[i].value1).u64(entries[i].value2);
    length += FormatWide(out + length, "\r%04Qx:%04Qx(%Qx,%Qx)", args, capacity - length);
  }
  // Each report empties the trace, so the next one lists only operations pushed since.
  OpStackReset();
  return length;
}

}  // namespace

// The capacity leaves out the terminator, so the buffer needs one unit more. Only the low 32 bits
// are printed: 0x1234 gives "$00001234" and a carriage return, length 10.
int FormatCallFrame(uintptr_t address, char16_t* destination, int capacity) {
  ArgRecord args;
  args.u32(uint32_t(address));
  int n = FormatWide(destination, "$%08X", args, capacity);
  if (n < capacity) {
    destination[n++] = u'\r';
    destination[n] = 0;
  }
  return n;
}

int FormatCallFrames(uintptr_t address, char16_t* destination, int capacity, int maximum) {
  destination[0] = 0;
  // Only the failure address is known here; the run-time keeps no frames.
  if (!address || maximum <= 0) return 0;
  return FormatCallFrame(address, destination, capacity);
}

// The first line and the message are bounded by their own constants, not by the capacity, so out
// must hold at least 1024 units.
int CrashReportText(std::exception_ptr failure, uintptr_t address, char16_t* out, int capacity) {
  if (g_count < UINT32_MAX) ++g_count;
  char kind[kKindUnits * 3 + 16] = "NUL";
  const char* message = "";
  bool isException = false;
  if (failure) Describe(failure, kind, kKindUnits, &message, &isException);
  ArgRecord countArgs;
  // The count stops at its 32-bit maximum, but only its low 16 bits are printed: report 65537
  // reads [1].
  countArgs.u16(uint16_t(g_count));
  char counted[32];
  FormatNarrow(counted, " [%h]", countArgs, sizeof counted - 1);
  std::strncat(kind, counted, sizeof kind - std::strlen(kind) - 1);

  char16_t kindWide[kKindUnits + 1];
  Utf8ToWideN(kind, kindWide, -1, kKindUnits);
  ArgRecord lineArgs;
  lineArgs.ptr(kindWide).u64(address);
  int length = TextFormatIdWide(out, kMsgCrashFirstLine, lineArgs, kCrashFirstLineUnits - 1);
  // Copied before the carriage return is added, so the kept line has no line end.
  if (g_count == 1) WStrLCopy(g_firstLine, out, kCrashFirstLineUnits - 1);
  length = Append(out, length, capacity, "\r");
  if (failure) length = Append(out, length, kMessageEnd, isException ? message : "Not Exception");
  length = Append(out, length, capacity, "\r");
  length = AppendTrace(out, length, capacity);
  length = Append(out, length, capacity, "\r\r");
  return length + FormatCallFrames(address, out + length, capacity - length, kCallFrames);
}

bool BuildCrashReport(std::exception_ptr failure) {
  // A failure raised while a report is on show is neither counted nor shown, and the program
  // continues.
  if (g_busy) return true;
  g_busy = true;
  CrashReportText(failure, 0, g_report, kCrashReportUnits - 1);
  // Any answer but the halt one continues.
  const bool carryOn = g_show(g_report) != kAnswerHalt;
  g_busy = false;
  return carryOn;
}

void CrashHandler(std::exception_ptr failure) {
  if (!BuildCrashReport(failure)) std::exit(kCrashHaltExitCode);
}

const char16_t* FirstFailureLine() { return g_firstLine; }
uint32_t CrashReportCount() { return g_count; }

void ResetCrashReports() {
  g_count = 0;
  g_firstLine[0] = 0;
  g_busy = false;
}

void SetCrashReportShow(CrashReportShowFn show) { g_show = show ? show : ShowInMessageBox; }

}  // namespace zova

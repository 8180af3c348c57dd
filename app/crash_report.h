#pragma once
// The crash report: a failure raised inside a pass of the main loop, or
// while the application starts, is shown with its kind, its message, the
// top of the operation trace and the call frames; the user continues or
// halts the program.
#include <cstdint>
#include <exception>

namespace zova {

constexpr int kCrashReportUnits = 2048;
constexpr int kCrashFirstLineUnits = 256;
constexpr int kCrashHaltExitCode = 255;

// The main loop's crash hook; halting ends the program with exit code 255.
void CrashHandler(std::exception_ptr failure);
// True to continue, false to halt.
bool BuildCrashReport(std::exception_ptr failure);
// The report text of the failure (the report count raised first); the first
// report of the run is kept as the first failure line.
int CrashReportText(std::exception_ptr failure, uintptr_t address, char16_t* out, int capacity);
int FormatCallFrames(uintptr_t address, char16_t* destination, int capacity, int maximum);
int FormatCallFrame(uintptr_t address, char16_t* destination, int capacity);

// The first line of the run's first report; empty until one was shown.
const char16_t* FirstFailureLine();
uint32_t CrashReportCount();
void ResetCrashReports();

// Shows the report and returns the dialog's ending command; the message box
// unless a test puts its own.
using CrashReportShowFn = int32_t (*)(const char16_t* report);
void SetCrashReportShow(CrashReportShowFn show);

}  // namespace zova

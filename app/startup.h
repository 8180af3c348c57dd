#pragma once
// The program's main body: the start-up in its fixed order, the main loop
// and the shutdown in reverse order.
#include <cstdint>
#include <functional>

#include "partition/fs_type.h"

namespace zova {

class View;

constexpr uint32_t kTraceMainBody = 1;
constexpr uint32_t kStageStarting = 0x10;
constexpr uint32_t kStageRunning = 0x20;
constexpr uint32_t kStageShutdown = 0x30;
constexpr uint32_t kTraceSelection = 0x900;

// Runs the whole program once the host is up; the program's exit code.
// afterStart runs once the main window is up, before the main loop (the
// end-to-end demos put their objects in there).
int MainProgram(const std::function<void()>& afterStart = nullptr);
// True when the main window exists and the main loop may run.
bool StartApplication();
// True when a language was accepted.
bool StartupSelection(View* owner, bool atStart);
// Does nothing when the main state is gone.
void Shutdown();

// The highest FsTypeCode whose registered module reports a parameter-record
// size other than its fixed one; 0 when none does.
FsTypeCode FsModuleSizeFailure();

}  // namespace zova

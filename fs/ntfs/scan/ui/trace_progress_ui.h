#pragma once
// The progress texts of the MFT fragment tracer, shown in the progress its
// search state holds or in a window of their own.
namespace zova {

void InstallNtfsTraceProgressUi();

}  // namespace zova

#pragma once
// Drives, volumes, the system clock and the environment DOS runs in.
#include <cstdint>

#include "base/datetime.h"

namespace zova {

// The current drive, 0 = A; -1 when DOS does not answer.
int DosGetCurrentDrive();
// Bit 0 = A: ... bit 25 = Z: of the drives that exist and are not a second
// letter of another drive.
uint32_t DosDrivesPresentMask();

// int 2Fh 1600h: Windows in enhanced mode.
bool WindowsEnhancedModeCheck();
// WindowsEnhancedModeCheck, asked once.
bool IsWindowsRunning();

constexpr int kVolumeFsNameBytes = 32;
struct VolumeInfo {
  char fileSystemName[kVolumeFsNameBytes] = {};  // as DOS returns it
  uint16_t fileSystemFlags = 0;
  uint16_t maxFileNameLength = 0;
  uint16_t maxPathLength = 0;
};
// rootPath "X:\". False with DosLastError = kDosErrNotSupported when DOS
// has no long-name volume information.
bool DosVolumeInfo(const char* rootPath, VolumeInfo* info);
// Of the root of the path's drive ("X:" at its start), else of the current
// drive; path may be null.
bool DosVolumeInfoOfPath(const char* path, VolumeInfo* info);

// The active code page; 0 when DOS does not tell.
uint16_t DosGetCodePage();

bool DosGetDate(uint16_t* year, uint16_t* month, uint16_t* day);
bool DosGetTime(uint16_t* hour, uint16_t* minute, uint16_t* second, uint16_t* hundredths);
// The fraction gets the hundredths of a second (0-99).
bool DosGetDateTime(DateTimeRec* rec);

}  // namespace zova

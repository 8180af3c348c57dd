#pragma once
// Opening and creating files: the long-name extended open (716Ch) first when
// allowed, then the classic extended open (6C00h), then the plain open (3Dh),
// as the DosLfnFlags bits say.
#include <cstdint>

namespace zova {

constexpr int kDosNoHandle = -1;

// Open modes: access in bits 0-2, sharing in bits 4-7.
constexpr uint16_t kDosModeRead = 0x0000;
constexpr uint16_t kDosModeReadWrite = 0x0002;
constexpr uint16_t kDosModeSharingMask = 0x00F0;
constexpr uint16_t kDosModeExtendedSize = 0x1000;     // files of 2 GiB and more
constexpr uint16_t kDosModeNoCriticalError = 0x2000;  // an error result instead of int 24h

// Actions of an extended open.
constexpr uint16_t kDosActionOpen = 0x01;
constexpr uint16_t kDosActionCreateNew = 0x10;
constexpr uint16_t kDosActionOpenOrCreate = 0x11;
constexpr uint16_t kDosActionCreateOrTruncate = 0x12;

// DosHandleLimit + 10 handles (int 21h 67h); the 10 are taken back when DOS
// refuses.
bool DosRaiseHandleLimit();

// One open by the rules of the flags (a DosLfnFlags value; long names also
// need DosLfnEnabled). The handle, or kDosNoHandle with DosLastError set;
// *usedLong (when given) says whether the long-name call opened it.
int DosExtendedOpenCore(const char* path, uint16_t mode, uint16_t action, uint16_t attributes, uint8_t flags,
                        uint8_t* usedLong);
// As the core; the classic path splits open-or-create into an open and then
// a create, and a create clears the sharing bits.
int DosExtendedOpen(const char* path, uint16_t mode, uint16_t action, uint16_t attributes, uint8_t flags,
                    uint8_t* usedLong);
// An existing file, without the critical-error handler.
int DosOpenRead(const char* path, uint16_t mode);

}  // namespace zova

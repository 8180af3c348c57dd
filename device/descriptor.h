#pragma once
// The description of one thing sectors can be read from: a disk behind the
// ATA ports, the BIOS or ASPI, a DOS drive, a CD drive, an image file, or a
// NULL member standing in for a missing RAID member. A plain record copied
// by value; the copies of one open device share one counter.
#include <cstdint>

#include "device/geometry.h"
#include "device/identity.h"
#include "device/io_params.h"

namespace zova {

enum class DevInterface : int32_t {
  Image = -1,  // image file, or none
  Ata = 0,
  Bios = 1,
  Dos = 2,
  Aspi = 3,
};

enum class DevAccessMethod : int32_t {
  AtaDirect = 0,
  AtapiDirect = 1,
  BiosChs = 3,
  BiosExtended = 4,
  DosAbsolute = 5,  // int 25h/26h
  DosFat32 = 6,     // int 21h function 7305h
  Aspi = 7,
  Mscdex = 8,
  ImageFile = 9,
};

// The probe picks the method.
constexpr int32_t kAccessChoiceAuto = -1;

// Option bits.
constexpr uint16_t kDevOptionDma = 0x0001;  // images: opened read-write
constexpr uint16_t kDevOptionLba48 = 0x0002;
constexpr uint16_t kDevOptionRawCd = 0x0004;
constexpr uint16_t kDevOptionWriteAllowed = 0x4000;

constexpr uint16_t kNoDosHandle = 0xFFFF;
constexpr int kDevPathUnits = 260;
constexpr uint8_t kFirstHardDiskDrive = 0x80;

struct DeviceCapacity {
  int64_t sizeBytes = 0;
  int64_t cylinders = 0;
  uint32_t heads = 0;
  uint32_t sectorsPerTrack = 0;
  int64_t totalSectors = 0;
  uint32_t bytesPerSector = 0;
};

struct DeviceDescriptor {
  DevInterface interface = DevInterface::Image;
  int32_t unit = -1;  // within the interface; -1 for an image opened by path
  uint8_t isNullMember = 0;
  uint8_t isLogicalVolume = 0;   // a DOS drive
  uint8_t isPhysicalDevice = 0;  // ATA, BIOS and ASPI units
  uint8_t driveLetter = 0;
  int32_t fixedMedia = 0;  // 1 fixed, 0 removable or DOS drive, -1 ASPI, images, sets
  DeviceGeometry geometry;
  IoParams ioParams;
  uint8_t stateFileMarks[2] = {};  // an "ini"/"log" file: a saved state, not an image
  int32_t imageWord = 0;
  char narrowPath[kDevPathUnits] = {};  // OEM code page
  char16_t widePath[kDevPathUnits] = {};
  DeviceCapacity capacity;
  int32_t* refCounter = nullptr;  // shared by every copy; null: no handles held
  DevAccessMethod accessMethod = DevAccessMethod::ImageFile;
  uint16_t accessChoices = 0;
  uint16_t optionsAvailable = 0;
  uint16_t options = 0;
  uint8_t backendUnit = 0;
  uint16_t imageHandle = kNoDosHandle;
  uint8_t volumeLocked = 0;
  DeviceIdentity identification;
};

// None of the three kind flags set.
bool DescIsImageFile(const DeviceDescriptor& d);
bool DescIsOpenImage(const DeviceDescriptor& d);
// A CD/DVD drive through ATAPI or MSCDEX.
bool DescIsDirectAtaOrCd(const DeviceDescriptor& d);
bool DescIsHardDisk(const DeviceDescriptor& d);
// A NULL member (a missing disk of a set) of that geometry: reads give
// zeros, nothing is written.
void DescMakeNullMember(DeviceDescriptor& d, uint32_t bytesPerSector, int64_t totalSectors);
// The extension of the narrow path equals text, case and all.
bool DescHasExtension(const DeviceDescriptor& d, const char* text);
// Never for NULL members; else when they share a counter or name the same
// unit of the same interface.
bool DevSameDescriptor(const DeviceDescriptor& a, const DeviceDescriptor& b);

// The shared open counter. New gives the descriptor a counter of 1 (false
// when memory ran out); AddRef counts another live copy; Release counts one
// down (never below 0) and, when the last copy went, frees the counter and
// clears the pointer: the caller then closes the handles.
bool DescRefCounterNew(DeviceDescriptor& d);
void DescAddRef(const DeviceDescriptor& d);
bool DescRefRelease(DeviceDescriptor& d);

}  // namespace zova

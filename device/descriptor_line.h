#pragma once
// The one-line text form of a descriptor kept in RAID definition files,
// scan logs and copy logs: "kind:interface:method:unit:0xflags:bytes per
// sector:total sectors:" and the quoted path. Image paths inside the
// directory of the file the line is written into are kept relative to it.
#include <cstdint>

#include "device/descriptor.h"

namespace zova {

enum class DescKind : int32_t { NullMember = 0, Unit = 1, Image = 2 };

DescKind DescKindOf(const DeviceDescriptor& d);

// The fields of a line as read. With method conversion, method holds the
// access choice of the interface (kAccessChoiceAuto for -1).
struct DescLineFields {
  DescKind kind = DescKind::NullMember;
  int32_t interface = -1;
  int32_t method = 0;
  int32_t unit = -1;
  uint32_t flags = 0;
  uint32_t bytesPerSector = 0;
  int64_t totalSectors = 0;
  char16_t path[kDevPathUnits] = {};
};

// The line of a descriptor into out (outSize bytes with the NUL); the length,
// or 0 with an empty text when the whole line does not fit. baseFile (or
// null) is the file the line goes into; keepNullText writes the stored raw
// line of a NULL member; rawPath leaves out the quotes.
int DescToText(const DeviceDescriptor& d, char* out, int outSize, const char16_t* baseFile, bool keepNullText,
               bool rawPath);
// Formats the seven fields and the UTF-8 path; the length, or 0.
int DescLineWrite(const DescLineFields& fields, const char* pathUtf8, bool rawPath, char* out, int outSize);

// Reads a line; false for anything but a full match, a bad sector size, a
// negative or oversized total, a path that does not fit, or a method the
// interface does not offer. Without convertMethod the kind is NullMember.
bool DescLineParse(const char16_t* baseFile, const char* line, bool convertMethod, DescLineFields& out);
// The path of the line, or the whole line when it does not parse; the units
// written (out holds maxUnits + 1).
int DescLinePathText(const char16_t* baseFile, const char* line, char16_t* out, int maxUnits);

// The stored method as an access choice of the interface; false when the
// interface does not offer it.
bool AccessChoiceFromMethod(int32_t interface, int32_t method, int32_t* choice);

// The size in bytes from the line's own geometry, touching no device; the
// bytes per sector, 0 when the line does not parse.
uint32_t DevTextSize(const char* line, int64_t* size);

// Describing units and opening images belong to the back ends; a line of
// kind 1 or 2 reaches them through this.
class DescriptorOpener {
 public:
  virtual ~DescriptorOpener() = default;
  virtual bool DevDescribeUnit(DeviceDescriptor& d, DevInterface interface, int32_t choice, int32_t unit,
                               uint32_t flags) = 0;
  virtual bool DevOpenImageFile(DeviceDescriptor& d, int32_t choice, uint32_t flags, const char16_t* path) = 0;
};

// Makes a descriptor from a line. Without describe every line gives a NULL
// member with the line's geometry. A line that does not parse leaves the line
// itself in widePath for the messages and fails.
bool DevDescriptorFromText(DescriptorOpener* opener, DeviceDescriptor& d, const char16_t* baseFile, const char* line,
                           bool describe, bool writable);
bool DevDescriptorFromTextEx(DescriptorOpener* opener, DeviceDescriptor& d, const char16_t* baseFile,
                             const char* line, bool writable);

}  // namespace zova

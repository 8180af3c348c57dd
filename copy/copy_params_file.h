#pragma once
// The copy parameters file (by default "devcopy.ini"): the whole setting of
// the Copy Sectors dialog as "[DevCopy]" key lines, and for a device source
// its I/O parameters as "[DevCopyIO]". Writing takes the record; reading
// gives the values found, which the dialog then applies as if chosen.
//
// A file that starts the copy unattended ("copyautostart=") writes its
// destination without a question only when the destination device is the
// one the file was saved for: "dstidentity=" holds a CRC of its size, model
// and serial number.
#include <cstdint>
#include <optional>
#include <string>

#include "copy/copy_params.h"
#include "device/io_params.h"

namespace zova {

struct TextReader;

constexpr char kCopyParamsSection[] = "[DevCopy]";
constexpr char kCopyParamsIoSection[] = "[DevCopyIO]";
// A composite source or destination is stored as its RAID definition in a
// section of its own before "[DevCopy]", instead of a "srcdev="/"dstdev=" line.
constexpr char kCopyParamsSourceRaid[] = "[srcRAID]";
constexpr char kCopyParamsDestRaid[] = "[dstRAID]";
constexpr char16_t kCopyParamsDefaultName[] = u"devcopy.ini";

// CRC-32 of a device's total sectors, model and serial number.
uint32_t CopyDestinationIdentity(const DeviceObject& device);

// What the writer could not store: an object that is no sector range of
// its device.
struct CopyParamsNotStored {
  bool sourceObject = false;
  bool destinationObject = false;
};
// Writes the file's lines; false at the first line that cannot be written.
// path: the file written, which device lines are relative to.
bool CopyParamsSave(const CopyParams& p, const char16_t* path, uint16_t handle, CopyParamsNotStored& notStored);

struct CopyParamsFileRange {
  int64_t first = 0;
  int64_t length = 0;
};
struct CopyParamsFileValues {
  std::string srcdev;  // descriptor lines; empty: none
  std::string dstdev;
  std::optional<CopyParamsFileRange> srcobj;
  std::optional<CopyParamsFileRange> dstobj;
  std::u16string srcfile;
  std::u16string dstfile;
  std::optional<int64_t> srcofs;
  std::optional<int64_t> srcsize;
  std::optional<int64_t> dstofs;
  std::optional<int64_t> copylogblock;
  std::optional<uint32_t> dstidentity;
  std::optional<std::u16string> copylog;
  bool copyback = false;
  bool copylogread = false;
  bool copylogbads = false;
  bool copyautostart = false;
  bool ioparams = false;  // "[DevCopyIO]" was read into the record's parameters
  // The sets of "[srcRAID]" and "[dstRAID]", opened; the caller owns them.
  DeviceObject* srcraid = nullptr;
  DeviceObject* dstraid = nullptr;
};
// Whether a loaded setting may start copying without a question: to a file,
// or to the device whose identity the file holds.
bool CopyUnattendedStartAllowed(const CopyParams& p, const CopyParamsFileValues& values);

// Reads the "[DevCopy]" section from the reader's position. When the
// current line is not its header the file is read from its start, and the
// RAID sections met before it are opened as sets (members relative to path;
// the destination's for writing when dstWritable). The I/O parameters go
// into io. False without a "[DevCopy]" section, with every set it opened
// closed again. line holds the reader's line limit + 1 bytes.
bool CopyParamsParse(TextReader* reader, char* line, void* owner, IoParams& io, CopyParamsFileValues& out,
                     const char16_t* path = nullptr, bool dstWritable = false);

}  // namespace zova

#pragma once
// The one record of a Copy Sectors command: what is copied from where to
// where, the log and its choices, and what the last run counted. The dialog
// fills it in place and opens the chosen devices, files and objects into
// it; the engine copies from it. All positions and sizes are byte counts;
// sector units exist only in the dialog's fields.
//
// The record points into itself (srcfileptr, the object buffers), so it is
// never copied.
#include <cstdint>

#include "copy/copy_log_read.h"
#include "copy/copy_range_list.h"
#include "device/device.h"
#include "device/io_params.h"
#include "volume/file_ref.h"

namespace zova {

class CopyProgress;

constexpr int kCopyPathUnits = 260;
constexpr int kCopyNameUnits = 260;
constexpr int kCopyTextUnits = 512;
constexpr int64_t kDefaultCopyLogBlock = 0x1400000;

struct CopyParams {
  CopyParams() = default;
  CopyParams(const CopyParams&) = delete;
  CopyParams& operator=(const CopyParams&) = delete;

  bool copyback = false;  // from the end of the range towards its start
  DeviceObject* srcdev = nullptr;  // also set for an object source: the object's device
  const char16_t* srcfileptr = nullptr;  // srcfile when the source is a file
  FileRef* srcobj = nullptr;  // callerobj or &srcobjbuf
  FileRef* dstobj = nullptr;  // callerobj or &dstobjbuf
  int64_t srcobjofs = 0;  // start of a resolved source object on its device
  int64_t dstobjofs = 0;
  char16_t srcdevname[kCopyNameUnits] = {};
  char16_t srcfile[kCopyPathUnits] = {};
  bool srcinsectors = true;
  bool dstinsectors = true;
  bool dstofsused = true;
  bool contused = true;
  bool continsectors = true;
  int32_t srchandle = -1;
  bool srcisfile = false;  // the source object is a regular file of a volume
  FileRef srcobjbuf;
  FileRef dstobjbuf;
  DeviceObject* dstdev = nullptr;
  const char16_t* dstfileptr = nullptr;  // dstfile when the destination is a file
  char16_t dstdevname[kCopyNameUnits] = {};
  char16_t dstfile[kCopyPathUnits] = {};
  bool dstsplit = false;      // the destination is a split image the dialog made
  bool dstsplitsave = false;  // its definition file is still to be written
  char16_t srctext[kCopyTextUnits] = {};
  char16_t dsttext[kCopyTextUnits] = {};
  int64_t srctotal = 0;
  int64_t dsttotal = 0;  // 0 for a file that does not exist yet
  int64_t srcsize = 0;   // bytes to copy
  int64_t srcofs = 0;    // first source byte
  int64_t dstofs = 0;    // first destination byte
  int64_t contofs = 0;   // continue from this offset within the range; 0: from its natural start
  int32_t dsthandle = -1;
  DeviceObject* callerdev = nullptr;
  int64_t callerlba = 0;
  FileRef* callerobj = nullptr;
  int64_t callerselofs = 0;
  int64_t callersellen = 0;
  const char* presetfile = nullptr;  // a copy-parameters file the dialog loads when it opens
  bool callerinbytes = false;        // the caller gave a byte range rather than a position
  IoParams srcioparams;              // the source device's I/O parameters during the run
  char16_t copylog[kCopyPathUnits] = {};  // empty: no log
  int32_t loghandle = -1;
  bool logopen = false;
  uint32_t logunit = 0;  // unit of the last range line written or read; 0 none yet
  int64_t copylogblock = kDefaultCopyLogBlock;
  bool logskipped = false;
  bool logmerge = true;
  bool copylogread = false;  // continue from the log
  bool copylogbads = false;  // retry the log's bad ranges
  CopyRangeList logranges;
  CopyLogSummary logsummary;
  int64_t statgood = 0;      // read without error in this run
  int64_t statbad = 0;       // read with an error
  int64_t statskipped = 0;   // skipped by the device layer
  int64_t statwriteerr = 0;  // written with an error
  int64_t statcopied = 0;    // read and written without error
  CopyProgress* progress = nullptr;
  void* owner = nullptr;  // parents the engine's questions
};

// The log is in use for a run: open, continued from and holding ranges.
bool CopyLogInUse(const CopyParams& p);
void CopyStatsClear(CopyParams& p);

}  // namespace zova

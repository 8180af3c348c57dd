#pragma once
// What the layers below a file system know of it without naming it: the
// facts its own folder gives, reached by type code through the module the
// file system registers (FsModuleRegister). A type without a registered
// module, or with a module that gives none, has no facts.
#include <cstdint>

#include "partition/fs_type.h"

namespace zova {

struct FsFacts {
  FsTypeCode type = kFsRaw;
  const char* name = "";     // UTF-8, as the partition lists show the file system
  int32_t scanKind = 0;      // the scanner that finds the file system; 0 none
  uint32_t paramsSize = 0;   // of the parameter record its module fills
  // A scan log may open with its scanner's section: the log of the file
  // system's own, older search (the device lines follow the header).
  bool ownSearchLog = false;
};

// The facts of the module registered for a type, else null.
const FsFacts* FsFactsOf(FsTypeCode type);
// The facts of the registered file system its scanner kind finds, else
// null (and for kind 0).
const FsFacts* FsFactsOfScanKind(int32_t kind);

}  // namespace zova

#pragma once
// A file system for the tests of the layers below the file systems, which
// link none: its type code for their volumes and readers, and its facts
// registered for as long as a test needs the code under test to ask them.
#include "partition/fs_facts.h"
#include "volume/fs_module.h"

namespace zova::test {

// The type code the tests give their volumes and readers: the first
// module's. Where no file system is linked it has no module unless a test
// registers one.
constexpr FsTypeCode kStandInFs = kFsRaw + 1;
// More stand-ins' type codes: any module slot will do.
constexpr FsTypeCode kStandInTypeA = kStandInFs;
constexpr FsTypeCode kStandInTypeB = kFsRaw + 2;
constexpr FsTypeCode kStandInTypeC = kFsRaw + 3;
constexpr FsTypeCode kStandInTypeD = kFsRaw + 4;

// A module with the facts (and the scanner kind they give), registered for
// their type while it lives.
class StandInFileSystem {
 public:
  explicit StandInFileSystem(const FsFacts& facts) {
    module_.facts = &facts;
    module_.scanKind = facts.scanKind;
    FsModuleRegister(facts.type, &module_);
  }
  ~StandInFileSystem() { FsModuleRegister(module_.facts->type, nullptr); }
  StandInFileSystem(const StandInFileSystem&) = delete;
  StandInFileSystem& operator=(const StandInFileSystem&) = delete;

 private:
  FsModule module_;
};

}  // namespace zova::test

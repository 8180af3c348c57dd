/*
 * Checks which type codes accept a module, and that a file system with code 16 is reached by its
 * code, scan kind and partition class. Modules enter the shared table through Registered, which
 * empties the slot again at the end of its scope.
 */
#include "partition/fs_module.h"

#include <gtest/gtest.h>

#include "partition/part_types.h"

namespace zova {
namespace {

constexpr FsTypeCode kLinuxOnly[] = {kFsClassLinux};
constexpr int32_t kTenthKind = 10;
// A file system added after the first nine: the next free type code and
// scan kind.
constexpr FsFacts kTenthFacts = {
    .type = kFsMoreModules, .name = "Tenth", .scanKind = kTenthKind, .fitsClasses = kLinuxOnly};

struct Registered {
  PartFsModule module;
  explicit Registered(FsTypeCode type, const FsFacts* facts = nullptr) : type_(type) {
    module.facts = facts;
    FsModuleRegister(type, &module);
  }
  // Stores null rather than a module registered earlier, so the slot must not be needed by others.
  ~Registered() { FsModuleRegister(type_, nullptr); }
  FsTypeCode type_;
};

TEST(FsTypeCodes, ModulesTakeTheFirstNineAndTheCodesAfterTheClasses) {
  const struct {
    FsTypeCode type;
    bool module;
  } cases[] = {{kFsRaw, false},        {kFsFirstModule, true},     {9, true},
               {kFsClassOther, false}, {kFsClassGptData, false},   {kFsMoreModules, true},
               {kFsLastModule, true},  {kFsLastModule + 1, false}, {-1, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(FsIsModuleType(c.type), c.module) << c.type;
    Registered r(c.type);
    // For a refused code such as 10 the registration is ignored, so the lookup gives null although
    // r is alive.
    EXPECT_EQ(FsModuleByType(c.type), c.module ? &r.module : nullptr) << c.type;
  }
  // Code 31 uses index 30, the last of 31 slots.
  EXPECT_LE(kFsLastModule, kFsModuleCount) << "every module code has its slot";
}

TEST(FsTypeCodes, ATenthFileSystemIsFoundByItsCodeItsKindAndItsClasses) {
  Registered tenth(kFsMoreModules, &kTenthFacts);
  EXPECT_EQ(FsFactsOf(kFsMoreModules), &kTenthFacts);
  EXPECT_EQ(FsFactsOfScanKind(kTenthKind), &kTenthFacts);
  EXPECT_TRUE(FsTypesCompatible(kFsClassLinux, kFsMoreModules));
  EXPECT_FALSE(FsTypesCompatible(kFsClassGptData, kFsMoreModules));
  EXPECT_EQ(FsFactsOf(kFsClassLinux), nullptr) << "a class is never a module";
}

}  // namespace
}  // namespace zova

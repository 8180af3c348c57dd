// The ReFS facts as the partition layer reads them through the registered
// module: the partition classes ReFS fits.
#include "fs/refs/refs_facts.h"

#include <gtest/gtest.h>

#include "fs/refs/refs_module.h"
#include "partition/part_types.h"
#include "partition/test_facts.h"

namespace zova {
namespace {

TEST(RefsFacts, TheClassesItFits) {
  RefsModule refs;
  const test::ScopedFsModule registered(kFsRefs, &refs);
  struct Case {
    FsTypeCode fsClass;
    bool fits;
  } const cases[] = {
      {kFsClassGptData, true}, {kFsClassFat16Mbr, true}, {kFsClassNtfsMbr, true},
      {kFsClassLinux, false},  {kFsClassOther, false},
  };
  for (const Case& c : cases) EXPECT_EQ(FsTypesCompatible(c.fsClass, kFsRefs), c.fits) << c.fsClass;
}

}  // namespace
}  // namespace zova

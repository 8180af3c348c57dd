// The APFS scanner's outside input from random bytes: an "[apfsscan]" log
// section, or bytes scanned as a block (B-tree nodes tested, addresses
// listed, physical nodes voting). The first byte chooses the case.
#include "fuzz/refs_scan_fuzz_support.h"
#include "scan/fs/apfs_scan_module.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zova::fuzz::Input in(data, size);
  if (in.Byte() % 2 == 0) {
    zova::fuzz::FuzzSection<zova::ApfsScanModule>(in, zova::kApfsScanHeader, zova::MakeApfsScanModule,
                                                  zova::kApfsScanMaxAddresses);
  } else {
    const size_t skip = size < 3 ? size : 3;
    zova::fuzz::FuzzBlock<zova::ApfsScanModule>(in, data + skip, size - skip, zova::MakeApfsScanModule,
                                                zova::kApfsScanMaxAddresses);
  }
  return 0;
}

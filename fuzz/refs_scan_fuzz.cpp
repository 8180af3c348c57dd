// The ReFS scanner's outside input from random bytes: a "[refsscan]" log
// section, or bytes scanned as a block (pages classified, nodes voting).
// The first byte chooses the case.
#include "fs/refs/scan/refs_scan_module.h"
#include "fuzz/refs_scan_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zova::fuzz::Input in(data, size);
  if (in.Byte() % 2 == 0) {
    zova::fuzz::FuzzSection<zova::RefsScanModule>(in, zova::kRefsScanHeader, zova::MakeRefsScanModule,
                                                  zova::kRefsMaxChildren);
  } else {
    const size_t skip = size < 3 ? size : 3;
    zova::fuzz::FuzzBlock<zova::RefsScanModule>(in, data + skip, size - skip, zova::MakeRefsScanModule,
                                                zova::kRefsMaxChildren);
  }
  return 0;
}

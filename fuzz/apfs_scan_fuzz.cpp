// The APFS scanner's outside input from random bytes: an "[apfsscan]" log
// section, or bytes scanned as a block (B-tree nodes tested, addresses
// listed, physical nodes voting), or nodes as a log would give them (32
// bytes each: position block, object id, transaction id, type word, level,
// subtype and one listed address) whose candidates are asked for every
// field the volume reads: the object-map tree's reach must end. The first
// byte chooses the case.
#include "base/endian.h"
#include "fs/apfs/apfs_found_fields.h"
#include "fs/apfs/scan/apfs_scan_module.h"
#include "fuzz/refs_scan_fuzz_support.h"

namespace {

constexpr size_t kNodeBytes = 32;
constexpr size_t kMaxNodes = 2048;

void FuzzCandidates(const uint8_t* data, size_t size) {
  std::unique_ptr<zova::DeviceScanState> state(zova::DeviceScanStateCreate(nullptr));
  auto* m = static_cast<zova::ApfsScanModule*>(zova::MakeApfsScanModule(*state));
  for (size_t at = 0; at + kNodeBytes <= size && at / kNodeBytes < kMaxNodes; at += kNodeBytes) {
    const uint8_t* p = data + at;
    zova::ApfsNodeDescriptor d;
    const int64_t block = zova::LoadLe16(p);
    d.objectId = zova::LoadLe16(p + 2) & 0x3FF;
    d.transactionId = p[4] & 7;
    d.typeWord = zova::LoadLe16(p + 5);
    d.level = p[7] & 7;
    d.subtype = p[8];
    d.blockShift = 12;
    const uint64_t address = zova::LoadLe16(p + 9) & 0x3FF;
    m->AddNode(block * 4096, d, &address, 1);
  }
  m->CalculateResults();
  const int64_t count = m->ItemField(0, zova::kApfsFoundCandidateCount);
  for (int32_t c = 0; c < count; ++c)
    for (int32_t f = zova::kApfsFoundStart; f <= zova::kApfsFoundNodeCount; ++f) m->ItemField(c, f);
  for (int32_t n = 0; n < m->NodeCount(); ++n)
    for (int32_t f = zova::kApfsFoundNodeFirst; f <= zova::kApfsFoundNodeLast; ++f) m->ItemField(n, f);
  zova::DeviceScanStateFree(*state);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zova::fuzz::Input in(data, size);
  switch (in.Byte() % 3) {
    case 0:
      zova::fuzz::FuzzSection<zova::ApfsScanModule>(in, zova::kApfsScanHeader, zova::MakeApfsScanModule,
                                                    zova::kApfsScanMaxAddresses);
      break;
    case 1: {
      const size_t skip = size < 3 ? size : 3;
      zova::fuzz::FuzzBlock<zova::ApfsScanModule>(in, data + skip, size - skip, zova::MakeApfsScanModule,
                                                  zova::kApfsScanMaxAddresses);
      break;
    }
    default: FuzzCandidates(data + (size > 0 ? 1 : 0), size > 0 ? size - 1 : 0);
  }
  return 0;
}

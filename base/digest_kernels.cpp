#include "base/digest_kernels.h"

#include "host/cpu_features.h"

namespace zova {

namespace {

bool plainOnly = false;

}  // namespace

void UsePlainDigestKernels(bool plain) { plainOnly = plain; }

bool ShaExtensionsInUse() { return !plainOnly && CpuHasShaExtensions(); }

bool CrcFoldingInUse() { return !plainOnly && CpuHasPclmul(); }

}  // namespace zova

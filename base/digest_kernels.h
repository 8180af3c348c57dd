#pragma once
// Which kernels the digest and CRC code runs: the CPU-specific ones where the
// processor has them, else the plain code. Pinning the plain code lets tests
// and benchmarks run it on any machine.

namespace zova {

void UsePlainDigestKernels(bool plain);
bool ShaExtensionsInUse();
bool CrcFoldingInUse();

}  // namespace zova

#pragma once
// What the processor offers beyond the x86-64 baseline, asked once through
// CPUID. Code with CPU-specific kernels picks them with these at run time.

namespace zova {

// SHA-1 and SHA-256 instructions, with the SSSE3 and SSE4.1 shuffles and
// blends their kernels need.
bool CpuHasShaExtensions();
// Carry-less multiply (PCLMULQDQ).
bool CpuHasPclmul();
// AVX2, with the system saving the 256-bit registers.
bool CpuHasAvx2();

}  // namespace zova

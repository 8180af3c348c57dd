/*
 * Answers whether a run follows its log and zeroes the record's five run counters.
 */
#include "copy/copy_params.h"

namespace zova {

bool CopyLogInUse(const CopyParams& p) { return p.logopen && p.copylogread && p.logranges.count() > 0; }

void CopyStatsClear(CopyParams& p) { p.statgood = p.statbad = p.statskipped = p.statwriteerr = p.statcopied = 0; }

}  // namespace zova

#pragma once
// The "Filter Raw Results" dialog of a volume's raw-results folder.
#include "volume/raw_filter.h"

namespace zova {

class View;

// True on OK with the record written back. Choosing "Display all" clears
// the record, "Minimum Raw results" loads defaults; changing any other
// control selects "Custom parameters".
bool RunRawFilterDialog(View* owner, RawFilterRecord& record, const RawFilterRecord& defaults);

}  // namespace zova

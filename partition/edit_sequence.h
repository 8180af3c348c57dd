#pragma once
// One partition edit as a whole: it runs inside the held change set of
// partition edits, so that it becomes one undo level; an edit that failed
// part-way is cancelled, so that nothing of it stays pending. The tables are
// read again after every pass.
#include <cstdint>

#include "partition/model.h"

namespace zova {

// The change set of partition edits.
constexpr int32_t PartChangeLevel = kEditChangeSet;

// action: kActionInsert .. kActionBootCode. True when the tables changed.
bool PartEditRun(PartitionList& list, int32_t action, int32_t record);
// Reads the tables again and searches them to the level reached before.
void PartReadTablesAgain(PartitionList& list);

}  // namespace zova

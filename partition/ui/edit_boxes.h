#pragma once
// The boxes of partition edits: the questions, notices and choices the
// engine asks through its hooks, shown as message boxes.
namespace zova {

class View;

// The owner of the boxes while the partitions dialog runs an edit.
void SetPartEditOwner(View* owner);
void InstallPartEditBoxes();
void RemovePartEditBoxes();

}  // namespace zova

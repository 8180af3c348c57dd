#pragma once
// The Partitions command: the partitions of the window's device in the
// modal partitions dialog, shown again after each of its endings that the
// shell acts on, until it is closed. The device stays open and bound
// afterwards.
#include <cstdint>

namespace zova {

class MainWindow;
struct PartDialogRequest;

void PartitionsCommand(MainWindow* app, void* device);
// What the dialog ended with; 0 when the dialog is not to be shown again.
uint16_t PartitionActionCommand(MainWindow* app, void* device, uint16_t action, const PartDialogRequest& request);

}  // namespace zova

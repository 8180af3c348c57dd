#pragma once
// The Partitions command: the partitions of the window's device in the
// modal partitions dialog. The device stays open and bound afterwards.
namespace zova {

class MainWindow;

void PartitionsCommand(MainWindow* app, void* device);

}  // namespace zova

#pragma once
// The disk editor's record navigation over one opened volume: the editor
// file opened on the volume's areas and records, the editor's commands that
// follow a link or step to a record, the position line, and the allocation
// shading of the cluster map. A reader hands its navigator to the editor
// (FsReader::Navigator); the base answers every question with a harmless
// default and shows the whole device. A file system's navigator derives
// from FsNavigator beside its reader (NavigatingReader).
#include <cstdint>
#include <functional>
#include <utility>

#include "volume/reader.h"
#include "volume/reader_command.h"

namespace zova {

struct FileRef;
struct Menu;
class VfsTree;
class View;

// Requests of the disk editor that the base handles; every other command
// goes to the owning volume.
constexpr int16_t kReaderCmdOpenAtPosition = kCmdOpenVolSec;  // payload: device byte position
constexpr int16_t kReaderCmdGotoRecord = kCmdGotoCluster;     // payload: record

// State bits of AllocationState.
constexpr uint8_t kAllocAllocated = 0x1;
constexpr uint8_t kAllocBad = 0x2;

class FsNavigator {
 public:
  // The reader whose volume is navigated; it outlives the navigator.
  explicit FsNavigator(FsReader& reader) : navigated_(reader) {}
  virtual ~FsNavigator() = default;
  FsNavigator(const FsNavigator&) = delete;
  FsNavigator& operator=(const FsNavigator&) = delete;

  virtual int64_t LastRecordIndex() { return 0; }
  // The whole device in the editor file, in the editor's default view.
  virtual void OpenRecordArea();
  virtual void OpenStartObject() { OpenDefaultObject(); }
  virtual void OpenDefaultObject() { OpenRecordArea(); }
  virtual void GotoRecordFlagged(uint8_t /*flag*/, int64_t /*record*/) {}
  virtual void GotoRecord(int64_t /*record*/) {}
  virtual void FsReaderCommand(View* target, const ReaderCommand& command);
  virtual void AddNavigationMenuItems(Menu* /*menu*/) {}
  virtual int16_t CommandHint(FsReader* /*asking*/, FsHandle* /*handle*/, int16_t /*command*/) { return 0; }
  virtual int32_t DescribeRecordAt(char16_t* buffer, int32_t capacity, int64_t value, int64_t position);
  virtual ByteSpan RecordArea() { return ByteSpan{}; }
  virtual bool HasAllocationInfo() { return false; }
  // count := the run of blocks from start, at most maximum, of one
  // allocation state; that state (true allocated).
  virtual bool AllocationRun(int64_t& count, int64_t /*startBlock*/, int64_t maximum) {
    count = maximum;
    return false;
  }
  // AllocationRun with the bad mark: the state bits of the run of blocks
  // from start. The base knows only allocated or not.
  virtual uint8_t AllocationState(int64_t& count, int64_t startBlock, int64_t maximum) {
    return AllocationRun(count, startBlock, maximum) ? kAllocAllocated : 0;
  }

  FsReader& NavigatedReader() const { return navigated_; }

  FileRef* editorFile = nullptr;  // repositioned by the navigation; set by the disk editor
  VfsTree* volume = nullptr;      // the volume that owns the reader; null for a bare reader
  // The owning volume's command handler, set together with volume.
  std::function<void(View* target, const ReaderCommand& command)> volumeCommand;

 private:
  FsReader& navigated_;
};

// A file system's reader together with its navigator: the reader class
// Reader, and FsNavigator over it, handed out as the reader's navigator.
template <class Reader>
class NavigatingReader : public Reader, public FsNavigator {
 public:
  template <class... Args>
  explicit NavigatingReader(Args&&... args)
      : Reader(std::forward<Args>(args)...), FsNavigator(static_cast<FsReader&>(*this)) {}

  FsNavigator& Navigator() override { return *this; }
};

// DescribeRecordAt's answer for a position inside the volume, else 0.
int32_t FsNavigatorRecordAtLba(FsNavigator& navigator, char16_t* buffer, int32_t capacity, int64_t value,
                               int64_t position);

}  // namespace zova

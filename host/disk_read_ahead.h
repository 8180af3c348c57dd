#pragma once
// The read cache of an image file, read through a drive or a DOS file
// handle. Once the program has read a long enough run straight on, threads
// read the next windows of the file while the program works on what it has;
// the program's reads then take their bytes from a window that holds them
// whole. Anything else (a jump, a window that failed or came short) is read
// by the caller as before, so errors and the end of the file answer as they
// always did.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "host/file_identity.h"
#include "host/page_block.h"

namespace zova {

class DiskReadAhead {
 public:
  // fd stays the caller's; nothing past `limit` bytes is ever read. file
  // is which file fd is, for DropFile.
  DiskReadAhead(int fd, uint64_t limit, const FileIdentity& file);
  ~DiskReadAhead();
  DiskReadAhead(const DiskReadAhead&) = delete;
  DiskReadAhead& operator=(const DiskReadAhead&) = delete;

  // True with dst filled when the windows hold offset..+n whole (waiting
  // for the window being read when it is the one); false when the caller
  // must read it itself. A window that failed ends the reading ahead.
  bool Take(uint64_t offset, size_t n, uint8_t* dst);
  // The caller read offset..+n itself: reading ahead begins after it when it
  // continues a long enough run; a short read elsewhere leaves the windows
  // to the run they belong to.
  void Read(uint64_t offset, size_t n);
  // Before a write: nothing read before it is handed out after it.
  void Drop();
  // The same for every read-ahead of the file, whichever drive or handle it
  // serves: a write through one of them changes what all of them read.
  static void DropFile(const FileIdentity& file);
  // The same for every file (after another program ran).
  static void DropEvery();

 private:
  enum class WindowState : uint8_t { kFree, kQueued, kReading, kReady, kFailed };
  struct Window {
    PageBlock bytes;
    uint64_t offset = 0;
    size_t size = 0;       // asked for
    size_t held = 0;       // arrived
    bool checked = false;  // against the file's size when first used
    uint64_t epoch = 0;    // the Drop count it was queued under
    WindowState state = WindowState::kFree;
  };

  // The windows and the readers, made on the first run long enough; false
  // when they cannot be had.
  bool Prepared();
  void CheckPresent(Window& w);
  void Run(uint8_t* staging);
  // The bytes that arrived before the end of the file or an error; `failed`
  // says which of the two stopped it.
  size_t ReadWindow(uint8_t* staging, uint8_t* to, size_t n, uint64_t offset, bool& failed);
  void DropLocked();
  void QueueLocked();
  Window* Holding(uint64_t offset);

  const int fd_;
  const uint64_t limit_;
  const FileIdentity file_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Window> windows_;
  uint64_t epoch_ = 0;
  uint64_t runStart_ = 0;  // where the program's current straight run began
  uint64_t runEnd_ = 0;    // where its last read ended
  bool streaming_ = false;
  uint64_t next_ = 0;      // the offset of the next window to queue
  uint64_t quietUntil_ = 0;  // the end of the last window that failed
  bool stop_ = false;
  std::vector<PageBlock> staging_;  // one for each reader
  std::vector<std::thread> readers_;
};

}  // namespace zova

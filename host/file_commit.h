#pragma once
// A file's data brought to the disk on another thread while the program
// goes on writing it (what function 68h does, without the wait): what was
// written through the handle before the commit started is on the disk once
// it has ended without an error. The commit holds a descriptor of its own,
// so the handle may be used, or closed, meanwhile.
#include <cstdint>
#include <memory>

namespace zova {

struct DosState;

class BackgroundCommit {
 public:
  BackgroundCommit();
  // Waits for a commit still running.
  ~BackgroundCommit();
  BackgroundCommit(const BackgroundCommit&) = delete;
  BackgroundCommit& operator=(const BackgroundCommit&) = delete;

  // A commit was started and has not been waited for yet.
  bool Started() const;
  // Whether the started commit has ended; with wait, once it has.
  bool Ended(bool wait);
  // After it ended: 0, or the DOS error of the commit. The commit is done
  // with then, and another may be started.
  uint16_t Finish();

 private:
  struct Job;
  friend uint16_t DosStartCommit(DosState& s, uint16_t handle, BackgroundCommit& out);
  std::unique_ptr<Job> job_;
};

// Starts a commit of the file of a DOS handle on the current machine (none
// may be running in out); 0 or the DOS error. A character device has
// nothing to commit: its commit has ended at once.
uint16_t HostStartCommit(uint16_t handle, BackgroundCommit& out);
// The same over one machine's DOS state.
uint16_t DosStartCommit(DosState& s, uint16_t handle, BackgroundCommit& out);

}  // namespace zova

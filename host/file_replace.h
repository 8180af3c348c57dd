#pragma once
// New contents put in a file's place so that a crash at any moment leaves
// the old file or the new one whole: the bytes go to a new file beside it
// (made exclusively, so a file that is there already is never touched),
// reach the disk, and one rename then replaces the old file.
//
// The names are resolved by DOS's rules on the machine's thread, which also
// checks that DOS would let the program change them. Writing and committing
// use only the folder descriptor the replacement holds and touch nothing of
// the machine, so they may run on any thread (one at a time).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zova {

struct DosState;

// The names of one replacement: DOS paths in the code page, all in one
// folder.
struct FileReplaceNames {
  std::string target;
  std::vector<std::string> temporaries;  // tried in order; one that exists is passed over
  std::string backup;                    // empty: the old file is not kept
  bool longNames = true;
};

// The step that failed, or kDone.
enum class FileReplaceStep : uint8_t { kDone, kCreate, kWrite, kKeep, kReplace };

class FileReplace {
 public:
  FileReplace();
  // A temporary file that did not take the target's place is removed.
  ~FileReplace();
  FileReplace(const FileReplace&) = delete;
  FileReplace& operator=(const FileReplace&) = delete;

  // The contents into a new temporary file; on the disk once this returns
  // kDone.
  FileReplaceStep Write(const void* bytes, size_t count);
  // Which of the temporaries Write made; -1 before.
  int TemporaryIndex() const;
  // The old file to the backup name when it is kept, then the new one into
  // its place. syncName also puts the folder's changed entries on the disk,
  // for a replacement that must survive a crash at once rather than by the
  // next one. On a failure the old file keeps (or gets back) its name.
  FileReplaceStep Commit(bool syncName);

 private:
  struct Plan;
  friend uint16_t DosPrepareReplace(DosState& s, const FileReplaceNames& names, FileReplace& out);
  std::unique_ptr<Plan> plan_;
};

// Resolves the names on the current machine; 0 or the DOS error an open
// for writing would give. Without a machine, path not found.
uint16_t HostPrepareFileReplace(const FileReplaceNames& names, FileReplace& out);
// The same over one machine's DOS state.
uint16_t DosPrepareReplace(DosState& s, const FileReplaceNames& names, FileReplace& out);

}  // namespace zova

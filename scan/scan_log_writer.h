#pragma once
// The automatic save's disk work beside the scan: the scan's thread makes
// the log's text and resolves its names, and this writer's thread puts the
// text in place (temporary file, write, sync, rename), so that the scan
// does not wait for the disk. One write runs at a time; a text that comes
// while one runs waits for it, and a newer text takes the place of one
// still waiting, which then is never written (the newer log holds all it
// held).
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/dos_file_replace.h"

namespace zova {

// How a write went, with the names its messages show.
struct ScanLogWriteOutcome {
  FileReplaceStep step = FileReplaceStep::kDone;
  std::u16string path;
  std::u16string backup;
};

class ScanLogWriter {
 public:
  ScanLogWriter() = default;
  // Writes what was handed over, then ends its thread.
  ~ScanLogWriter();
  ScanLogWriter(const ScanLogWriter&) = delete;
  ScanLogWriter& operator=(const ScanLogWriter&) = delete;

  void Start(std::unique_ptr<FileReplace> replace, std::vector<uint8_t> text, ScanLogWriteOutcome names);
  // How the writes that ended since the last call went: the first failure
  // among them, else a success; none when none ended. A failure also drops
  // a text still waiting (the caller decides where saving goes on). With
  // wait, every write handed over ends first.
  std::optional<ScanLogWriteOutcome> Collect(bool wait);

 private:
  struct Job {
    std::unique_ptr<FileReplace> replace;
    std::vector<uint8_t> text;
    ScanLogWriteOutcome outcome;
  };
  // A write ended in failure that Collect has not yet handed over.
  bool Failed() const;
  void Run();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<Job> waiting_;
  bool writing_ = false;
  std::optional<ScanLogWriteOutcome> ended_;
  bool quit_ = false;
  std::thread thread_;
};

}  // namespace zova

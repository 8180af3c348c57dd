#pragma once
// A file written whole or not at all: the data goes to a new file beside
// the path, reaches the disk, and only then takes the path's place. A
// failure before that leaves whatever the path held untouched and no
// temporary file behind, so a full or read-only folder never ends with a
// half-written file under the chosen name.
#include <cstdint>

namespace zova {

constexpr int kDurablePathUnits = 260;

class DurableFile {
 public:
  DurableFile() = default;
  DurableFile(const DurableFile&) = delete;
  DurableFile& operator=(const DurableFile&) = delete;
  ~DurableFile() { Abandon(); }

  // Opens the temporary file for the path; false when none can be made.
  bool Create(const char16_t* path);
  uint16_t Handle() const { return handle_; }
  // Syncs, closes and renames over the path; false (and nothing left
  // behind) when any step fails.
  bool Commit();
  // Closes and deletes the temporary file.
  void Abandon();

 private:
  char16_t path_[kDurablePathUnits] = {};
  char16_t temporary_[kDurablePathUnits] = {};
  uint16_t handle_ = 0;
  bool open_ = false;
};

}  // namespace zova

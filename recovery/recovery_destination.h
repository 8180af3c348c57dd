#pragma once
// The destination of a recovery: chosen and checked before the run, set
// (its root made, long names decided, the rename batch file opened), and
// changed during the run when the disk is full or a file cannot be
// written. The special destination "NULL" reads, hashes and logs without
// writing anything.
#include <cstdint>
#include <string>

namespace zova {

struct RecoveryOutputFile;
struct RecoveryRun;

constexpr size_t kDestinationUnitsMax = 4032;
constexpr int32_t kContinueToUnits = 4064;
constexpr char16_t kNullDestination[] = u"NULL";

// The destination the chooser and the change dialog edit, kept for as long
// as the program runs, and whether one was chosen since the start.
struct RememberedDestination {
  std::u16string path;
  bool chosen = false;
};
RememberedDestination& RecoveryDestinationInForce();

// A path in the DOS layer's OEM bytes.
std::string RecoverOemPath(const std::u16string& path);

// The current directory of the current DOS drive; false (path empty) when
// it cannot be had.
bool RecoverDefaultDestination(std::u16string& path);
// The directory chooser on the path (the default when it is empty).
bool RecoverChooseDestination(RecoveryRun& run, std::u16string& path);
// The destination is not on the source, and the user said it lies on
// another disk than the lost data (asked once per volume and destination).
bool RecoverCheckDestination(RecoveryRun& run, const std::u16string& destination);
// keepRelative: a run that continues at the new root, recreating the
// directories of the relative path that existed at the old one and opening
// the rename batch file there. An open output file is discarded.
bool RecoverSetDestination(RecoveryRun& run, const std::u16string& destination, bool keepRelative,
                           RecoveryOutputFile* file);
// "Continue recovery to:"; changed tells whether the destination or the
// substitution setting changed. False when the user cancelled.
bool RecoverChangeDestination(RecoveryRun& run, bool& changed, RecoveryOutputFile* file);

// Makes the directories of path[0, upTo) from `from` on (walking back to
// the deepest one that exists); false after telling the user.
bool RecoverMakeDestinationRoot(RecoveryRun& run, const std::string& path, size_t from, size_t upTo);

}  // namespace zova

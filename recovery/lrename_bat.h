#pragma once
// LRENAME.BAT in the destination root: with name substitution every file
// and directory is written under a sequential short name, and this batch
// file gives each its long name (and its hidden and system attributes)
// back when it is run on a system with long names. Entries of a
// directory's contents come before the directory's own. Its last line
// carries the short-name counter to the next run.
//
// The batch file can only rename: long names are written inside quotes
// with "%" doubled and '"' and control characters replaced, and a file of
// that name is only appended to when its first line is this program's
// header.
#include <cstdint>
#include <string>

namespace zova {

struct RecoveryRun;

constexpr char kLrenameBatName[] = "LRENAME.BAT";

// Opens (or creates) the batch file of the narrow root, closing one that
// was open for another destination. False after telling the user.
bool LrenameBatOpen(RecoveryRun& run, const std::string& root);
// Prepares the entry of the item with the short relative path: its long
// name and, when hidden or system, the attrib line.
void LrenameBatAddEntry(RecoveryRun& run, const std::string& shortPath, uint32_t attributes,
                        const std::u16string& longName);
// Writes the prepared entry; true without name substitution.
bool LrenameBatFlush(RecoveryRun& run);
// The trailer with the short-name counter, then closed.
void LrenameBatClose(RecoveryRun& run);

// The flush, telling the user when it failed (the action menu unless the
// answer was OK); false when it failed.
bool RecoverLrenameFlush(RecoveryRun& run);
// The entry of the directory the walk leaves, with its attributes when the
// run created it (else 0).
bool RecoverLrenameDirEntry(RecoveryRun& run, uint32_t attributes);

// The name as the batch file holds it between quotes: UTF-8 or the OEM
// code page, "%" as "%%", '"' and control characters as "_".
std::string LrenameBatQuote(const std::u16string& name, bool utf8);

}  // namespace zova

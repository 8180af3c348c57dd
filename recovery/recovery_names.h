#pragma once
// The naming rules of the recovery: the sequential short names of name
// substitution, generated "$" names, numbers in parentheses for names that
// are taken, the names of split parts, and the OEM form of a name.
#include <cstdint>
#include <string>

namespace zova {

struct RecoveryRun;

constexpr int32_t kRecoveryNameMax = 259;  // units of one name component

// The program-wide counters: the next short name, and the last generated
// number (0 until first used).
int32_t& ShortNameCounter();
int32_t& GeneratedNameCounter();

// The number in the format ("%08ld" or "$%06ld", at most 8 characters),
// and for a file whose long name has an extension "." and up to three of
// its characters (letters upper-cased, digits kept, others "_").
std::string RecoverFormatShortName(const char16_t* longName, const char* format, bool isDirectory, int32_t number);
// The next short name; the counter advances.
std::string ShortNameNext(const char16_t* longName, bool isDirectory);
// 100 at first, then the previous number + 1, or + 101 with nextBlock.
int32_t RecoverGeneratedNumber(bool nextBlock);

struct SubstitutedName {
  bool generated = false;  // a "$%06ld" name replaced the name
};
// Replaces the characters DOS refuses by "_"; when none was there (or with
// generate, or for an empty name) the name becomes a generated one. narrow
// (when given) gets the OEM form.
SubstitutedName SubstituteInvalidNameChars(std::u16string& name, std::string* narrow, bool generate,
                                           bool isDirectory, bool nextBlock);
// name(1).ext, or with continueNumber name(N).ext to name(N+1).ext; the
// narrow form (when given) by the same rules.
void RecoverNumberName(std::u16string& name, std::string* narrow, bool continueNumber);
// The name of part number (>= 1) of a split output; false when the number
// cannot be written in three characters.
bool RecoverPartName(const RecoveryRun& run, std::u16string& name, int32_t part, bool& partNamed);
char RecoverBase36Digit(int32_t value);
std::string RecoverNameToOem(const std::u16string& name);

}  // namespace zova

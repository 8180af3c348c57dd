/*
 * Checks the handler script from single lines up to whole runs against a faulted disk image. The
 * parse and step tests call the parser and DevIoScriptStepAt with hand-filled variables, so they
 * need no device. The program and file tests set up an ImageMachine over a temporary folder that
 * serves as drive T:, and the parameterised test reads a disk through the transfer layer, judging
 * the script by its log file and by how many reads it aborted.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/dos_wide.h"
#include "device/bios_backend.h"
#include "device/run_guarded.h"
#include "device/transfer.h"
#include "device/script.h"
#include "device/script_exec.h"
#include "device/script_parse.h"
#include "device/script_run.h"
#include "device/test_image_machine.h"
#include "device/test_open_device.h"

namespace zova {
namespace {

using test::ImageMachine;
using test::TempFolder;

DevIoScript ScriptOf(const std::vector<std::string>& lines) {
  DevIoScript s;
  s.lines = lines;
  return s;
}

// Confirm starts at -1, the value a run uses for not yet asked. The default LBA 3000 is BB8 in
// hex, which the format test expects as 00000BB8.
ScriptVariables Vars(int64_t tryNumber, int64_t lba = 3000) {
  ScriptVariables v;
  v[ScriptVar::Confirm] = -1;
  v[ScriptVar::TryNum] = tryNumber;
  v[ScriptVar::Lba] = lba;
  v[ScriptVar::SecNum] = 1;
  return v;
}

struct LineCase {
  const char* line;
  int64_t tryNumber;
  ScriptCode code;
};

TEST(ScriptParse, ConditionsWordsAndLabels) {
  const LineCase cases[] = {
      {"IF %TRYNUM% > 3 RETABORT", 3, ScriptCode::Nothing},
      {"IF %TRYNUM% > 3 RETABORT", 4, ScriptCode::RetAbort},
      {"IF %TRYNUM% < 3 RETRETRY", 2, ScriptCode::RetRetry},
      {"IF !%TRYNUM% RETIGNORE", 0, ScriptCode::RetIgnore},
      {"IF %TRYNUM% <> 1 RETIGNORE", 1, ScriptCode::Nothing},
      {"IF !%CONFIRM% RETABORT", 0, ScriptCode::Confirm},
      {"  -- a comment", 0, ScriptCode::Nothing},
      {"", 0, ScriptCode::Nothing},
      {":retry2", 0, ScriptCode::Nothing},
      {"GOTO retry2", 0, ScriptCode::Goto},
      {"GOTO retry", 0, ScriptCode::Invalid},  // only retry2 exists
      {"goto retry2", 0, ScriptCode::Invalid},
      {"GOTOX", 0, ScriptCode::Invalid},
      {"ATARESET", 0, ScriptCode::Invalid},
      {"DELAY %TRYNUM% * 1000", 2, ScriptCode::Delay},
      {"ADDLOG", 0, ScriptCode::Invalid},  // no file
      {"ADDLOG \"T:\\err.log\" LBA=%LBA:08X%", 0, ScriptCode::AddLog},
      {"IF %TRYNUM% / 0 RETABORT", 5, ScriptCode::Nothing},  // x / 0 is 0
  };
  DevIoScript script = ScriptOf({":retry2"});
  for (const LineCase& c : cases) {
    script.lines.push_back(c.line);
    DevIoScriptMarkModified(script);
    ScriptStatement st;
    const ScriptVariables v = Vars(c.tryNumber);
    EXPECT_EQ(DevIoScriptParseLine(script, script.LineCount() - 1, &v, st), c.code) << c.line;
  }
}

TEST(ScriptParse, ArgumentsAreEvaluatedAndExpanded) {
  DevIoScript script = ScriptOf({"DELAY 2 + 3 * 4", "ADDLOG \"T:\\e\"\"rr.log\" LBA=%LBA:08X% %% %NOPE% %TRYNUM%",
                                 "OVLRESLT -7 / 2", "OVLRESLT -7 % 2"});
  const ScriptVariables v = Vars(2);
  ScriptStatement st;
  ASSERT_EQ(DevIoScriptParseLine(script, 0, &v, st), ScriptCode::Delay);
  EXPECT_EQ(st.value, 20);  // strictly left to right
  ASSERT_EQ(DevIoScriptParseLine(script, 1, &v, st), ScriptCode::AddLog);
  // The doubled quote in the file name ends up as one. In the text below, %% becomes a single
  // percent sign and a name that is no variable stays as written.
  EXPECT_STREQ(st.text, "T:\\e\"rr.log");
  EXPECT_STREQ(st.second, "LBA=00000BB8 % %NOPE% 2");
  ASSERT_EQ(DevIoScriptParseLine(script, 2, &v, st), ScriptCode::OvlReslt);
  EXPECT_EQ(st.value, -4);  // toward minus infinity
  ASSERT_EQ(DevIoScriptParseLine(script, 3, &v, st), ScriptCode::OvlReslt);
  // The remainder goes with the quotient rounded down: -7 - (-4 * 2) = 1.
  EXPECT_EQ(st.value, 1);
}

TEST(ScriptStep, GotoLoopsEndAsInvalidAndCommentsEndTheScript) {
  ScriptVariables v = Vars(0);
  ScriptStatement st;
  DevIoScript loop = ScriptOf({":a", "GOTO a"});
  int32_t position = -1;
  // The label gives no statement and the jump leads back to it, so the step has to give up by
  // counting jumps.
  EXPECT_EQ(DevIoScriptStepAt(loop, position, true, v, st), ScriptCode::Invalid);
  DevIoScript comments = ScriptOf({"-- one", "", "-- two"});
  position = -1;
  EXPECT_EQ(DevIoScriptStepAt(comments, position, true, v, st), ScriptCode::Return);
  EXPECT_EQ(position, -1);
}

TEST(ScriptExec, ATailLongerThanDosTakesRunsNothing) {
  TempFolder folder;
  ImageMachine machine({}, folder.path().string());
  ASSERT_TRUE(machine.ok());
  EXPECT_EQ(RunCommandLine("/C exit 3", true), 3);
  // Cut to 126 characters this would still run "exit 4".
  const std::string tail = "/C exit 4 " + std::string(140, ' ') + "; exit 5";
  // The tail is 10 + 140 + 8 = 158 characters long; the short one above shows that the same form
  // does run when it fits.
  EXPECT_EQ(RunCommandLine(tail.c_str(), true), -1);
  // 127 characters, one more than the 126 that fit.
  EXPECT_EQ(RunExternalProgram("C:\\bin\\true", std::string(127, 'x').c_str(), false, true), -1);
}

bool g_consent = false;
int g_asked = 0;
bool Consent(const DevIoScript&) {
  ++g_asked;
  return g_consent;
}

TEST(ScriptExec, AScriptFromAFileAsksOnceBeforeItRunsPrograms) {
  TempFolder folder;
  ImageMachine machine({}, folder.path().string());
  ASSERT_TRUE(machine.ok());
  folder.Write("h.txt", "EXEC \"C:\\bin\\true\" x\r\nRETIGNORE\r\n");
  const char16_t* path = u"T:\\h.txt";
  DevIoScript script;
  ASSERT_TRUE(DevIoScriptLoadFile(path, script));
  EXPECT_EQ(script.LineCount(), 2);
  SetScriptProgramsConsentHook(Consent);
  g_asked = 0;
  g_consent = false;
  EXPECT_FALSE(DevIoScriptProgramsAllowed(script));
  // The second call must be answered from the first refusal, which the count of 1 below shows.
  EXPECT_FALSE(DevIoScriptProgramsAllowed(script));
  EXPECT_EQ(g_asked, 1);
  DevIoScript typed = ScriptOf({"EXEC x"});
  // Consent would still refuse here, so a true result means a script made in memory is allowed
  // without the hook's say.
  EXPECT_TRUE(DevIoScriptProgramsAllowed(typed));
  SetScriptProgramsConsentHook(nullptr);
  DevIoScript unasked;
  ASSERT_TRUE(DevIoScriptLoadFile(path, unasked));
  EXPECT_FALSE(DevIoScriptProgramsAllowed(unasked));  // nobody to ask: no programs
}

TEST(ScriptFile, SavedLinesReadBackAndAFailedSaveChangesNothing) {
  TempFolder folder;
  ImageMachine machine({}, folder.path().string());
  ASSERT_TRUE(machine.ok());
  DevIoScript script = ScriptOf({":a", "IF %TRYNUM% > 3 RETABORT", ""});
  script.modified = true;
  // The folder does not exist, so the file cannot be created; the script must stay modified and
  // without a path, as if never saved.
  EXPECT_EQ(DevIoScriptSaveFile(u"T:\\missing\\h.txt", script), ScriptSaveError::Create);
  EXPECT_TRUE(script.modified);
  EXPECT_EQ(script.path[0], 0);
  ASSERT_EQ(DevIoScriptSaveFile(u"T:\\h.txt", script), ScriptSaveError::None);
  EXPECT_FALSE(script.modified);
  EXPECT_EQ(std::u16string(script.path), u"T:\\h.txt");
  const std::vector<uint8_t> bytes = test::ReadBytes(folder.path() / "h.txt");
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), ":a\r\nIF %TRYNUM% > 3 RETABORT\r\n\r\n");
  DevIoScript loaded;
  ASSERT_TRUE(DevIoScriptLoadFile(u"T:\\h.txt", loaded));
  EXPECT_EQ(loaded.lines, script.lines);
}

struct RunCase {
  const char* name;
  std::vector<std::string> script;
  std::set<std::string> lines;  // the distinct lines of the log
  int abortedPieces;
};

// Splits at CR LF; text after the last line end is left out, so an unfinished line shows up as
// missing.
std::set<std::string> LogLines(const std::filesystem::path& path) {
  const std::vector<uint8_t> bytes = test::ReadBytes(path);
  std::set<std::string> lines;
  std::string text(bytes.begin(), bytes.end());
  for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.insert(text.substr(at, end - at));
  return lines;
}

// A faulted disk read whole with the script attached: the log holds what
// the script saw, and its answers decide the outcome. (A sector may be
// logged more than once: a replayed bad run runs the script again.)
class ScriptRunTest : public ::testing::TestWithParam<RunCase> {};

TEST_P(ScriptRunTest, LogsTheInjectedSectors) {
  const RunCase& c = GetParam();
  TempFolder folder;
  const std::filesystem::path image = folder.Unpack("local/fat16.img.xz", "disk.img");
  ASSERT_FALSE(image.empty());
  folder.Write("faults.txt", "3000 1 unc\n9000 1 unc\n");
  ImageMachine machine({image.string() + ",faults=" + (folder / "faults.txt").string()}, folder.path().string());
  ASSERT_TRUE(machine.ok());
  IoParams params;
  DefaultIoParams(params);
  // One retry is configured, yet the second case logs four tries: the further ones come from the
  // script's RETRETRY.
  params.retries = 1;
  DevIoScript script = ScriptOf(c.script);
  DevSetScript(nullptr, nullptr, &params, false, &script);
  test::DevicePtr dev = test::OpenBiosDisk(0x80, 0, params);
  ASSERT_TRUE(dev);
  constexpr uint32_t kPiece = 1 << 20;
  std::vector<uint8_t> piece(kPiece);
  int aborted = 0;
  DevOpBegin(*dev);
  for (int64_t at = 0; at < DevSizeBytes(*dev); at += kPiece) {
    const uint32_t n = uint32_t(std::min<int64_t>(kPiece, DevSizeBytes(*dev) - at));
    // With 512-byte sectors a piece is 2048 sectors, so 3000 falls in the second piece and 9000 in
    // the fifth; aborting at both gives 2.
    aborted += DevReadWrite(*dev, piece.data(), n, at, nullptr, kIoNone, 0) == kDevErrAborted;
  }
  DevOpEnd(*dev);
  EXPECT_EQ(LogLines(folder / "err.log"), c.lines) << c.name;
  EXPECT_EQ(aborted, c.abortedPieces) << c.name;
}

// Both scripts return at once for a good status or a request of several sectors, so just single
// failing sectors are logged. In the second, tries 1 to 3 do not meet the condition > 3 and reach
// RETRETRY; try 4 is logged, then aborts, which gives four lines for each bad sector.
const RunCase kRunCases[] = {
    {"ignore",
     {"IF %ERROR% == 0 RETURN", "IF %SECNUM% > 1 RETURN", "ADDLOG \"T:\\err.log\" %LBA%", "RETIGNORE"},
     {"3000", "9000"},
     0},
    {"abort after the third try",
     {"IF %ERROR% == 0 RETURN", "IF %SECNUM% > 1 RETURN", "ADDLOG \"T:\\err.log\" %LBA% try %TRYNUM%",
      "IF %TRYNUM% > 3 RETABORT", "RETRETRY"},
     {"3000 try 1", "3000 try 2", "3000 try 3", "3000 try 4", "9000 try 1", "9000 try 2", "9000 try 3",
      "9000 try 4"},
     2},
};

INSTANTIATE_TEST_SUITE_P(FaultedDisk, ScriptRunTest, ::testing::ValuesIn(kRunCases));

}  // namespace
}  // namespace zova

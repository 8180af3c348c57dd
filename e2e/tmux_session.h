#pragma once
// Drives a program in a detached tmux session: type keys, read the screen.
// Each session gets its own tmux server socket so tests can run in parallel.
#include <chrono>
#include <string>
#include <vector>

namespace zova::e2e {

class TmuxSession {
 public:
  // Starts `command` (argument vector) in a new session of cols x rows cells.
  TmuxSession(const std::vector<std::string>& command, int cols = 80, int rows = 25);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  bool started() const { return started_; }
  // Keys as tmux send-keys names them ("Down", "Enter", "F10", "C-q", "M-f"),
  // or literal text with `literal`.
  void sendKeys(const std::vector<std::string>& keys, bool literal = false);
  // The visible rows; with `history`, the rows scrolled off above them too.
  std::vector<std::string> capture(bool history = false) const;
  // The visible rows with their colours as terminal escape sequences.
  std::vector<std::string> captureStyled() const;
  // Waits until some row contains `text`; false on timeout. The default is
  // long because a sanitized build beside a full test run can stall for
  // seconds; a screen that comes returns at once.
  bool waitFor(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(30),
               bool history = false) const;
  bool exited() const;  // the program has ended (the pane is dead)

 private:
  std::string tmux(const std::vector<std::string>& args) const;

  std::string socket_;
  bool started_ = false;
};

// A second click this much later is no double click.
constexpr std::chrono::milliseconds kPastDoubleClick{700};

// A captured row as code points, so that columns count cells, not UTF-8 bytes.
std::u32string Cells(const std::string& row);

// Path of the zova executable of this build.
std::string ZovaBinary();
// The session's command: zova started in the folder (where its zova.ini
// lies) with the command-line arguments given.
std::vector<std::string> ZovaCommand(const std::string& folder, const std::string& arguments);

// A visible row as cells; empty past the last row.
std::u32string Row(const TmuxSession& s, size_t row);
// Whether some visible row contains text.
bool Shows(const TmuxSession& s, const std::string& text);
// An SGR mouse press and release at a cell (0-based), as a terminal sends it.
std::string Click(size_t column, size_t row);
// The cell where text first shows, from row `from` down; false when it does not.
bool FindCell(const TmuxSession& s, const std::u32string& text, size_t& column, size_t& row, size_t from = 0);
// Clicks the second cell of the text where it first shows; false when it does not.
bool ClickOn(TmuxSession& s, const std::u32string& text, size_t from = 0);
// Sends the keys until the text shows (a few tries): keys sent while the
// partition search still runs are not taken.
bool PressUntilShows(TmuxSession& s, const std::vector<std::string>& keys, const std::string& text);
// From the start screen: the language taken, Select Disk opened on its BIOS
// disks; false at the first screen that does not come.
bool OpenBiosDisks(TmuxSession& s);
// From the partitions window: the volume on the row that shows `row`
// opened, until its file list shows `listed`.
bool OpenVolumeOnRow(TmuxSession& s, const std::u32string& row, const std::string& listed);
// From the volume's root listing: up to the volume, Enter on "[All Found /
// Virtual FS]" and OK in the assembly's dialog when it asks; true once the
// assembled mark shows.
bool AssembleAllFound(TmuxSession& s);
// With the partitions window up: waits until its partition search has
// ended; false when it takes too long.
bool WaitForPartitionSearch(TmuxSession& s);
// From the disk's row in Select Disk: its partitions window, the whole-disk
// row, Full Scan, until "Scan Parameters" shows.
bool OpenWholeDiskScan(TmuxSession& s);
// From "Scan Parameters": Scan, Start, and No to saving the log when the
// scan ends; false at the first step that does not come.
bool RunScanWithoutLog(TmuxSession& s);
// Enter on the first result below the header row that shows `header`.
bool OpenResultBelow(TmuxSession& s, const std::u32string& header);
// From the results page whose header shows `header` (as "HFS - Main
// Results"): its first result opened, which lists no files, then All Found
// on it with the panels' question answered; true once the assembly's
// question offers the found results, not a scan again.
bool AskAllFoundOfEmptyResult(TmuxSession& s, const std::u32string& header);
// Ctrl+Q, then Yes to quitting and No to saving a scan log, until the
// program ends (or 30 seconds pass).
void QuitAnsweringNo(TmuxSession& s);
// The screen's rows, one a line, for a failure's message.
std::string ScreenText(const TmuxSession& s);

}  // namespace zova::e2e

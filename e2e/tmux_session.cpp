/*
 * Drives the program under test inside a private tmux server and reads its screen back as text.
 * Each session action is a tmux command run through a shell: keys and mouse clicks go in with
 * send-keys, and rows come out with capture-pane. The free functions build on that by polling
 * captures for expected text, turning found text into cell coordinates and clicking there. The
 * longer helpers chain such steps, and each expects the screen that the one before it leaves: the
 * disk list comes first, then the whole-disk scan, then its run.
 */
#include "e2e/tmux_session.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <thread>

#include "host/terminal_glyphs.h"

namespace zova::e2e {
namespace {

// A quote inside the text closes the string, adds an escaped quote and reopens it: it's becomes
// 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Returns standard output only. The exit status is dropped, so callers judge success by the text,
// and a failed popen looks like a command that printed nothing.
std::string Run(const std::string& cmdline) {
  std::string out;
  FILE* p = popen(cmdline.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

}  // namespace

TmuxSession::TmuxSession(const std::vector<std::string>& command, int cols, int rows) {
  static std::atomic<int> serial{0};
  // Process id plus serial gives each session its own server, so test processes running side by
  // side, or two sessions in one test, never share a pane.
  socket_ = "zova-e2e-" + std::to_string(getpid()) + "-" + std::to_string(serial++);
  std::string cmd;
  for (const auto& part : command) cmd += Quote(part) + " ";
  // Keep the pane after the program ends so its last screen can be read:
  // start a placeholder, set the option, then put the program in its place.
  tmux({"-f", "/dev/null", "new-session", "-d", "-x", std::to_string(cols), "-y", std::to_string(rows),
        "sleep 3600"});
  tmux({"set-option", "-g", "remain-on-exit", "on"});
  tmux({"respawn-pane", "-k", "-t", "0", cmd});
  // With stderr discarded, a server that failed to start leaves this output empty.
  started_ = !tmux({"list-sessions"}).empty();
}

TmuxSession::~TmuxSession() { tmux({"kill-server"}); }

std::string TmuxSession::tmux(const std::vector<std::string>& args) const {
  std::string cmd = "tmux -L " + Quote(socket_);
  for (const auto& a : args) cmd += " " + Quote(a);
  return Run(cmd + " 2>/dev/null");
}

// Without literal, tmux reads words such as "Enter" or "C-q" as key names; mouse reports from
// Click must go literally, as raw characters.
void TmuxSession::sendKeys(const std::vector<std::string>& keys, bool literal) {
  std::vector<std::string> args = {"send-keys", "-t", "0"};
  if (literal) args.push_back("-l");
  args.insert(args.end(), keys.begin(), keys.end());
  tmux(args);
}

namespace {

// Blank rows are kept so that an index stays a screen row, while a final newline adds none:
// "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> SplitRows(const std::string& text) {
  std::vector<std::string> rows;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\n') {
      if (i > start || i < text.size()) rows.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return rows;
}

}  // namespace

// With history the scrollback comes first, so an index is then no longer a screen row.
std::vector<std::string> TmuxSession::capture(bool history) const {
  std::vector<std::string> args = {"capture-pane", "-p", "-t", "0"};
  if (history) args.insert(args.end(), {"-S", "-"});
  return SplitRows(tmux(args));
}

std::vector<std::string> TmuxSession::captureStyled() const {
  return SplitRows(tmux({"capture-pane", "-p", "-e", "-t", "0"}));
}

// Looks at least once, whatever the timeout. Rows are matched one by one, so text that wraps onto
// a second row is not found.
bool TmuxSession::waitFor(const std::string& text, std::chrono::milliseconds timeout, bool history) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  do {
    for (const auto& row : capture(history))
      if (row.find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < deadline);
  // The screen that did not come is what a failing run's log needs most.
  std::cerr << "no \"" << text << "\" within " << timeout.count() << " ms; the screen:\n";
  for (const auto& row : capture(history)) std::cerr << row << '\n';
  return false;
}

bool TmuxSession::exited() const {
  // A prefix test for "1". It relies on remain-on-exit, which keeps the dead pane there to be
  // asked.
  return tmux({"display-message", "-p", "-t", "0", "#{pane_dead}"}).rfind("1", 0) == 0;
}

std::vector<std::string> ZovaCommand(const std::string& folder, const std::string& arguments) {
  // exec puts the program in the shell's place, so the pane dies with it. The arguments go in
  // unquoted, so callers quote their own paths.
  return {"sh", "-c", "cd '" + folder + "' && exec '" + ZovaBinary() + "' " + arguments};
}

std::u32string Cells(const std::string& row) {
  std::u32string out;
  for (size_t i = 0; i < row.size();) {
    const auto b = static_cast<unsigned char>(row[i]);
    // The lead byte gives the length, and the mask below keeps its payload bits. E2 95 90 has n =
    // 3 and mask 0x0F: 2, then 0x95, then 0x2550. One element per character makes an index a
    // column, which byte offsets would not be.
    const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = n == 1 ? b : b & (0x3F >> (n - 1));
    for (int k = 1; k < n && i + k < row.size(); ++k) c = (c << 6) | (static_cast<unsigned char>(row[i + k]) & 0x3F);
    out += c;
    i += size_t(n);
  }
  return out;
}

std::string ZovaBinary() { return std::string(ZOVA_BINARY_DIR) + "/zova"; }

std::u32string Row(const TmuxSession& s, size_t row) {
  const std::vector<std::string> rows = s.capture();
  return row < rows.size() ? Cells(rows[row]) : std::u32string();
}

// A single look without waiting or logging, for polling loops and for checks that text is absent.
bool Shows(const TmuxSession& s, const std::string& text) {
  for (const std::string& row : s.capture())
    if (row.find(text) != std::string::npos) return true;
  return false;
}

// An SGR mouse press (M) and release (m) of the left button. Cells count from 0 here but from 1 in
// the report: column 4, row 0 is sent as 5;1.
std::string Click(size_t column, size_t row) {
  const std::string at = std::to_string(column + 1) + ";" + std::to_string(row + 1);
  return "\x1b[<0;" + at + "M\x1b[<0;" + at + "m";
}

// Takes the topmost match at or below from; column and row stay untouched when there is none.
bool FindCell(const TmuxSession& s, const std::u32string& text, size_t& column, size_t& row, size_t from) {
  const std::vector<std::string> rows = s.capture();
  for (size_t y = from; y < rows.size(); ++y) {
    const size_t x = Cells(rows[y]).find(text);
    if (x == std::u32string::npos) continue;
    column = x;
    row = y;
    return true;
  }
  return false;
}

bool ClickOn(TmuxSession& s, const std::u32string& text, size_t from) {
  size_t x = 0, y = 0;
  if (!FindCell(s, text, x, y, from)) return false;
  s.sendKeys({Click(x + 1, y)}, true);
  return true;
}

// The keys may be sent up to five times, so they must do no harm when repeated.
bool PressUntilShows(TmuxSession& s, const std::vector<std::string>& keys, const std::string& text) {
  constexpr int kTries = 5;
  for (int i = 0; i < kTries; ++i) {
    s.sendKeys(keys);
    if (s.waitFor(text, std::chrono::seconds(3))) return true;
  }
  return false;
}

bool OpenVolumeOnRow(TmuxSession& s, const std::u32string& row, const std::string& listed) {
  // The rows show once the partition search has read the disk, which on a
  // busy machine is well after the window; a key sent while the search
  // still runs is not taken.
  std::string shown;
  for (const char32_t c : row) AppendGlyphUtf8(shown, c);
  if (!s.waitFor(shown)) return false;
  constexpr int kTries = 5;
  for (int i = 0; i < kTries; ++i) {
    if (!ClickOn(s, row)) return false;
    std::this_thread::sleep_for(kPastDoubleClick);
    s.sendKeys({"Enter"});
    if (s.waitFor(listed, std::chrono::seconds(3))) return true;
  }
  return false;
}

bool AssembleAllFound(TmuxSession& s) {
  s.sendKeys({"Tab", "Home"});
  if (!s.waitFor("[..]")) return false;
  s.sendKeys({"Enter"});
  if (!s.waitFor("==> [All Found / Virtual")) return false;
  s.sendKeys({"Home", "Enter"});
  // A volume with nothing to choose assembles without the dialog.
  constexpr auto kStep = std::chrono::milliseconds(100);
  constexpr int kSteps = 300;
  // The dialog may still be on screen at the next look; the flag keeps a second Enter from being
  // sent.
  bool answered = false;
  for (int i = 0; i < kSteps; ++i) {
    if (Shows(s, "~=> [All Found")) return true;
    if (!answered && Shows(s, "(Show Virtual Directory Tree)")) {
      s.sendKeys({"Enter"});
      answered = true;
    }
    std::this_thread::sleep_for(kStep);
  }
  return false;
}

bool OpenBiosDisks(TmuxSession& s) {
  if (!s.waitFor("Select Language")) return false;
  s.sendKeys({"Enter"});
  if (!s.waitFor("Disk  Tools  Windows  Editor  Help")) return false;
  s.sendKeys({"C-d"});
  if (!s.waitFor("Select Disk / Task")) return false;
  s.sendKeys({"Enter"});  // "BIOS Services"
  return s.waitFor("Drive 0x80");
}

bool WaitForPartitionSearch(TmuxSession& s) {
  // The search's progress box opens a moment after the window's rows and
  // takes every key and click while it is up: the window counts as settled
  // once the box has stayed away for a while.
  constexpr auto kStep = std::chrono::milliseconds(100);
  constexpr int kQuietSteps = 8, kSteps = 300;
  int quiet = 0;
  for (int i = 0; i < kSteps && quiet < kQuietSteps; ++i) {
    // One sighting restarts the count, so eight clear looks in a row are needed, about 0.8
    // seconds.
    quiet = Shows(s, "Partition searching") ? 0 : quiet + 1;
    std::this_thread::sleep_for(kStep);
  }
  return quiet >= kQuietSteps;
}

bool OpenWholeDiskScan(TmuxSession& s) {
  s.sendKeys({"Tab", "Down", "Enter"});
  if (!s.waitFor("[Full Scan]") || !WaitForPartitionSearch(s)) return false;
  // A click the search's box took is sent again, never once the dialog is up.
  constexpr int kTries = 6;
  for (int i = 0; i < kTries; ++i) {
    if (Shows(s, "Scan Parameters")) return true;
    s.sendKeys({"Up"});  // the disk's row: the whole disk
    // The button may be hidden because the dialog has just opened, so this waits for it instead of
    // failing.
    if (!ClickOn(s, U"[Full Scan]")) return s.waitFor("Scan Parameters");
    if (s.waitFor("Scan Parameters", std::chrono::seconds(5))) return true;
  }
  return false;
}

bool RunScanWithoutLog(TmuxSession& s) {
  constexpr auto kScanWait = std::chrono::seconds(120);
  s.sendKeys({"Enter"});  // Scan
  return s.waitFor("[ Start ]") && ClickOn(s, U"[ Start ]") && s.waitFor("Do you wish to save scan log?", kScanWait) &&
         ClickOn(s, U"No ");
}

// True means only that the click and Enter were sent; the caller waits for what should open.
bool OpenResultBelow(TmuxSession& s, const std::u32string& header) {
  size_t x = 0, y = 0;
  if (!FindCell(s, header, x, y)) return false;
  s.sendKeys({Click(x, y + 1)}, true);
  // An Enter right behind the click is not always taken.
  std::this_thread::sleep_for(kPastDoubleClick);
  s.sendKeys({"Enter"});
  return true;
}

bool AskAllFoundOfEmptyResult(TmuxSession& s, const std::u32string& header) {
  std::string shown;
  for (const char32_t c : header) AppendGlyphUtf8(shown, c);
  if (!s.waitFor(shown) || !OpenResultBelow(s, header) || !s.waitFor("The volume lists no files.")) return false;
  s.sendKeys({"Enter"});
  if (!s.waitFor("==> [All Found / Virtual FS]") || !ClickOn(s, U"==> [All Found / Virtual FS]")) return false;
  std::this_thread::sleep_for(kPastDoubleClick);
  s.sendKeys({"Enter"});
  constexpr auto kStep = std::chrono::milliseconds(100);
  constexpr int kSteps = 300;  // as long as a screen wait
  bool asked = false;
  for (int i = 0; i < kSteps && !Shows(s, "(Show Virtual Directory Tree)") && !Shows(s, "Include Raw search"); ++i) {
    if (!asked && Shows(s, "All volume panels and objects will be closed.")) {
      s.sendKeys({"Enter"});
      asked = true;
    }
    std::this_thread::sleep_for(kStep);
  }
  // A raw search option fails the check even beside the expected text, and so does running out of
  // steps.
  return !Shows(s, "Include Raw search") && Shows(s, "(Show Virtual Directory Tree)");
}

// Returns nothing when the steps run out, so a caller that needs the exit must ask exited()
// itself.
void QuitAnsweringNo(TmuxSession& s) {
  constexpr auto kStep = std::chrono::milliseconds(100);
  constexpr int kSteps = 300;  // a sanitized run checks for leaks as it ends
  s.sendKeys({"C-q"});
  for (int i = 0; i < kSteps && !s.exited(); ++i) {
    if (Shows(s, "Do you wish to quit?")) ClickOn(s, U"Yes ");
    if (Shows(s, "Do you wish to save scan log?")) ClickOn(s, U"No ");
    std::this_thread::sleep_for(kStep);
  }
}

std::string ScreenText(const TmuxSession& s) {
  std::string text;
  for (const std::string& row : s.capture()) text += row + "\n";
  return text;
}

}  // namespace zova::e2e

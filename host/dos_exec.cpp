// EXEC (4B00h) and the child's return code (4Dh). A DOS program here is a
// host program: it is started with an argument vector and an environment,
// never through a command line that a shell would parse again, except for
// the host shell itself when it is asked to run a command with "/C".
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "host/dos_codepage.h"
#include "host/dos_state.h"

extern char** environ;

namespace zova {

namespace {

constexpr uint32_t kParamEnvironment = 0, kParamTailOffset = 2, kParamTailSegment = 4, kParamBytes = 14;
constexpr size_t kMaxTail = 126;
constexpr size_t kMaxEnvironment = 32768;
constexpr uint8_t kCarriageReturn = 0x0D;
constexpr uint8_t kEndedNormally = 0, kEndedByBreak = 1;
constexpr int kSignalExitBase = 128;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The command tail: a count byte (at most 126 are taken), the text, CR.
std::string ReadTail(const LowMemory& mem, uint32_t at) {
  const size_t count = std::min<size_t>(mem.read8(at), kMaxTail);
  std::string tail;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t c = mem.read8(at + 1 + uint32_t(i));
    if (c == kCarriageReturn) break;
    tail += char(c);
  }
  return OemToUtf8(tail);
}

// Words separated by blanks; double quotes group blanks into a word. No
// other character means anything.
std::vector<std::string> SplitTail(std::string_view tail) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false, inWord = false;
  for (char c : tail) {
    if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if (IsBlank(c) && !quoted) {
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(std::move(word));
  return words;
}

// The shell with "/C text" runs the text; with any other tail it starts for
// the user to type at, as COMMAND.COM does.
std::vector<std::string> ShellArguments(const std::string& shell, std::string_view tail) {
  while (!tail.empty() && IsBlank(tail.front())) tail.remove_prefix(1);
  const bool command = tail.size() >= 2 && tail[0] == '/' && (tail[1] == 'C' || tail[1] == 'c') &&
                       (tail.size() == 2 || IsBlank(tail[2]));
  if (!command) return {shell};
  tail.remove_prefix(2);
  while (!tail.empty() && IsBlank(tail.front())) tail.remove_prefix(1);
  return {shell, "-c", std::string(tail)};
}

// NAME=VALUE strings up to an empty one; false when the block has no end.
bool ReadEnvironment(const LowMemory& mem, uint16_t segment, std::vector<std::string>& env) {
  const uint32_t at = LinearOf(segment, 0);
  std::string entry;
  for (size_t i = 0; i < kMaxEnvironment && mem.contains(at + uint32_t(i), 1); ++i) {
    const char c = char(mem.read8(at + uint32_t(i)));
    if (c != '\0') {
      entry += c;
    } else if (entry.empty()) {
      return true;
    } else {
      env.push_back(OemToUtf8(entry));
      entry.clear();
    }
  }
  return false;
}

uint16_t SpawnErrorOf(int err) {
  switch (err) {
    case ENOENT:
      return kDosErrFileNotFound;
    case ENOEXEC:
      return kDosErrBadFormat;
    case E2BIG:
      return kDosErrBadEnvironment;
    case ENOMEM:
    case EAGAIN:
      return kDosErrNoMemory;
    default:
      return kDosErrAccessDenied;
  }
}

std::vector<char*> PointersTo(std::vector<std::string>& strings) {
  std::vector<char*> p;
  for (std::string& s : strings) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

// Ctrl+C and Ctrl+\ at the terminal reach the child, which the parent waits
// out, as system() does.
class IgnoreTerminalSignals {
 public:
  IgnoreTerminalSignals() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &oldInt_);
    sigaction(SIGQUIT, &ignore, &oldQuit_);
  }
  ~IgnoreTerminalSignals() {
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGQUIT, &oldQuit_, nullptr);
  }

 private:
  struct sigaction oldInt_ {
  }, oldQuit_{};
};

// Runs the program and waits for it; 0 or the errno of the start.
int RunChild(const std::string& program, std::vector<std::string>& args, std::vector<std::string>& env,
             const std::string& cwd, int& status) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  sigset_t defaults, none;
  sigemptyset(&defaults);
  for (int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGHUP, SIGCHLD, SIGTSTP, SIGTTIN, SIGTTOU, SIGWINCH, SIGALRM})
    sigaddset(&defaults, sig);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  std::vector<char*> argv = PointersTo(args), envp = PointersTo(env);
  IgnoreTerminalSignals quiet;
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return rc;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return errno;
  return 0;
}

uint16_t ReturnCodeOf(int status) {
  if (WIFSIGNALED(status)) return uint16_t((kEndedByBreak << 8) | uint8_t(kSignalExitBase + WTERMSIG(status)));
  return uint16_t((kEndedNormally << 8) | uint8_t(WEXITSTATUS(status)));
}

}  // namespace

void DosExec(DosState& s, RealModeRegs& r) {
  if (r.al() != 0) return DosFail(r, kDosErrInvalidFunction);
  const uint32_t block = LinearOf(r.es, r.bx());
  if (!s.mem.contains(block, kParamBytes)) return DosFail(r, kDosErrBadAddress);
  const std::optional<std::string> path = ReadDosString(s.mem, r.ds, r.dx(), kMaxDosPath);
  if (!path) return DosFail(r, kDosErrPathNotFound);
  ResolvedPath p;
  if (const uint16_t err = s.names.resolve(*path, NameForm::kLong, p)) return DosFail(r, err);
  if (!p.found) return DosFail(r, kDosErrFileNotFound);
  if (p.entry.kind != EntryKind::kRegular) return DosFail(r, kDosErrAccessDenied);
  const std::string& root = s.names.root(p.drive).path;
  const std::string program = p.entry.rel.empty() ? root : (root == "/" ? "" : root) + "/" + p.entry.rel;

  const std::string tail =
      ReadTail(s.mem, LinearOf(s.mem.read16(block + kParamTailSegment), s.mem.read16(block + kParamTailOffset)));
  std::vector<std::string> args;
  if (!s.config.shell.empty() && program == RealPath(s.config.shell)) {
    args = ShellArguments(program, tail);
  } else {
    args = SplitTail(tail);
    args.insert(args.begin(), program);
  }
  std::vector<std::string> env;
  if (const uint16_t segment = s.mem.read16(block + kParamEnvironment); segment == 0) {
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
  } else if (!ReadEnvironment(s.mem, segment, env)) {
    return DosFail(r, kDosErrBadEnvironment);
  }
  int status = 0;
  const int err = RunChild(program, args, env, s.names.currentHostDir(), status);
  DiskReadAhead::DropEvery();  // the child may have changed any open file or disk
  if (err != 0) return DosFail(r, SpawnErrorOf(err));
  s.lastExit = ReturnCodeOf(status);
  DosSucceed(r);
}

void DosGetReturnCode(DosState& s, RealModeRegs& r) {
  // DOS gives the code once; a second call gets 0.
  r.setAx(s.lastExit);
  s.lastExit = 0;
  DosSucceed(r);
}

}  // namespace zova

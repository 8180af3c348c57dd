#include "host/terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace zova {

namespace {

// Alternate screen (saving the cursor), autowrap off, cursor hidden,
// bracketed paste off, mouse button and drag reports in SGR form.
constexpr char kEnterSequence[] = "\x1b[?1049h\x1b[?7l\x1b[?25l\x1b[?2004l\x1b[?1000h\x1b[?1002h\x1b[?1006h";
// Mouse reports off, colours and cursor style back to the terminal's own,
// autowrap on, cursor shown, main screen back (restoring its cursor).
constexpr char kLeaveSequence[] = "\x1b[?1006l\x1b[?1002l\x1b[?1000l\x1b[0m\x1b[0 q\x1b[?7h\x1b[?25h\x1b[?1049l";

constexpr int kEndingSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kEndingSignalCount = sizeof kEndingSignals / sizeof kEndingSignals[0];
constexpr size_t kAltStackBytes = 64 * 1024;

// What the signal handlers need, kept where they can reach it without
// allocating or locking.
struct ActiveSession {
  int fd = -1;
  termios saved{};
  bool hooked[kEndingSignalCount]{};
  struct sigaction previous[kEndingSignalCount]{};
  struct sigaction previousWinch{};
  std::terminate_handler previousTerminate = nullptr;
};
ActiveSession g_session;
volatile sig_atomic_t g_active = 0;
volatile sig_atomic_t g_resized = 0;
bool g_atExitRegistered = false;
alignas(16) unsigned char g_altStack[kAltStackBytes];

// Async-signal-safe: write() and tcsetattr() only.
void WriteAllRaw(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= size_t(w);
  }
}

void RestoreTerminal() {
  if (!g_active) return;
  g_active = 0;
  int saved = errno;
  WriteAllRaw(g_session.fd, kLeaveSequence, sizeof kLeaveSequence - 1);
  tcsetattr(g_session.fd, TCSAFLUSH, &g_session.saved);
  errno = saved;
}

int SignalIndex(int sig) {
  for (int i = 0; i < kEndingSignalCount; ++i) {
    if (kEndingSignals[i] == sig) return i;
  }
  return -1;
}

// The terminal first; then the signal goes on as it would have without us:
// the previous disposition is reinstated and the signal raised again (it is
// delivered when this handler returns).
void OnEndingSignal(int sig) {
  RestoreTerminal();
  int i = SignalIndex(sig);
  if (i >= 0) sigaction(sig, &g_session.previous[i], nullptr);
  raise(sig);
}

void OnResize(int) { g_resized = 1; }

void OnTerminate() {
  RestoreTerminal();
  if (g_session.previousTerminate) g_session.previousTerminate();
  std::abort();
}

void RestoreAtExit() { RestoreTerminal(); }

// A crash from stack exhaustion must still reach the handler.
void EnsureAltStack() {
  stack_t current{};
  if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;
  stack_t ours{};
  ours.ss_sp = g_altStack;
  ours.ss_size = sizeof g_altStack;
  sigaltstack(&ours, nullptr);
}

void InstallHandlers() {
  EnsureAltStack();
  struct sigaction sa{};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = OnEndingSignal;
  sa.sa_flags = SA_ONSTACK;
  for (int i = 0; i < kEndingSignalCount; ++i) {
    // A signal the process was started to ignore (nohup, a background job)
    // stays ignored: it must not end the session while the program goes on.
    struct sigaction& previous = g_session.previous[i];
    g_session.hooked[i] = sigaction(kEndingSignals[i], nullptr, &previous) == 0 &&
                          ((previous.sa_flags & SA_SIGINFO) || previous.sa_handler != SIG_IGN) &&
                          sigaction(kEndingSignals[i], &sa, nullptr) == 0;
  }
  struct sigaction winch{};
  sigemptyset(&winch.sa_mask);
  winch.sa_handler = OnResize;
  winch.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &winch, &g_session.previousWinch);
  g_session.previousTerminate = std::set_terminate(OnTerminate);
  if (!g_atExitRegistered) g_atExitRegistered = std::atexit(RestoreAtExit) == 0;
}

void RemoveHandlers() {
  for (int i = 0; i < kEndingSignalCount; ++i) {
    if (g_session.hooked[i]) sigaction(kEndingSignals[i], &g_session.previous[i], nullptr);
  }
  sigaction(SIGWINCH, &g_session.previousWinch, nullptr);
  std::set_terminate(g_session.previousTerminate);
}

termios RawModeOf(termios t) {
  t.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  t.c_oflag &= ~tcflag_t(OPOST);
  t.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~tcflag_t(CSIZE | PARENB);
  t.c_cflag |= CS8;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return t;
}

}  // namespace

std::unique_ptr<TerminalSession> TerminalSession::Start(int fd, std::string& error) {
  if (g_active) {
    error = "a terminal session is already active";
    return nullptr;
  }
  termios saved{};
  if (!isatty(fd) || tcgetattr(fd, &saved) != 0) {
    error = "not a terminal";
    return nullptr;
  }
  g_session.fd = fd;
  g_session.saved = saved;
  g_resized = 0;
  InstallHandlers();
  g_active = 1;
  termios raw = RawModeOf(saved);
  if (tcsetattr(fd, TCSAFLUSH, &raw) != 0) {
    error = std::string("cannot set the terminal's modes: ") + std::strerror(errno);
    g_active = 0;
    RemoveHandlers();
    return nullptr;
  }
  std::unique_ptr<TerminalSession> session(new TerminalSession(fd));
  if (!session->write(kEnterSequence)) {
    error = "cannot write to the terminal";
    session->restore();
    return nullptr;
  }
  return session;
}

int TerminalSession::OpenControllingTerminal() { return ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC); }

TerminalSession::~TerminalSession() { restore(); }

void TerminalSession::restore() {
  if (!g_active || g_session.fd != fd_) return;
  RestoreTerminal();
  RemoveHandlers();
}

bool TerminalSession::size(int& columns, int& rows) const {
  winsize ws{};
  if (ioctl(fd_, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return false;
  columns = ws.ws_col;
  rows = ws.ws_row;
  return true;
}

uint8_t TerminalSession::eraseByte() const {
  constexpr uint8_t kDel = 0x7F, kCtrlH = 0x08;
  return g_session.saved.c_cc[VERASE] == kCtrlH ? kCtrlH : kDel;
}

bool TerminalSession::takeResize() {
  if (!g_resized) return false;
  g_resized = 0;
  return true;
}

long TerminalSession::read(uint8_t* buffer, size_t capacity, int timeoutMs) {
  pollfd p{fd_, POLLIN, 0};
  int ready = poll(&p, 1, timeoutMs);
  if (ready < 0) return errno == EINTR ? 0 : -1;
  if (ready == 0) return 0;
  if (!(p.revents & POLLIN)) return -1;  // hung up or invalid
  ssize_t n = ::read(fd_, buffer, capacity);
  if (n > 0) return long(n);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return 0;
  return -1;
}

bool TerminalSession::write(std::string_view bytes) {
  const char* p = bytes.data();
  size_t n = bytes.size();
  while (n > 0) {
    ssize_t w = ::write(fd_, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno == EAGAIN) {
      pollfd out{fd_, POLLOUT, 0};
      if (poll(&out, 1, -1) < 0 && errno != EINTR) return false;
      continue;
    }
    if (w <= 0) return false;
    p += w;
    n -= size_t(w);
  }
  return true;
}

}  // namespace zova

/*
 * Runs terminal sessions on a pseudo-terminal and checks them from both ends: termios snapshots
 * taken before Start are compared with those after the session, and the escape sequences are read
 * back on the leader side. The session's handlers and flags belong to the whole process, so a test
 * holds one session at a time. Abrupt endings happen in forked children, so that the parent
 * survives to examine the terminal.
 */
#include "host/terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <exception>
#include <string>

namespace zova {
namespace {

// A pseudo-terminal standing in for the user's terminal: the session runs
// on the follower side, the test reads what it writes on the leader side.
class Pty {
 public:
  // A failed step returns early with follower_ still -1, which ok() reports and the tests turn
  // into a skip. O_NOCTTY keeps the new terminal from becoming the test process's controlling one.
  Pty() {
    leader_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (leader_ < 0 || grantpt(leader_) != 0 || unlockpt(leader_) != 0) return;
    const char* name = ptsname(leader_);
    if (name) follower_ = open(name, O_RDWR | O_NOCTTY);
  }
  ~Pty() {
    if (follower_ >= 0) close(follower_);
    if (leader_ >= 0) close(leader_);
  }
  bool ok() const { return follower_ >= 0; }
  int follower() const { return follower_; }
  int leader() const { return leader_; }

  // Everything written to the terminal so far.
  std::string drain() const {
    // Output counts as complete once 50 ms pass without more. What is read is consumed, so a
    // second call returns what was written since the first.
    std::string s;
    char buf[4096];
    pollfd p{leader_, POLLIN, 0};
    while (poll(&p, 1, 50) > 0 && (p.revents & POLLIN)) {
      ssize_t n = read(leader_, buf, sizeof buf);
      if (n <= 0) break;
      s.append(buf, size_t(n));
    }
    return s;
  }

 private:
  int leader_ = -1;
  int follower_ = -1;
};

bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

termios ModesOf(int fd) {
  termios t{};
  tcgetattr(fd, &t);
  return t;
}

constexpr char kEnter[] = "\x1b[?1049h";
constexpr char kMouseOn[] = "\x1b[?1006h";
constexpr char kLeave[] = "\x1b[?1049l";
constexpr char kMouseOff[] = "\x1b[?1000l";

TEST(TerminalSessionTest, SetsRawModeAndScreenModesThenRestoresThem) {
  Pty pty;
  if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminal available";
  const termios before = ModesOf(pty.follower());
  std::string error;
  {
    auto session = TerminalSession::Start(pty.follower(), error);
    ASSERT_TRUE(session) << error;
    termios raw = ModesOf(pty.follower());
    EXPECT_FALSE(raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN));
    EXPECT_FALSE(raw.c_iflag & (ICRNL | IXON));
    EXPECT_FALSE(raw.c_oflag & OPOST);
    // Besides giving the text to check, this empties the leader side, so that the later drain()
    // can expect exactly "hello".
    std::string shown = pty.drain();
    EXPECT_NE(shown.find(kEnter), std::string::npos);
    EXPECT_NE(shown.find(kMouseOn), std::string::npos);
    EXPECT_NE(shown.find("\x1b[?2004l"), std::string::npos);

    EXPECT_FALSE(TerminalSession::Start(pty.follower(), error));  // one at a time

    winsize ws{};
    ws.ws_col = 132;
    ws.ws_row = 43;
    // The follower is not this process's controlling terminal, so the resize sends it no SIGWINCH:
    // size() sees 132 by 43 at once, while takeResize() stays false until the signal is raised by
    // hand.
    ASSERT_EQ(ioctl(pty.leader(), TIOCSWINSZ, &ws), 0);
    int columns = 0, rows = 0;
    ASSERT_TRUE(session->size(columns, rows));
    EXPECT_EQ(columns, 132);
    EXPECT_EQ(rows, 43);
    EXPECT_FALSE(session->takeResize());
    raise(SIGWINCH);
    EXPECT_TRUE(session->takeResize());
    EXPECT_FALSE(session->takeResize());

    uint8_t buf[16];
    EXPECT_EQ(session->read(buf, sizeof buf, 10), 0);  // nothing typed yet
    // No newline follows the three bytes: with ICANON off and VMIN at 1 they can be read at once.
    ASSERT_EQ(write(pty.leader(), "\x1b[A", 3), 3);
    long n = session->read(buf, sizeof buf, 1000);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 3), "\x1b[A");

    ASSERT_TRUE(session->write("hello"));
    EXPECT_EQ(pty.drain(), "hello");  // no output processing in raw mode
  }
  EXPECT_TRUE(SameModes(ModesOf(pty.follower()), before));
  std::string shown = pty.drain();
  EXPECT_NE(shown.find(kMouseOff), std::string::npos);
  EXPECT_NE(shown.find(kLeave), std::string::npos);

  auto again = TerminalSession::Start(pty.follower(), error);  // the slot is free again
  EXPECT_TRUE(again) << error;
}

TEST(TerminalSessionTest, RefusesWhatIsNoTerminal) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string error;
  EXPECT_FALSE(TerminalSession::Start(fds[0], error));
  EXPECT_EQ(error, "not a terminal");
  close(fds[0]);
  close(fds[1]);
}

TEST(TerminalSessionTest, SignalsTheProcessIgnoresLeaveTheSessionRunning) {
  Pty pty;
  if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminal available";
  struct sigaction ignore{}, old{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  // Must come before Start, which looks at the dispositions once and leaves alone the signals
  // ignored at that moment.
  ASSERT_EQ(sigaction(SIGHUP, &ignore, &old), 0);  // as under nohup
  const termios before = ModesOf(pty.follower());
  std::string error;
  auto session = TerminalSession::Start(pty.follower(), error);
  ASSERT_TRUE(session) << error;
  raise(SIGHUP);
  // Had SIGHUP been hooked, its handler would have put the saved modes back, and ICANON with them.
  EXPECT_FALSE(ModesOf(pty.follower()).c_lflag & ICANON);  // still raw
  session.reset();
  EXPECT_TRUE(SameModes(ModesOf(pty.follower()), before));
  struct sigaction now{};
  sigaction(SIGHUP, &old, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN);  // and still ignored afterwards
}

// Each way of ending the process abruptly must leave the terminal as found.
TEST(TerminalSessionTest, RestoresTheTerminalWhenTheProcessEndsAbruptly) {
  enum class End { kSigterm, kSighup, kSegv, kAbort, kTerminate, kExit };
  const End ends[] = {End::kSigterm, End::kSighup, End::kSegv, End::kAbort, End::kTerminate, End::kExit};
  for (End end : ends) {
    SCOPED_TRACE(int(end));
    Pty pty;
    if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminal available";
    const termios before = ModesOf(pty.follower());
    // The child inherits the descriptors, and the parent's own copies keep the terminal, its modes
    // and its unread output alive after the child dies.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int devNull = open("/dev/null", O_WRONLY);  // keep crash reports of the child out of the log
      if (devNull >= 0) dup2(devNull, STDERR_FILENO);
      std::string error;
      auto session = TerminalSession::Start(pty.follower(), error);
      // _exit skips the exit handlers and the flushing of stdio buffers copied from the parent;
      // status 3 marks a failed Start.
      if (!session) _exit(3);
      switch (end) {
        case End::kSigterm: raise(SIGTERM); break;
        case End::kSighup: raise(SIGHUP); break;
        case End::kSegv: raise(SIGSEGV); break;
        case End::kAbort: abort();
        case End::kTerminate: std::terminate();
        // exit() does not destroy session, an automatic variable, so the restoring falls to the
        // handler registered with atexit.
        case End::kExit: exit(7);
      }
      _exit(0);  // the signal should have ended us
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Crashes are held to less than SIGTERM and SIGHUP below, since a sanitizer runtime may turn
    // them into an exit code: this rules out statuses 0 and 3, the child's own signs of failure.
    EXPECT_FALSE(WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 3));
    if (end == End::kSigterm || end == End::kSighup) {
      ASSERT_TRUE(WIFSIGNALED(status));  // the signal still ends the process
      EXPECT_EQ(WTERMSIG(status), end == End::kSigterm ? SIGTERM : SIGHUP);
    }
    if (end == End::kExit) {
      EXPECT_EQ(WEXITSTATUS(status), 7);
    }
    EXPECT_TRUE(SameModes(ModesOf(pty.follower()), before));
    std::string shown = pty.drain();
    EXPECT_NE(shown.find(kEnter), std::string::npos);
    EXPECT_NE(shown.find(kLeave), std::string::npos);
  }
}

}  // namespace
}  // namespace zova

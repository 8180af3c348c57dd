#pragma once
// The session on the controlling terminal: raw input, the alternate screen
// with the cursor hidden and autowrap off, mouse reports (buttons, drags,
// SGR form) on and bracketed paste off. The terminal is put back as found on
// every way out: restore(), the destructor, exit(), std::terminate, a crash
// signal or SIGINT/SIGTERM/SIGHUP/SIGQUIT (the signal then takes its
// previous course). One session at a time.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace zova {

class TerminalSession {
 public:
  // Takes over the terminal open on fd (which the caller keeps owning).
  // Empty, with the reason in error, when fd is no terminal, its modes
  // cannot be set, or another session is active.
  static std::unique_ptr<TerminalSession> Start(int fd, std::string& error);
  // The process's controlling terminal (/dev/tty), or -1 when it has none.
  static int OpenControllingTerminal();

  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Puts the terminal back and ends the session; later calls do nothing.
  void restore();

  // The terminal's size in cells; false when the terminal does not say.
  bool size(int& columns, int& rows) const;
  // True once after each change of the terminal's size (SIGWINCH).
  bool takeResize();
  // The byte the terminal sends for Backspace as its modes had it: 08h or DEL.
  uint8_t eraseByte() const;

  // Waits up to timeoutMs (-1: without limit) for input and reads what is
  // there: the byte count, 0 when nothing came (or a signal cut the wait
  // short), -1 when the terminal is gone.
  long read(uint8_t* buffer, size_t capacity, int timeoutMs);
  // All of the bytes, or false when the terminal is gone.
  bool write(std::string_view bytes);

 private:
  explicit TerminalSession(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace zova

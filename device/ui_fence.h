#pragma once
// Work that runs on other threads while the program's thread reads a device
// (a scan's workers examining the piece read before) and must end before
// the user interface runs: a dialog, the status line or a redraw reads what
// that work changes. The engine closes the fence before every call into
// the user interface; closing it waits for the work to end.
namespace zova {

class DevUiFence {
 public:
  virtual void Close() = 0;

 protected:
  ~DevUiFence() = default;
};

// The fence of the read under way; the caller keeps it, null removes it.
void SetDevUiFence(DevUiFence* fence);
// Before the engine hands control to the user interface: the installed
// fence, if any, is closed once and removed.
void DevUiFenceClose();

// Installs a fence for a scope.
class DevUiFenceScope {
 public:
  explicit DevUiFenceScope(DevUiFence& fence) { SetDevUiFence(&fence); }
  ~DevUiFenceScope() { SetDevUiFence(nullptr); }
  DevUiFenceScope(const DevUiFenceScope&) = delete;
  DevUiFenceScope& operator=(const DevUiFenceScope&) = delete;
};

}  // namespace zova

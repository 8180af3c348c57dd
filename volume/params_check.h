#pragma once
// The check that a file system's parameters dialog ends in: the record is
// edited and judged on a copy, verified on the device unless a verdict is
// held, and accepted when it verifies or when no search of its range was
// wanted; otherwise the user chooses between searching for the parameters
// and going on with these. That question goes through ParamsCheckAsk(); the
// volume's ui part installs its box.
#include <cstdint>

#include "device/device.h"
#include "volume/fs_module.h"
#include "volume/params_answers.h"

namespace zova {

class View;

class ParamsCheckQuestions {
 public:
  virtual ~ParamsCheckQuestions() = default;
  // "Invalid FS/parameters": "Auto detect FS parameters" or "Continue with
  // these parameters".
  virtual ParamsAnswer InvalidParams(View* /*owner*/) { return ParamsAnswer::kCancel; }
};
// null: the default, which declines.
void SetParamsCheckQuestions(ParamsCheckQuestions* questions);
ParamsCheckQuestions& ParamsCheckAsk();

// The steps a file system gives the check, on its working copy.
class ParamsCheck {
 public:
  ParamsCheck(View* owner, bool showDialog, DeviceObject& device, FsModule& module, ParamsEdit& edit)
      : owner_(owner), showDialog_(showDialog), device_(device), module_(module), edit_(edit) {}
  virtual ~ParamsCheck() = default;

  // True with the record replaced by the accepted copy (edit.changed: it
  // differs from the record on entry). False when the user cancelled, or
  // chose the search: edit.search stays set then, with the volume's byte
  // range in edit.start and edit.end. edit.search on entry says that the
  // caller can run the search.
  bool Run();

 protected:
  // The dialog over the copy; false on Cancel.
  virtual bool Dialog(View* owner) = 0;
  // Sizes the reader cannot use: false to ask again when interactive;
  // otherwise the copy gets defaults and the check goes on.
  virtual bool Normalize(bool interactive) = 0;
  virtual bool SameAsRecord() const = 0;
  virtual void ClearVerdicts() = 0;
  virtual bool HasVerdict() const = 0;
  virtual bool Usable() const = 0;
  virtual void* Copy() = 0;
  // The copy's byte range; an end of 0 or less stands for the device's end.
  virtual void Range(int64_t& start, int64_t& end) const = 0;
  virtual void Accept() = 0;

 private:
  void Verify();
  void SearchRange();

  View* owner_;
  bool showDialog_;
  DeviceObject& device_;
  FsModule& module_;
  ParamsEdit& edit_;
  bool canSearch_ = false;
};

}  // namespace zova

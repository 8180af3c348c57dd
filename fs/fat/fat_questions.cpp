/*
 * Hands out the one installed question object, or a declining stand-by while the pointer is null.
 */
#include "fs/fat/fat_questions.h"


namespace zova {
namespace {

// AssemblyQuestion is not overridden, so it returns the preset.
class Declining : public FatQuestions {
 public:
  bool ParamsDialog(View*, FatParamsDialogData&) override { return false; }
  void Notice(View*, uint16_t, int64_t) override {}
  FitAnswer VolumeDoesNotFit(View*) override { return FitAnswer::kCancel; }
  ParamsAnswer Problem(View*, uint16_t, bool, bool, bool) override { return ParamsAnswer::kCancel; }
  bool TablesDialog(View*, FatTablesChoice&) override { return false; }
};

Declining g_declining;
FatQuestions* g_questions = nullptr;

}  // namespace

// Only the pointer is kept, so the object must outlive its installation.
void SetFatQuestions(FatQuestions* questions) { g_questions = questions; }

FatQuestions& FatAsk() { return g_questions ? *g_questions : g_declining; }

}  // namespace zova
